// A dialog runner for the tests: it runs the queue to its end without a display, may uncheck
// every file first, answers as told and keeps what it saw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mailaddin/dialog_runner.h"
#include "mailaddin/send_handler.h"
#include "trimora/program_support.h"

namespace mailtest {

struct RunnerScript {
    trimora_mail::DialogAnswer answer = trimora_mail::DialogAnswer::Send;
    bool excludeAll = false;
    bool withInbox = true;  // the queue posts to an inbox, else to no window
};

struct RunnerLog {
    int runs = 0;
    trimora_mail::DialogInput input;
    std::vector<std::u16string> queuedPaths;  // the saved files, in queue order
    std::vector<DWORD> statuses;  // after the run
    std::vector<std::u16string> reports;
};

class ScriptedTestRunner final : public trimora_mail::IDialogRunner {
public:
    ScriptedTestRunner(RunnerScript script, RunnerLog& log) : m_script(script), m_log(log) {}

    trimora_mail::DialogAnswer Run(const trimora_mail::DialogInput& input) override
    {
        ++m_log.runs;
        m_log.input = input;
        ITrimoraQueue* queue = input.queue;
        for (int32_t i = 0; i < queue->GetCount(); ++i) {
            ITrimoraItem* item = queue->GetItem(i);
            m_log.queuedPaths.push_back(item->GetOriginalFileName());
            if (m_script.excludeAll)
                item->SetStatus(StatusExcluded);
        }
        const std::unique_ptr<trimora::IQueueEventInbox> inbox =
            m_script.withInbox ? trimora::CreateQueueEventInbox() : nullptr;
        queue->SetNotifyWindow(inbox ? inbox->Handle() : nullptr);
        if (SUCCEEDED(queue->Start()))
            queue->WaitIdle(kWaitForever, false);
        queue->Stop(kWaitForever, false);
        queue->SetNotifyWindow(nullptr);
        if (inbox)
            inbox->Close();
        for (int32_t i = 0; i < queue->GetCount(); ++i)
            m_log.statuses.push_back(queue->GetItem(i)->GetStatus());
        return m_script.answer;
    }
    void Report(const std::u16string& message) override { m_log.reports.push_back(message); }

private:
    RunnerScript m_script;
    RunnerLog& m_log;
};

inline trimora_mail::RunnerFactory ScriptedRunners(RunnerScript script, RunnerLog& log)
{
    return [script, &log](IUnknown*) -> std::unique_ptr<trimora_mail::IDialogRunner> {
        return std::make_unique<ScriptedTestRunner>(script, log);
    };
}

}  // namespace mailtest
