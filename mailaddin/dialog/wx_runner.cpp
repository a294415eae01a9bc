/*
 * Runs one dialog from construction to answer and shows the send's messages. Run remembers the
 * parent window so that a later Report appears over the same one.
 */
#include "mailaddin/dialog/wx_runner.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "mailaddin/dialog/dialog_texts.h"
#include "mailaddin/dialog/wx_dialog.h"
#include "platform/utf.h"
#include "wxsupport/wx_pump.h"

namespace trimora_mail {

DialogAnswer WxDialogRunner::Run(const DialogInput& input)
{
    m_parent = input.parentWindow;
    // The queue's waits keep the dialog painted and its events handled.
    const wxsupport::ScopedMessagePump pump;
    MailTrimoraDialog dialog(static_cast<wxWindow*>(input.parentWindow), input);
    dialog.Initialise();
    // Initialise may already have produced an answer, and a modal loop begun after that would have
    // nothing left to end it.
    if (!dialog.Answer())
        dialog.ShowModal();
    // A dialog that ended without an answer counts as SendUnchanged, so the mail is not held back.
    return dialog.Answer().value_or(DialogAnswer::SendUnchanged);
}

void WxDialogRunner::Report(const std::u16string& message)
{
    wxMessageBox(wxString::FromUTF8(plat::Utf16ToUtf8Replacing(message)),
                 wxString::FromUTF8(plat::Utf16ToUtf8Replacing(dialog_texts::kReportCaption)), wxOK | wxICON_WARNING,
                 static_cast<wxWindow*>(m_parent));
}

bool ToolkitCanShowDialogs()
{
    return wxTheApp && wxTheApp->IsGUI() && wxSystemSettings::GetScreenType() != wxSYS_SCREEN_NONE &&
           wxSystemSettings::GetMetric(wxSYS_SCREEN_X) > 0;
}

}  // namespace trimora_mail
