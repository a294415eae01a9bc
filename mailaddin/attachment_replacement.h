// The attachments a send saved and queued, and their replacement by the slimmed copies once
// the user chose to send.
#pragma once

#include <string>
#include <vector>

#include "mailclient/sdk/mail_wrappers.h"
#include "trimora/com_ptr.h"
#include "trimora/queue.h"

namespace trimora_mail {

// Which attachment each queued item was saved from.
struct QueuedAttachment {
    ComPtr<ITrimoraItem> item;
    mailclient::AttachmentPtr attachment;
    int32_t index = 0;  // its 1-based index in the mail when it was saved
    std::u16string savedPath;
    std::u16string fileName;  // as the mail gave it
    std::u16string displayName;  // as the sender saw it
};

// The names a replaced attachment goes under: shown (its display name) and its file name.
struct SentNames {
    std::u16string shown;
    std::u16string file;
};

class QueuedAttachments {
public:
    void Add(QueuedAttachment entry) { m_entries.push_back(std::move(entry)); }
    // The names of the mail's attachment at the 1-based index, queued or not.
    void AddMailNames(int32_t index, std::u16string_view fileName, std::u16string_view displayName);
    bool Empty() const noexcept { return m_entries.empty(); }
    // The entry of item; null for an item no attachment was saved for.
    const QueuedAttachment* Find(const ITrimoraItem* item) const noexcept;

    // The names item's attachment is shown and sent under as things stand. Shown: its display
    // name, or for a done item whose output is of another type, that name with the output's
    // extension (DisplayNameForOutput); such a new name never equals a name of another
    // attachment of the mail nor the new name of an earlier item: then the old extension stays
    // in the stem ("pic.bmp.png"), numbered when that is taken too ("pic.bmp(2).png"). File:
    // SentFileName of the shown name, cut to the byte limit; one that is not the attachment's own
    // is numbered after the cut ("pic(2).png") while another attachment has it, as given or as
    // cut, or an earlier item went under it. Both empty for an item that is not queued here.
    SentNames SentNamesOf(const ITrimoraItem* item) const;

private:
    struct MailName {
        int32_t index;
        std::u16string folded;
    };
    // Whether an attachment other than the one at index has the name (case folded).
    bool OtherHas(const std::u16string& folded, int32_t index) const;

    std::vector<QueuedAttachment> m_entries;
    std::vector<MailName> m_mailNames;  // each name as given and as cut, case folded
};

// The 1-based index of attachment in attachments, searched from the last index down to 1 by
// the identity of the objects; -1 when it is not there. Raises HostError as the client does.
int32_t FindAttachmentIndex(const mailclient::AttachmentsPtr& attachments, const mailclient::AttachmentPtr& attachment);

// Puts the output of every done item of the queue, in the queue's order, in place of its
// attachment: the new one is added at the old one's position under its display name (and a file
// file name, SentNamesOf) first, and only then the old one removed, so a failure never
// leaves the mail without one of its files.
// An attachment no longer in the mail is skipped. At the first failure the replacement stops.
struct ReplacementOutcome {
    bool stopped = false;
    std::u16string message;  // when stopped: why the send must not go on, for the user
};
ReplacementOutcome ReplaceDoneAttachments(const mailclient::MailItemPtr& mail, ITrimoraQueue& queue,
                                          const QueuedAttachments& queued) noexcept;

}  // namespace trimora_mail
