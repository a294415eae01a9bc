// The about box, dialog 100, as data for a toolkit to lay out: its caption, size and controls in
// dialog units, and the version line its label 1040 shows once the dialog starts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trimora_app {

inline constexpr int32_t kAboutDialogId = 100;
inline constexpr int32_t kAboutIconResource = 128;  // the program's icon
inline constexpr int32_t kAboutNoControlId = -1;  // the icon has none
inline constexpr int32_t kAboutProductLabel = 1038;
inline constexpr int32_t kAboutVersionLabel = 1040;
inline constexpr int32_t kAboutOkButton = 1;

enum class AboutControlKind { Icon, Label, DefaultButton };

struct DialogRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct AboutControl {
    int32_t id;
    AboutControlKind kind;
    std::string_view text;  // UTF-8; the version label's text until the dialog starts
    DialogRect place;
};

struct AboutDialog {
    std::string_view caption;
    int32_t width, height;  // dialog units
    int32_t fontPoints;  // of the dialog's font (the desktop's user-interface face)
    std::span<const AboutControl> controls;  // in tab order
};

const AboutDialog& AboutDialogLayout();

// "Version %s" filled with the version (the installed one, or "不明").
std::string AboutVersionLine(std::string_view version);

}  // namespace trimora_app
