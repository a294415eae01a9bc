/*
 * Shows the core's questions and notices as modal message boxes, each call blocking until the user
 * closes the box; Inform and Warn share Tell and differ only in the icon.
 */
#include "app/wx/wx_prompter.h"

#include <wx/msgdlg.h>

#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

// The texts end their lines with CR LF, as the resources do.
wxString MessageText(std::string_view text)
{
    wxString message = WxText(text);
    message.Replace("\r\n", "\n");
    return message;
}

}  // namespace

bool WxPrompter::AskYesNo(std::string_view text, bool yesIsDefault)
{
    long style = wxYES_NO | wxICON_QUESTION;
    // Yes is the default button unless the style says otherwise.
    if (!yesIsDefault)
        style |= wxNO_DEFAULT;
    wxMessageDialog dialog(&m_parent, MessageText(text), WxText(TextOf("message_caption")), style);
    dialog.SetYesNoLabels(WxText(TextOf("button_yes")), WxText(TextOf("button_no")));
    // Any result but Yes, such as closing the box, counts as no.
    return dialog.ShowModal() == wxID_YES;
}

void WxPrompter::Inform(std::string_view text) { Tell(text, wxICON_INFORMATION); }

void WxPrompter::Warn(std::string_view text) { Tell(text, wxICON_ERROR); }

void WxPrompter::Tell(std::string_view text, long icon)
{
    wxMessageDialog dialog(&m_parent, MessageText(text), WxText(TextOf("message_caption")), wxOK | icon);
    dialog.SetOKLabel(WxText(TextOf("button_ok")));
    dialog.ShowModal();
}

}  // namespace trimora_app
