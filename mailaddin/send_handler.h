// The handler of the mail client's ItemSend event: the mail's attachments that the engine can
// slim are saved into a mail folder of their own and queued; the user follows and steers the
// slimming in the progress dialog and then sends the slimmed copies, sends the mail unchanged
// or cancels the send.
#pragma once

#include <functional>
#include <memory>

#include "mailaddin/dialog_runner.h"
#include "mailclient/sdk/mail_interfaces.h"

namespace trimora_mail {

// Makes the runner of one send's dialog for the application; null sends unchanged.
using RunnerFactory = std::function<std::unique_ptr<IDialogRunner>(IUnknown* application)>;

// Sets *cancel to true only to stop the send, and leaves it alone otherwise. Every failure of
// the client, the engine or the file system ends in an unchanged send, unless attachments were
// being replaced: then the send is stopped and the user told why. Nothing is thrown; the mail
// folder is deleted before it returns.
void OnItemSend(IMailApplication* application, const RunnerFactory& runners, IUnknown* item, bool* cancel) noexcept;

}  // namespace trimora_mail
