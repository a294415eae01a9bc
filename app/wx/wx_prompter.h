// The item commands' questions as message boxes with the program's caption and Japanese labels.
#pragma once

#include <wx/window.h>

#include "app/core/main_view/prompter.h"

namespace trimora_app {

class WxPrompter final : public IPrompter {
public:
    explicit WxPrompter(wxWindow& parent) noexcept : m_parent(parent) {}

    bool AskYesNo(std::string_view text, bool yesIsDefault) override;
    void Inform(std::string_view text) override;
    // A failure the user must know of, with the error icon.
    void Warn(std::string_view text);

private:
    void Tell(std::string_view text, long icon);

    wxWindow& m_parent;
};

}  // namespace trimora_app
