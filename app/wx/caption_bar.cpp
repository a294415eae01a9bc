/*
 * Shows a message with one button in an info bar and remembers its text, so that Text() can return
 * what was last shown; hiding through an empty caption clears it.
 */
#include "app/wx/caption_bar.h"

#include "app/core/main_frame/command_table.h"
#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

CaptionBar::CaptionBar(wxWindow* parent) : wxInfoBar(parent, ID_VIEW_CAPTION_BAR)
{
    // Without effects the bar appears and goes at once, with no animation.
    SetShowHideEffects(wxSHOW_EFFECT_NONE, wxSHOW_EFFECT_NONE);
    AddButton(ToolkitIdOf(ID_CAPTION_HIDE), WxText(TextOf("caption_button")));
}

void CaptionBar::ShowCaption(std::string_view text, std::string_view description, std::string_view title)
{
    if (text.empty()) {
        m_text.clear();
        if (IsShown())
            Dismiss();
        return;
    }
    m_text = WxText(text);
    if (!title.empty() || !description.empty())
        SetToolTip(WxText(title) + "\n" + WxText(description));
    ShowMessage(m_text, wxICON_INFORMATION);
}

}  // namespace trimora_app
