// The dialog without a display: the logic runs over a view kept in memory and presses the
// button of the answer it was given at once; the queue's events come through an inbox. What the
// rows alone would tell (a target that goes unslimmed, and why) is reported line by line.
#pragma once

#include <functional>

#include "mailaddin/dialog/headless_event_loop.h"
#include "mailaddin/dialog/headless_view.h"
#include "mailaddin/dialog_runner.h"

namespace trimora_mail {

class ScriptedDialogRunner final : public IDialogRunner {
public:
    // Runs after each record the dialog handled, with the view a script acts on as a user would
    // (clearing a row's check box, say).
    using ScriptHook = std::function<void(HeadlessDialogView& view, const QueueEventRecord& record)>;

    explicit ScriptedDialogRunner(DialogAnswer answer, ScriptHook hook = {});

    DialogAnswer Run(const DialogInput& input) override;
    // One UTF-8 line on standard error (line breaks in the message become spaces).
    void Report(const std::u16string& message) override;

private:
    void Press(CMailTrimoraDlg& dialog) const;

    DialogAnswer m_answer;
    ScriptHook m_hook;
};

}  // namespace trimora_mail
