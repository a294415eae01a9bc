// The seam between the send handler and the attachment progress dialog: the handler hands the
// queue of saved attachments to a runner and gets the user's answer back. The dialog on the
// toolkit is one runner; a scripted one answers without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "trimora/queue.h"

namespace trimora_mail {

enum class DialogAnswer : int32_t { Send = 1, Cancel = 2, SendUnchanged = 7 };

// How long a stop of the queue waits for its worker.
inline constexpr DWORD StopTimeoutMs = 180000;

struct DialogInput {
    ITrimoraQueue* queue = nullptr;  // the saved attachments; the runner starts and steers it
    int32_t attachmentCount = 0;  // every attachment the handler looked at
    int32_t notTargetCount = 0;  // those that were not queued
    uint64_t notTargetSize = 0;  // the sum of their Size values
    void* parentWindow = nullptr;  // the host's active window, or null
};

class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    // Runs the dialog to its end. When it returns, the queue's worker has stopped or is idle,
    // the queue no longer posts to the dialog and every record it posted has been handed back.
    virtual DialogAnswer Run(const DialogInput& input) = 0;
    // Tells the user what the send met that the dialog does not show: why a send was stopped,
    // a settings file that could not be read (a message box on the toolkit, a line on standard
    // error without one).
    virtual void Report(const std::u16string& message) = 0;
};

// The runner for a send through the given application: the scripted answer the application
// offers (IScriptedSend), else the dialog on the toolkit when the host runs one, else a runner
// that sends unchanged.
std::unique_ptr<IDialogRunner> ChooseDialogRunner(IUnknown* application);

}  // namespace trimora_mail
