// A mail of the client's model: recipients, subject, body and attachments, each attachment a
// copy kept in a private store folder of the mail (removed with it). Its test hooks
// (mail_test_hooks.h) make chosen calls of the object model fail and report a size of their choosing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailclient/sdk/mail_interfaces.h"
#include "platform/com/object_base.h"

namespace mailclient {

enum class MailCall;

// One attachment as it stands in the mail.
struct AttachmentSnapshot {
    std::u16string fileName;
    std::u16string displayName;
    int32_t position = 0;
    std::string storedPath;  // the store's copy, as a file-system path
    std::string bytes;  // its contents
};

struct MailState;

class Mail final : public IMailItem, public plat::com::ObjectBase {
public:
    // Null when out of memory.
    static ComPtr<Mail> Create(std::u16string to = {}, std::u16string subject = {}, std::u16string body = {});
    Mail(std::u16string to, std::u16string subject, std::u16string body);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT GetAttachments(IAttachments** out) override;

    const std::u16string& To() const noexcept { return m_to; }
    const std::u16string& Subject() const noexcept { return m_subject; }
    const std::u16string& Body() const noexcept { return m_body; }

    // Attaches a copy of the file at sourcePath (read at once) at the end, under fileName and
    // displayName as the sender gave them: any text, since the store names its files itself.
    HRESULT AttachFile(std::u16string_view sourcePath, std::u16string_view fileName, std::u16string_view displayName);

    // The attachments in their order, with the bytes the store holds for each (or without).
    std::vector<AttachmentSnapshot> Snapshot(bool withBytes = true) const;
    // The store folder (empty until the first attachment).
    std::string StoreFolder() const;

private:
    friend void InjectFailureForTests(Mail& mail, MailCall kind, HRESULT result, int skip, int times);
    friend bool SetReportedSizeForTests(Mail& mail, int32_t index, int32_t size);
    ~Mail() override;

    std::u16string m_to;
    std::u16string m_subject;
    std::u16string m_body;
    std::shared_ptr<MailState> m_state;
};

// An item the client may send that is not a mail (a meeting request): it answers only IUnknown.
ComPtr<IUnknown> NewNonMailItem();

}  // namespace mailclient
