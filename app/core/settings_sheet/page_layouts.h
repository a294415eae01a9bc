// The four settings pages as dialogs: id, title, size and controls (kind, id, text, place), in
// dialog units and in tab order, so that a toolkit can build them and tests can check them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace trimora_app {

enum class SheetPage { FileNames, TargetTypes, Images, Addin };

enum class ControlKind { Label, CheckBox, Edit, FolderEdit, NumberEdit, DropDownList, CheckList };

inline constexpr int32_t kStaticControlId = -1;

struct DialogRect {
    int16_t x, y, width, height;
};

struct PageControl {
    ControlKind kind;
    int32_t id;  // kStaticControlId for labels
    std::string_view textKey;  // key in the string table; empty for a control without text
    DialogRect place;
};

struct PageLayout {
    SheetPage page;
    int32_t dialogId;
    std::string_view titleKey;
    int16_t width, height;
    std::span<const PageControl> controls;
};

const PageLayout& LayoutOf(SheetPage page) noexcept;

// Control ids of the pages.
namespace page_ids {
// File names (dialog 314)
inline constexpr int32_t kReplaceOriginal = 1001;
inline constexpr int32_t kUsePrefix = 1002;
inline constexpr int32_t kPrefix = 1003;
inline constexpr int32_t kUseSuffix = 1004;
inline constexpr int32_t kSuffix = 1005;
inline constexpr int32_t kDeleteOriginal = 1007;
inline constexpr int32_t kRecycleOriginal = 1008;
inline constexpr int32_t kOriginalFolder = 1012;
inline constexpr int32_t kOutputFolder = 1013;
inline constexpr int32_t kAllowOverwrite = 1026;
// Target types (dialog 317)
inline constexpr int32_t kConversionList = 1021;
// Images (dialog 316)
inline constexpr int32_t kResize = 1014;
inline constexpr int32_t kKeepAspect = 1016;
inline constexpr int32_t kWidth = 1017;
inline constexpr int32_t kHeight = 1018;
inline constexpr int32_t kEnterSize = 1019;
inline constexpr int32_t kSizePreset = 1020;
// Add-in (dialog 325)
inline constexpr int32_t kUseAddin = 1035;
inline constexpr int32_t kAddinQuality = 1036;
}  // namespace page_ids

}  // namespace trimora_app
