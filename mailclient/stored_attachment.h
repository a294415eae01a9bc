// One attachment object of a mail: one identity for its whole life, its names, the store's copy
// of its bytes, and its place among the mail's attachments while it is in the mail.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "mailclient/mail_state.h"
#include "platform/com/object_base.h"

namespace mailclient {

class StoredAttachment final : public IAttachment, public plat::com::ObjectBase {
public:
    StoredAttachment(std::weak_ptr<MailState> mail, std::shared_ptr<AttachmentStore> store, std::string storedPath,
                     std::u16string fileName, std::u16string displayName) noexcept;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

    HRESULT GetSize(int32_t* size) override;
    HRESULT GetFileName(std::u16string* name) override;
    HRESULT GetDisplayName(std::u16string* name) override;
    HRESULT GetPosition(int32_t* position) override;
    HRESULT SaveAsFile(const char16_t* path) override;

    void SetReportedSize(int32_t size) noexcept { m_reportedSize = size; }
    const std::u16string& FileName() const noexcept { return m_fileName; }
    const std::u16string& DisplayName() const noexcept { return m_displayName; }
    const std::string& StoredPath() const noexcept { return m_storedPath; }

private:
    ~StoredAttachment() override;
    // S_OK to go on, or the failure injected into the mail's calls of that kind.
    HRESULT Enter(MailCall kind);

    std::weak_ptr<MailState> m_mail;
    std::shared_ptr<AttachmentStore> m_store;
    std::string m_storedPath;
    std::u16string m_fileName;
    std::u16string m_displayName;
    std::optional<int32_t> m_reportedSize;
};

}  // namespace mailclient
