/*
 * Puts the outputs of a finished queue into the outgoing mail and works out the names they go
 * under. ReplaceDoneAttachments walks the queue and passes each done item that has an entry to
 * ReplaceOne. That asks SentNamesOf for the names, lets SentCopy place the output under its file
 * name, adds it to the mail and then removes the old attachment. The entries and the mail's names
 * must be recorded before the names are asked for, since SentNamesOf decides from both. A failure
 * or exception ends the walk and comes back as a stopped outcome.
 */
#include "mailaddin/attachment_replacement.h"

#include <algorithm>
#include <array>

#include "mailaddin/attachment_names.h"
#include "platform/folder_of.h"
#include "platform/format.h"
#include "platform/fs.h"

namespace trimora_mail {

namespace {

using mailclient::AttachmentPtr;
using mailclient::AttachmentsPtr;
using mailclient::HostError;

// The texts are this add-in's own wording.
constexpr std::u16string_view kStoppedBefore = u"添付ファイル「";
constexpr std::u16string_view kStoppedAfter = u"」を置き換えられなかったため、送信を中止しました。";
constexpr std::u16string_view kStopped = u"添付ファイルを置き換えられなかったため、送信を中止しました。";

std::u16string StoppedMessage(std::u16string_view displayName)
{
    // No name is known when the failure came before ReplaceOne had read it.
    if (displayName.empty())
        return std::u16string(kStopped);
    std::u16string message(kStoppedBefore);
    message += displayName;
    message += kStoppedAfter;
    return message;
}

// A path that cannot be examined counts as missing, as do a folder and the empty path, which
// SentNamesOf passes for an item that is not done.
bool IsRegularFile(const std::u16string& path)
{
    plat::FileInfo info;
    return !path.empty() && plat::Stat(path, info, false) == plat::FsError::Ok && info.kind == plat::FileKind::File;
}

// The output under the name it is sent with: where it lies when its own name is that one, else
// moved into a new folder of its own beside it (in the mail's folder), so that the mail folder's
// numbered names never reach the recipient. Empty when it cannot be placed.
std::u16string SentCopy(const std::u16string& output, const std::u16string& name)
{
    const std::u16string folder = plat::FolderOf(output);
    if (output == folder + u'/' + name)
        return output;
    // Creating the folder both tests and claims its number: one that exists sends the loop on to
    // the next, any other error gives up at once. The folder used is therefore new, and name
    // cannot collide with a file in it.
    for (int number = 1; number <= 1000; ++number) {
        std::array<char16_t, 24> own{};
        plat::Format(own.data(), own.size(), u"/sent-%d", number);
        const std::u16string sent = folder + own.data();
        const plat::FsError made = plat::CreateDirectory(sent);
        if (made == plat::FsError::Exists)
            continue;
        if (made != plat::FsError::Ok)
            return {};
        const std::u16string target = sent + u'/' + name;
        return plat::MoveFile(output, target, false) == plat::FsError::Ok ? target : std::u16string();
    }
    return {};
}

// The output could not be attached: the old attachment stays, the new one (when it came in)
// is taken out again as far as the client lets it.
void TakeBackAdded(const AttachmentsPtr& attachments, const AttachmentPtr& added) noexcept
try {
    if (!added)
        return;
    // Looked up afresh, because the index may differ from the position asked for. Errors are
    // swallowed so that the caller can still rethrow the one that brought it here.
    if (const int32_t index = FindAttachmentIndex(attachments, added); index > 0)
        attachments.Remove(index);
} catch (...) {
}

// One item's output in place of its attachment; false (displayName set when known) when the
// mail refused a step or the output is missing.
bool ReplaceOne(const mailclient::MailItemPtr& mail, const QueuedAttachments& queued, const QueuedAttachment& entry,
                std::u16string& displayName)
{
    const AttachmentsPtr attachments = mail.Attachments();
    if (FindAttachmentIndex(attachments, entry.attachment) < 0)
        return true;  // taken out of the mail meanwhile: nothing to replace
    // Read while the old attachment is still in the mail; the new one is added at this position.
    const int32_t position = entry.attachment.Position();
    // Set before the output is checked, so that a failure from here on can name the attachment in
    // the message.
    displayName = entry.attachment.DisplayName();
    const std::u16string output = entry.item->GetOutputFileName();
    if (!IsRegularFile(output))
        return false;
    const SentNames names = queued.SentNamesOf(entry.item.Get());
    const std::u16string source = SentCopy(output, names.file);
    if (source.empty())
        return false;
    const AttachmentPtr added = attachments.Add(source, AttachByValue, position, names.shown);
    try {
        // The collection is fetched again and the old attachment found by identity, since adding
        // at its position can shift its index. If it is no longer there, the new one simply stays.
        const AttachmentsPtr now = mail.Attachments();
        if (const int32_t index = FindAttachmentIndex(now, entry.attachment); index > 0)
            now.Remove(index);
    } catch (...) {
        TakeBackAdded(mail.Attachments(), added);
        throw;
    }
    return true;
}

}  // namespace

// Compares addresses, not contents. The result points into m_entries, so a later Add can
// invalidate it.
const QueuedAttachment* QueuedAttachments::Find(const ITrimoraItem* item) const noexcept
{
    for (const QueuedAttachment& entry : m_entries) {
        if (entry.item.Get() == item)
            return &entry;
    }
    return nullptr;
}

void QueuedAttachments::AddMailNames(int32_t index, std::u16string_view fileName, std::u16string_view displayName)
{
    for (const std::u16string_view name : {fileName, displayName}) {
        // An empty name must not reach SafeAttachmentName, which would turn it into "attachment"
        // and reserve a name that nobody has.
        if (name.empty())
            continue;
        // Both forms are kept because a new name may clash with either: "a/b.pdf" is stored whole
        // and as "b.pdf".
        m_mailNames.push_back({index, FoldedName(name)});
        m_mailNames.push_back({index, FoldedName(SafeAttachmentName(name))});
    }
}

bool QueuedAttachments::OtherHas(const std::u16string& folded, int32_t index) const
{
    // The attachment's own names do not count against it, so it can go under a name that it
    // already has.
    return std::any_of(m_mailNames.begin(), m_mailNames.end(),
                       [&](const MailName& name) { return name.index != index && name.folded == folded; });
}

// Runs through the entries from the first up to item, naming each on the way, because a name given
// to an earlier entry limits what a later one may take. The order of Add thus decides who gets the
// plain name.
SentNames QueuedAttachments::SentNamesOf(const ITrimoraItem* item) const
{
    // Case folded: the new names of the items before.
    std::vector<std::u16string> shownBefore;
    std::vector<std::u16string> filesBefore;
    const auto taken = [this](const std::u16string& name, int32_t index, const std::vector<std::u16string>& before) {
        const std::u16string folded = FoldedName(name);
        return OtherHas(folded, index) || std::find(before.begin(), before.end(), folded) != before.end();
    };
    for (const QueuedAttachment& entry : m_entries) {
        SentNames names{.shown = entry.displayName, .file = {}};
        // Without a finished output on disk the entry keeps its display name, and its file name
        // stays empty.
        const std::u16string output = entry.item->GetStatus() == StatusDone ? entry.item->GetOutputFileName() : u"";
        if (IsRegularFile(output)) {
            const std::u16string renamed = DisplayNameForOutput(entry.displayName, entry.savedPath, output);
            // Compared case folded, so a difference in case alone is no new name and is neither
            // checked nor recorded.
            if (FoldedName(renamed) != FoldedName(entry.displayName)) {
                names.shown = renamed;
                // For "pic.bmp" with a ".png" output, "pic.png" is tried first, then "pic.bmp.png"
                // with number 1 and "pic.bmp(2).png" with number 2.
                for (int number = 1; taken(names.shown, entry.index, shownBefore) && number <= 1000; ++number)
                    names.shown = KeptExtensionName(entry.displayName, ExtensionOf(output), number);
                shownBefore.push_back(FoldedName(names.shown));
            }
            const std::u16string file = SentFileName(names.shown, output);
            names.file = file;
            if (FoldedName(file) != FoldedName(entry.fileName)) {
                // Each try numbers the unnumbered name again, so "pic.png" gives "pic(2).png" and
                // then "pic(3).png", never "pic(2)(3).png".
                for (int number = 2; taken(names.file, entry.index, filesBefore) && number <= 1000; ++number)
                    names.file = NumberedName(file, number);
                filesBefore.push_back(FoldedName(names.file));
            }
        }
        if (entry.item.Get() == item)
            return names;
    }
    return {};
}

int32_t FindAttachmentIndex(const AttachmentsPtr& attachments, const AttachmentPtr& attachment)
{
    // COM promises one IUnknown pointer per object, so comparing these finds the attachment even
    // through another wrapper.
    const ComPtr<IUnknown> wanted = attachment.Identity();
    for (int32_t index = attachments.Count(); index >= 1; --index) {
        if (attachments.Item(index).Identity().Get() == wanted.Get())
            return index;
    }
    return -1;
}

ReplacementOutcome ReplaceDoneAttachments(const mailclient::MailItemPtr& mail, ITrimoraQueue& queue,
                                          const QueuedAttachments& queued) noexcept
{
    ReplacementOutcome outcome;
    std::u16string displayName;
    try {
        const int32_t count = queue.GetCount();
        for (int32_t index = 0; index < count; ++index) {
            ITrimoraItem* item = queue.GetItem(index);
            const QueuedAttachment* entry = item ? queued.Find(item) : nullptr;
            if (!entry || item->GetStatus() != StatusDone)
                continue;
            // Cleared for each item, so that a failure before the name is read does not blame the
            // attachment handled before.
            displayName.clear();
            if (!ReplaceOne(mail, queued, *entry, displayName)) {
                // Replacements already made stay in the mail; only the remaining items are left
                // alone.
                outcome.stopped = true;
                break;
            }
        }
    } catch (...) {
        outcome.stopped = true;
    }
    if (outcome.stopped) {
        try {
            // Building the text can itself throw, which would end the process in a noexcept
            // function. The outcome then stays stopped with whatever message it has.
            outcome.message = StoppedMessage(displayName);
        } catch (...) {
        }
    }
    return outcome;
}

}  // namespace trimora_mail
