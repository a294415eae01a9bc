/*
 * Serves one attachment from a file in the store: the names are kept in memory, the size and the
 * bytes come from the file. Each call checks its pointer argument, then passes Enter, where a
 * failure injected into the mail can end it, and only then does its work. The link back to the
 * mail is weak, so an attachment can outlive it; size, names and saving still work then, but the
 * position does not.
 */
#include "mailclient/stored_attachment.h"

#include <unistd.h>

#include <limits>

#include "platform/utf.h"

namespace mailclient {

StoredAttachment::StoredAttachment(std::weak_ptr<MailState> mail, std::shared_ptr<AttachmentStore> store,
                                   std::string storedPath, std::u16string fileName, std::u16string displayName) noexcept
    : m_mail(std::move(mail)),
      m_store(std::move(store)),
      m_storedPath(std::move(storedPath)),
      m_fileName(std::move(fileName)),
      m_displayName(std::move(displayName))
{}

// The file lasts as long as the object, so an attachment taken out of the mail can still be saved
// while someone holds a reference. This body runs before the members go, so the share in the store
// is still held here.
StoredAttachment::~StoredAttachment() { ::unlink(m_storedPath.c_str()); }

HRESULT StoredAttachment::QueryInterface(REFIID iid, void** out)
{
    return plat::com::QueryOneInterface<IAttachment>(this, iid, out);
}

HRESULT StoredAttachment::Enter(MailCall kind)
{
    // With the mail gone there is no failure left to inject, and the call goes on.
    const std::shared_ptr<MailState> mail = m_mail.lock();
    return mail ? mail->failures.Take(kind) : S_OK;
}

HRESULT StoredAttachment::GetSize(int32_t* size)
{
    if (!size)
        return E_POINTER;
    *size = 0;
    if (const HRESULT result = Enter(MailCall::Size); FAILED(result))
        return result;
    // A size set by SetReportedSize wins without a look at the file, so it may differ from what
    // SaveAsFile writes.
    if (m_reportedSize) {
        *size = *m_reportedSize;
        return S_OK;
    }
    // Measured in 64 bits and capped for the 32-bit result: a file of 3221225472 bytes is reported
    // as 2147483647.
    const int64_t stored = StoredFileSize(m_storedPath);
    if (stored < 0)
        return E_FAIL;
    *size = static_cast<int32_t>(std::min<int64_t>(stored, std::numeric_limits<int32_t>::max()));
    return S_OK;
}

HRESULT StoredAttachment::GetFileName(std::u16string* name)
{
    if (!name)
        return E_POINTER;
    name->clear();
    if (const HRESULT result = Enter(MailCall::FileName); FAILED(result))
        return result;
    *name = m_fileName;
    return S_OK;
}

HRESULT StoredAttachment::GetDisplayName(std::u16string* name)
{
    if (!name)
        return E_POINTER;
    name->clear();
    if (const HRESULT result = Enter(MailCall::DisplayName); FAILED(result))
        return result;
    *name = m_displayName;
    return S_OK;
}

HRESULT StoredAttachment::GetPosition(int32_t* position)
{
    if (!position)
        return E_POINTER;
    *position = 0;
    if (const HRESULT result = Enter(MailCall::Position); FAILED(result))
        return result;
    // Locked again because Enter let go of its own lock on return; this one keeps the list alive
    // during the search.
    const std::shared_ptr<MailState> mail = m_mail.lock();
    if (!mail)
        return E_UNEXPECTED;
    // The position is searched for, not stored, so it follows changes to the list: index 2 answers
    // 3, and 2 once an earlier attachment is gone.
    for (size_t i = 0; i < mail->attachments.size(); ++i) {
        if (mail->attachments[i].Get() == this) {
            *position = static_cast<int32_t>(i + 1);
            return S_OK;
        }
    }
    // Removed from the mail.
    return E_UNEXPECTED;
}

HRESULT StoredAttachment::SaveAsFile(const char16_t* path)
{
    if (!path)
        return E_POINTER;
    if (const HRESULT result = Enter(MailCall::SaveAsFile); FAILED(result))
        return result;
    return SaveStoredFile(m_storedPath, std::u16string_view(path, plat::Length16(path)));
}

}  // namespace mailclient
