#include "mailaddin/dialog/scripted_runner.h"

#include <algorithm>
#include <cstdio>

#include "mailaddin/dialog/dialog_texts.h"
#include "platform/utf.h"

namespace trimora_mail {

ScriptedDialogRunner::ScriptedDialogRunner(DialogAnswer answer, ScriptHook hook)
    : m_answer(answer), m_hook(std::move(hook))
{}

DialogAnswer ScriptedDialogRunner::Run(const DialogInput& input)
{
    // Without a dialog to show the rows, what goes unslimmed and why is said line by line.
    for (const UnsavedAttachment& unsaved : input.unsaved)
        Report(dialog_texts::UnsavedLine(unsaved));
    HeadlessEventLoop loop;
    if (!loop.Valid()) {
        // Without events the slimming cannot be followed: nothing is replaced.
        return m_answer == DialogAnswer::Send ? DialogAnswer::SendUnchanged : m_answer;
    }
    HeadlessDialogView view(loop.Handle(), [&loop] { loop.Close(); });
    CMailTrimoraDlg dialog(view, input);
    view.ListenToChecks([&dialog](int row, bool checked) { dialog.OnListItemChanged(row, checked); });
    HeadlessEventLoop::RecordHook hook;
    if (m_hook)
        hook = [this, &view](CMailTrimoraDlg&, const QueueEventRecord& record) { m_hook(view, record); };
    loop.Attach(dialog, std::move(hook));

    dialog.OnInitDialog();
    Press(dialog);
    if (!loop.RunUntilEnded() && !dialog.Ended()) {
        // Nothing is slimmed any more, yet the end never came: what was asked for cannot be
        // had, and the mail does not go without it.
        dialog.OnCancel();
        Report(std::u16string(dialog_texts::kGaveUp));
    }
    return dialog.Answer().value_or(DialogAnswer::SendUnchanged);
}

void ScriptedDialogRunner::Press(CMailTrimoraDlg& dialog) const
{
    switch (m_answer) {
    case DialogAnswer::Send: dialog.OnSend(); break;
    case DialogAnswer::Cancel: dialog.OnCancel(); break;
    case DialogAnswer::SendUnchanged: dialog.OnSendAsIs(); break;
    }
}

void ScriptedDialogRunner::Report(const std::u16string& message)
{
    std::string line = plat::Utf16ToUtf8Replacing(message);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace trimora_mail
