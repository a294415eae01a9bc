/*
 * Chooses who answers the attachment dialog. A scripted answer from the application comes first,
 * then the real dialog if the toolkit can show one, and otherwise a runner that sends the mail
 * unchanged.
 */
#include <memory>
#include <optional>

#include "mailaddin/dialog/scripted_runner.h"
#include "mailaddin/dialog/wx_runner.h"
#include "mailaddin/dialog_runner.h"
#include "mailclient/sdk/mail_interfaces.h"

namespace trimora_mail {

namespace {

std::optional<DialogAnswer> ScriptedAnswer(IUnknown* application)
{
    if (!application)
        return std::nullopt;
    ComPtr<IScriptedSend> scripted;
    // An application without this interface is the ordinary case, not an error.
    if (FAILED(application->QueryInterface(IID_IScriptedSend, scripted.PutVoid())) || !scripted)
        return std::nullopt;
    switch (scripted->DialogAnswer()) {
    case 1: return DialogAnswer::Send;
    case 2: return DialogAnswer::Cancel;
    case 7: return DialogAnswer::SendUnchanged;
    default: return std::nullopt;  // 0 (or an answer the dialog does not know): the dialog decides
    }
}

}  // namespace

std::unique_ptr<IDialogRunner> ChooseDialogRunner(IUnknown* application)
{
    if (const std::optional<DialogAnswer> answer = ScriptedAnswer(application))
        return std::make_unique<ScriptedDialogRunner>(*answer);
    if (ToolkitCanShowDialogs())
        return std::make_unique<WxDialogRunner>();
    // With no way to ask the user, the send goes on with the attachments as they are.
    return std::make_unique<ScriptedDialogRunner>(DialogAnswer::SendUnchanged);
}

}  // namespace trimora_mail
