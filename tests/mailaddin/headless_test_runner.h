// A dialog runner for the tests that runs the dialog's own logic without a display, as the
// scripted runner does, with a test's hook after each record (its moment to press a button) and
// Send pressed at once unless told otherwise; it keeps the rows and status lines it showed, what
// it reported and where the send's stop deadline stood when the dialog ended.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mailaddin/dialog/headless_event_loop.h"
#include "mailaddin/dialog/headless_view.h"
#include "mailaddin/dialog/mail_trimora_dlg.h"
#include "mailaddin/send_handler.h"

namespace mailtest {

struct HeadlessLog {
    std::vector<trimora_mail::DialogRow> rows;  // as the dialog ended
    std::vector<std::u16string> statusLines;
    std::vector<std::u16string> reports;
    size_t reportsBeforeTheEnd = 0;  // of the reports, those made while the dialog ran
    // The send's stop deadline as the dialog ended: begun, and what was left of it.
    bool stopBegun = false;
    DWORD stopLeftMs = 0;
};

class HeadlessTestRunner final : public trimora_mail::IDialogRunner {
public:
    // Runs before the dialog starts, with the queue of the saved attachments.
    using Prepare = std::function<void(ITrimoraQueue& queue)>;
    using Hook = trimora_mail::HeadlessEventLoop::RecordHook;

    HeadlessTestRunner(HeadlessLog& log, Prepare prepare, Hook hook, bool pressSend)
        : m_log(log), m_prepare(std::move(prepare)), m_hook(std::move(hook)), m_pressSend(pressSend)
    {}

    trimora_mail::DialogAnswer Run(const trimora_mail::DialogInput& input) override
    {
        if (m_prepare)
            m_prepare(*input.queue);
        trimora_mail::HeadlessEventLoop loop;
        trimora_mail::HeadlessDialogView view(loop.Handle(), [&loop] { loop.Close(); });
        trimora_mail::CMailTrimoraDlg dialog(view, input);
        view.ListenToChecks([&dialog](int row, bool checked) { dialog.OnListItemChanged(row, checked); });
        loop.Attach(dialog, m_hook);
        dialog.OnInitDialog();
        if (m_pressSend)
            dialog.OnSend();
        if (!loop.RunUntilEnded() && !dialog.Ended())
            dialog.OnCancel();
        m_log.rows = view.Rows();
        m_log.statusLines = view.StatusLines();
        m_log.reportsBeforeTheEnd = m_log.reports.size();
        if (input.stopDeadline) {
            m_log.stopBegun = input.stopDeadline->Begun();
            m_log.stopLeftMs = input.stopDeadline->RemainingMs();
        }
        return dialog.Answer().value_or(trimora_mail::DialogAnswer::SendUnchanged);
    }
    void Report(const std::u16string& message) override { m_log.reports.push_back(message); }

private:
    HeadlessLog& m_log;
    Prepare m_prepare;
    Hook m_hook;
    bool m_pressSend;
};

inline trimora_mail::RunnerFactory HeadlessRunners(HeadlessLog& log, HeadlessTestRunner::Prepare prepare = {},
                                                   HeadlessTestRunner::Hook hook = {}, bool pressSend = true)
{
    return [&log, prepare, hook, pressSend](IUnknown*) -> std::unique_ptr<trimora_mail::IDialogRunner> {
        return std::make_unique<HeadlessTestRunner>(log, prepare, hook, pressSend);
    };
}

}  // namespace mailtest
