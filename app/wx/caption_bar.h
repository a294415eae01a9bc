// The caption bar above the lists: the completion message with its "確認" button.
#pragma once

#include <wx/infobar.h>

#include <string_view>

namespace trimora_app {

class CaptionBar final : public wxInfoBar {
public:
    explicit CaptionBar(wxWindow* parent);

    // An empty text hides the bar; a title or description becomes the bar's tooltip.
    void ShowCaption(std::string_view text, std::string_view description, std::string_view title);
    wxString Text() const { return m_text; }

private:
    wxString m_text;
};

}  // namespace trimora_app
