/*
 * Sends one mail from start to end: it builds the mail with its attachments, lets the add-in work
 * on it during the send, and writes the result into the outbox as a MIME message. An add-in that
 * cannot be loaded or connected does not stop the send; a file that cannot be attached does. What
 * happened to the mail goes to standard output, troubles go to standard error, and the exit status
 * tells sent, failed and cancelled apart. The add-in is disconnected only after the message has
 * been written or the send cancelled.
 */
#include "tools/mailhost/send.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mailclient/addin_host.h"
#include "mailclient/attachment_store.h"
#include "mailclient/mime_message.h"
#include "platform/debug_output.h"
#include "platform/fs.h"
#include "platform/home_folder.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "tools/mailhost/text.h"

namespace mailhost {

namespace {

// The add-in the engine switches on: the key under the client's add-ins is named by it.
constexpr std::u16string_view kAddinProgId = u"PdfTrimoraOutlookAddin.Connect";

void Say(const std::string& line) { std::fprintf(stderr, "mailhost: %s\n", line.c_str()); }

// $XDG_DATA_HOME/PdfTrimora/Outbox (an absolute XDG_DATA_HOME), else ~/.local/share/...
std::string DefaultOutbox()
{
    // A relative or empty XDG_DATA_HOME is passed over as if it were not set.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return std::string(data) + "/PdfTrimora/Outbox";
    const std::string home = plat::HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share/PdfTrimora/Outbox";
}

// Takes the part after the last slash once slashes at the end are dropped: "docs/a.pdf/" gives
// "a.pdf". The loop stops at one character, so "/" stays whole there and then gives an empty name.
std::string BaseName(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Why a file cannot be attached, when the client's answer tells: "(code)" alone otherwise.
std::string AttachFailure(HRESULT result)
{
    const std::string code = " (" + mailclient::ResultText(result) + ")";
    // The folder is shown without its final slash, except when it is the root. It is named only
    // for the two results that a user can mend by freeing space or changing permissions.
    std::string temp = Printable(plat::GetTempDir());
    if (temp.size() > 1 && temp.back() == '/')
        temp.pop_back();
    if (result == STG_E_MEDIUMFULL)
        return ": the temporary folder " + temp + " is full" + code;
    if (result == E_ACCESSDENIED)
        return ": the temporary folder " + temp + " cannot be written" + code;
    return code;
}

// The sizes are read from the stored files at the time of the call, so calling this before and
// after the send shows what changed in between.
void PrintAttachments(const char* when, const mailclient::Mail& mail)
{
    std::printf("%s:\n", when);
    const std::vector<mailclient::AttachmentSnapshot> attachments = mail.Snapshot(false);
    if (attachments.empty())
        std::printf("  (no attachments)\n");
    for (const mailclient::AttachmentSnapshot& attachment : attachments)
        std::printf("  %d. %s (shown as %s): %lld bytes\n", attachment.position, Printable(attachment.fileName).c_str(),
                    Printable(attachment.displayName).c_str(),
                    static_cast<long long>(mailclient::StoredFileSize(attachment.storedPath)));
}

}  // namespace

// The order matters: attach, load, connect, send, write, disconnect, settle, and only then ask
// whether the module can unload. The early returns all come before the add-in is loaded, so they
// have nothing to disconnect.
int RunSend(const Options& options, void* window, void (*settle)(void*), void* settleContext)
{
    const std::string outbox = options.outbox.empty() ? DefaultOutbox() : options.outbox;
    if (outbox.empty()) {
        Say("no outbox folder: HOME is not set; give --outbox DIR");
        return kExitFailure;
    }

    const ComPtr<mailclient::MailApplication> application = mailclient::MailApplication::Create(options.answer);
    const ComPtr<mailclient::Mail> mail =
        mailclient::Mail::Create(FromArgument(options.to), FromArgument(options.subject), u"");
    if (!application || !mail) {
        Say("out of memory");
        return kExitFailure;
    }
    application->SetActiveWindow(window);
    // The first file that fails ends the command, so no mail goes out with only some of its
    // attachments.
    for (const std::string& file : options.files) {
        const std::u16string name = plat::FromFsBytes(BaseName(file));
        if (const HRESULT result = mail->AttachFile(plat::FromFsBytes(file), name, name); FAILED(result)) {
            // Asked only after the failure, to choose the message: a readable file points to
            // trouble with storing it, which AttachFailure explains.
            const bool readable = ::access(file.c_str(), R_OK) == 0;
            Say(Printable(plat::FromFsBytes(file)) +
                (readable ? " cannot be attached" + AttachFailure(result) : ": no such file, or it cannot be read"));
            return kExitFailure;
        }
    }

    // The add-in only through the registry; without it the mail goes as it is.
    mailclient::AddinHost host;
    // The registry and the host are declared after the application and the mail, so on return they
    // are destroyed first, while both objects are still referenced here.
    const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
    bool connected = false;
    // Connect is tried only when Load succeeded. Both failures are reported on one line and lead
    // on to the same send below.
    if (mailclient::HostOutcome loaded = host.Load(*registry, kAddinProgId); !loaded) {
        Say(loaded.reason + "; the mail is sent unchanged" +
            (loaded.registrationMends ? "; \"mailhost register [MODULE]\" registers the add-in where it lies now"
                                      : ""));
    } else if (mailclient::HostOutcome connection = host.Connect(*application.Get()); !connection) {
        Say("add-in not connected: " + connection.reason + "; the mail is sent unchanged");
        // A connection can report failure and still leave the host connected; the host is asked,
        // so that Disconnect is called in that case too.
        connected = host.Connected();
    } else {
        connected = true;
    }

    PrintAttachments("attachments before the send", *mail.Get());
    const mailclient::SendResult sent = application->Send(*mail.Get());
    // An escaped exception is reported but does not decide the exit status, which follows from the
    // cancellation and the writing alone.
    if (sent.event.exceptions > 0)
        Say("the add-in let an exception escape the send: " + Printable(plat::FromFsBytes(sent.event.exceptionText)));

    int exitCode = kExitSent;
    // A cancelled send skips both the second listing and the outbox.
    if (sent.cancelled) {
        std::printf("the send was cancelled; nothing was written\n");
        exitCode = kExitCancelled;
    } else {
        PrintAttachments("attachments sent", *mail.Get());
        const mailclient::MimeOutcome written =
            mailclient::WriteMimeMessage(mailclient::MimeMailOf(*mail.Get()), plat::FromFsBytes(outbox));
        if (written) {
            std::printf("written: %s\n", Printable(plat::FromFsBytes(written.path)).c_str());
        } else {
            Say("the mail cannot be written into " + Printable(plat::FromFsBytes(outbox)) + ": " + written.error);
            exitCode = kExitFailure;
        }
    }

    // By now the mail is written or dropped, so trouble in disconnecting is only reported and
    // leaves exitCode as it is.
    if (connected) {
        if (const mailclient::HostOutcome disconnected = host.Disconnect(); !disconnected)
            Say("add-in disconnection: " + disconnected.reason);
    }
    if (settle)
        settle(settleContext);
    // This also covers a module that was loaded but never connected. The answer is only traced,
    // and it is asked after settle so that work still pending in the toolkit has been run.
    if (host.Loaded() || connected)
        plat::DebugOutput(
            "mailhost: DllCanUnloadNow after disconnection: " + mailclient::ResultText(host.CanUnloadNow()) + "\n");
    // Standard output is buffered when it goes to a file or a pipe; the flush puts the lines out
    // before the caller goes on.
    std::fflush(stdout);
    return exitCode;
}

}  // namespace mailhost
