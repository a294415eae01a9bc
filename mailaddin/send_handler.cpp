/*
 * A send runs in one pass: each attachment is read, the ones the engine can slim are saved and
 * queued, the dialog runs, and on the answer to send the finished copies replace the originals.
 * What cannot be saved is carried to the dialog as an unsaved row instead of ending the send.
 * Cleanup rests on the destruction order of the locals in HandleSend, which stops the worker
 * before the queue and the mail's folder go. An exception that gets past the inner handlers ends
 * the pass, and the outer handler swallows it.
 */
#include "mailaddin/send_handler.h"

#include <array>
#include <string>

#include "mailaddin/attachment_names.h"
#include "mailaddin/attachment_replacement.h"
#include "mailaddin/mail_folder.h"
#include "mailaddin/mail_queue.h"
#include "mailaddin/module_entry.h"
#include "mailclient/sdk/mail_wrappers.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "platform/fs.h"

namespace trimora_mail {

namespace {

using mailclient::AttachmentPtr;
using mailclient::AttachmentsPtr;
using mailclient::HostError;
using mailclient::MailItemPtr;

// This add-in's own wording.
constexpr char16_t kStopTimedOutFormat[] =
    u"添付ファイルの処理が %d 秒待っても止まりませんでした。処理の終わりを待たずに続けます。";

std::u16string StopTimedOutMessage(const StopDeadline& deadline)
{
    std::array<char16_t, 128> text{};
    // Rounded up, so that the message never names a shorter wait than the bound: 2500 ms reads as
    // 3 seconds.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(deadline.Bound()).count();
    plat::Format(text.data(), text.size(), kStopTimedOutFormat, static_cast<int>(seconds));
    return text.data();
}

// The queue's worker is stopped before the queue and its files go, within what is left of the
// send's stop deadline (the dialog's stop may have taken all of it); when that passes, the user is
// told, once, and the module stays loaded until the worker has left (its files fail once the
// mail's folder is gone).
class StoppedOnExit {
public:
    StoppedOnExit(ITrimoraQueue* queue, IDialogRunner* runner, StopDeadline& deadline) noexcept
        : m_queue(queue), m_runner(runner), m_deadline(deadline)
    {}
    StoppedOnExit(const StoppedOnExit&) = delete;
    StoppedOnExit& operator=(const StoppedOnExit&) = delete;
    ~StoppedOnExit()
    {
        // Cancelling comes first, so that the worker has been asked to give up its item before the
        // wait for it starts.
        m_queue->SetCancel(true);
        // The send can end without the dialog having stopped anything, so the deadline is begun
        // here before its remaining time is read.
        m_deadline.Begin();
        const HRESULT stopped = m_queue->Stop(m_deadline.RemainingMs(), false);
        m_queue->SetNotifyWindow(nullptr);
        if (stopped != E_PENDING)
            return;
        // The parked reference keeps the queue alive after the caller's own pointer to it is gone.
        KeepModuleWhileWorking(m_queue);
        plat::DebugOutput("[TEST] OutlookAddin the queue did not stop within the stop deadline.\n");
        // A destructor is noexcept by default, so an exception from building or showing the
        // message would end the process.
        try {
            if (m_runner)
                m_runner->Report(StopTimedOutMessage(m_deadline));
        } catch (...) {
        }
    }

private:
    ITrimoraQueue* m_queue;
    IDialogRunner* m_runner;
    StopDeadline& m_deadline;
};

void DeleteQuietly(const std::u16string& path)
{
    if (!path.empty())
        plat::DeleteFile(path);
}

// Saves one attachment, a target under its safe name, into the mail's folder and queues it:
// S_OK, else why it could not be saved or queued (it stays in the mail as it is).
HRESULT QueueAttachment(const AttachmentPtr& attachment, int32_t index, const std::u16string& safeName,
                        const std::u16string& fileName, const std::u16string& shownName, AttachmentPaths& paths,
                        ITrimoraQueue& queue, QueuedAttachments& queued)
{
    // Claim gives the path to save under; an empty one means there is none, and nothing has been
    // written yet.
    const std::u16string path = paths.Claim(safeName);
    if (path.empty())
        return E_FAIL;
    try {
        attachment.SaveAsFile(path);
    } catch (const HostError& error) {
        // A failed save may leave part of a file behind.
        DeleteQuietly(path);
        // The error may carry a success code; E_FAIL then keeps the caller from taking the
        // attachment for saved.
        return FAILED(error.Result()) ? error.Result() : E_FAIL;
    }
    ComPtr<ITrimoraItem> item;
    HRESULT created = queue.CreateItemForPath(item.Put(), path.c_str(), nullptr, -1);
    // Success without an item, or a negative result from Insert, counts as a failure too, and the
    // saved copy is then deleted because no queue entry will use it.
    if (SUCCEEDED(created) && (!item || queue.Insert(item.Get(), -1, 0, nullptr) < 0))
        created = E_FAIL;
    if (FAILED(created)) {
        DeleteQuietly(path);
        return created;
    }
    queued.Add({.item = std::move(item),
                .attachment = attachment,
                .index = index,
                .savedPath = path,
                .fileName = fileName,
                .displayName = shownName});
    return S_OK;
}

UnsavedCause CauseOf(HRESULT result)
{
    // Only these two results get a cause of their own; the others share one, and the raw result
    // travels beside it in the unsaved row.
    if (result == STG_E_MEDIUMFULL)
        return UnsavedCause::TempFolderFull;
    return result == E_ACCESSDENIED ? UnsavedCause::TempFolderNotWritable : UnsavedCause::Other;
}

// The client's 32-bit size, when it tells the attachment's size: it stops at its limit.
uint64_t KnownSize(int32_t size, bool read)
{
    // A size of 5000 is passed on as it is, while INT32_MAX may stand for anything larger and so
    // becomes unknown, as do a negative size and one that was not read.
    return read && size >= 0 && size < INT32_MAX ? static_cast<uint64_t>(size) : kUnknownSize;
}

void AddNotTarget(DialogInput& input, uint64_t size)
{
    ++input.notTargetCount;
    // One unknown size makes the total unknown for good: 100, unknown, 50 ends as unknown, not
    // 150.
    if (input.notTargetSize != kUnknownSize)
        input.notTargetSize = size == kUnknownSize ? kUnknownSize : input.notTargetSize + size;
}

void HandleSend(IMailApplication* application, const RunnerFactory& runners, IUnknown* sentItem, bool* cancel)
{
    const MailItemPtr mail = MailItemPtr::FromItem(sentItem);
    const AttachmentsPtr attachments = mail.Attachments();
    const int32_t count = attachments.Count();
    if (count <= 0)
        return;
    // Locals are destroyed in reverse order, so the folder is declared first and goes last, after
    // the stop guard has ended its wait for the worker and the queue reference here is released.
    MailFolder folder;
    // A failure is not the end yet: each attachment that could have been slimmed is then listed as
    // unsaved with this result.
    const HRESULT folderMade = folder.Create();
    const MailQueue mailQueue = CreateMailQueue();
    const ComPtr<ITrimoraQueue>& queue = mailQueue.queue;
    if (!queue)
        return;
    const std::unique_ptr<IDialogRunner> runner = runners ? runners(application) : nullptr;
    StopDeadline deadline;
    // Declared after the queue, the runner and the deadline because its destructor uses all three.
    // From here on every return passes through the stop.
    const StoppedOnExit stopped(queue.Get(), runner.get(), deadline);
    if (runner && !mailQueue.notice.empty())
        runner->Report(mailQueue.notice);

    AttachmentPaths paths(folder.Path());
    QueuedAttachments queued;
    DialogInput input;
    input.queue = queue.Get();
    input.stopDeadline = &deadline;
    // The lambda holds queued by reference, which works because queued is declared before input
    // and outlives it.
    input.rowName = [&queued](ITrimoraItem& item) { return queued.SentNamesOf(&item).shown; };
    // The client's collection counts from 1, so the last index is count itself.
    for (int32_t index = 1; index <= count; ++index) {
        ++input.attachmentCount;
        AttachmentPtr attachment;
        int32_t size = 0;
        bool sizeRead = false;
        std::u16string fileName;
        std::u16string displayName;
        try {
            // The order of the reads matters: when only the file name fails, the size is already
            // known and still enters the total of the attachments that are not slimmed.
            attachment = attachments.Item(index);
            size = attachment.Size();
            sizeRead = true;
            fileName = attachment.FileName();
        } catch (const HostError&) {
            attachment = AttachmentPtr();
        }
        try {
            if (attachment)
                displayName = attachment.DisplayName();
        } catch (const HostError&) {
            // Shown under its file name.
        }
        // Names are recorded for every attachment, before the type test skips any.
        queued.AddMailNames(index, fileName, displayName);
        const std::u16string safeName = SafeAttachmentName(fileName);
        const TrimoraDataType type = attachment ? AttachmentTypeOf(safeName) : DataTypeUnsupported;
        if (type == DataTypeUnsupported) {
            AddNotTarget(input, KnownSize(size, sizeRead));
            continue;
        }
        const std::u16string shownName = ShownAttachmentName(displayName, fileName);
        const HRESULT saved = FAILED(folderMade) ? folderMade
                                                 : QueueAttachment(attachment, index, safeName, fileName, shownName,
                                                                   paths, *queue.Get(), queued);
        if (FAILED(saved))
            input.unsaved.push_back({.name = shownName,
                                     .dataType = type,
                                     .size = KnownSize(size, sizeRead),
                                     .cause = CauseOf(saved),
                                     .result = saved});
    }
    // With nothing queued and nothing unsaved there is nothing to ask, so the mail goes out
    // without a dialog.
    if (queued.Empty() && input.unsaved.empty())
        return;

    if (!runner)
        return;
    input.parentWindow = application ? application->ActiveWindow() : nullptr;
    const DialogAnswer answer = runner->Run(input);
    if (answer == DialogAnswer::Cancel) {
        if (cancel)
            *cancel = true;
        return;
    }
    // Any answer other than Send, or a selection of the finished items that does not return S_OK,
    // leaves the mail unchanged.
    if (answer != DialogAnswer::Send || queue->SelectByStatus(StatusDone, nullptr, nullptr) != S_OK)
        return;
    const ReplacementOutcome outcome = ReplaceDoneAttachments(mail, *queue.Get(), queued);
    // The send is held back only when the replacement reports that it stopped; its message is then
    // shown after the cancel flag is set.
    if (!outcome.stopped)
        return;
    if (cancel)
        *cancel = true;
    runner->Report(outcome.message);
}

}  // namespace

void OnItemSend(IMailApplication* application, const RunnerFactory& runners, IUnknown* item, bool* cancel) noexcept
{
    plat::DebugOutput("[TEST] OutlookAddin ItemSend.\n");
    try {
        HandleSend(application, runners, item, cancel);
    } catch (...) {
        // A mail that cannot be read, or no memory: sent as it is.
    }
}

}  // namespace trimora_mail
