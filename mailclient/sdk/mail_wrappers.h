// Throwing wrappers of the mail client's objects: a failing call raises HostError with its
// result, as the compiler's generated wrappers do on Windows. Code that calls them catches at
// its own boundary; no error may reach the client.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "mailclient/sdk/mail_interfaces.h"
#include "trimora/com_ptr.h"

namespace mailclient {

// Carries only the result code; what() is the same literal for every failure, so a handler that
// needs the cause reads Result().
class HostError final : public std::exception {
public:
    explicit HostError(HRESULT result) noexcept : m_result(result) {}
    HRESULT Result() const noexcept { return m_result; }
    const char* what() const noexcept override { return "mail client call failed"; }

private:
    HRESULT m_result;
};

// FAILED looks at the sign alone, so S_FALSE (1) passes just as S_OK does and the caller cannot
// tell them apart afterwards, while E_POINTER, being negative, is thrown.
inline void ThrowIfFailed(HRESULT result)
{
    if (FAILED(result))
        throw HostError(result);
}

// May be empty, either default-constructed or as returned by AttachmentsPtr::Add. The calls that
// reach the object go through Checked(), so on an empty wrapper they throw E_POINTER rather than
// dereference null; test with operator bool where empty is an expected outcome.
class AttachmentPtr {
public:
    AttachmentPtr() = default;
    explicit AttachmentPtr(ComPtr<IAttachment> attachment) : m_p(std::move(attachment)) {}

    int32_t Size() const
    {
        // Zeroed first, so a call that succeeds without writing its result yields 0 rather than an
        // indeterminate value.
        int32_t size = 0;
        ThrowIfFailed(Checked()->GetSize(&size));
        return size;
    }
    std::u16string FileName() const
    {
        std::u16string name;
        ThrowIfFailed(Checked()->GetFileName(&name));
        return name;
    }
    std::u16string DisplayName() const
    {
        std::u16string name;
        ThrowIfFailed(Checked()->GetDisplayName(&name));
        return name;
    }
    int32_t Position() const
    {
        int32_t position = 0;
        ThrowIfFailed(Checked()->GetPosition(&position));
        return position;
    }
    void SaveAsFile(const std::u16string& path) const { ThrowIfFailed(Checked()->SaveAsFile(path.c_str())); }

    // The object's identity: the IUnknown it answers (one reference).
    ComPtr<IUnknown> Identity() const
    {
        // Compare these pointers, not those of Get(), to tell whether two wrappers mean the same
        // object: COM promises one fixed pointer for IID_IUnknown only, other interfaces may
        // answer with differing ones.
        ComPtr<IUnknown> identity;
        ThrowIfFailed(Checked()->QueryInterface(IID_IUnknown, identity.PutVoid()));
        return identity;
    }
    // Lends the pointer without handing over a reference, and answers null when empty instead of
    // throwing.
    IAttachment* Get() const noexcept { return m_p.Get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_p); }

private:
    IAttachment* Checked() const
    {
        if (!m_p)
            throw HostError(E_POINTER);
        return m_p.Get();
    }
    ComPtr<IAttachment> m_p;
};

class AttachmentsPtr {
public:
    AttachmentsPtr() = default;
    explicit AttachmentsPtr(ComPtr<IAttachments> attachments) : m_p(std::move(attachments)) {}

    int32_t Count() const
    {
        int32_t count = 0;
        ThrowIfFailed(Checked()->GetCount(&count));
        return count;
    }
    // Valid indexes run from 1 to Count(): with three attachments, 3 is the last and 0 or 4 raises
    // DISP_E_BADINDEX. A Remove shortens that range, so a loop that removes should run from the
    // end down.
    AttachmentPtr Item(int32_t index) const
    {
        ComPtr<IAttachment> attachment;
        ThrowIfFailed(Checked()->Item(index, attachment.Put()));
        // A success without an object is turned into an error here, so the wrapper returned is
        // never empty.
        if (!attachment)
            throw HostError(E_POINTER);
        return AttachmentPtr(std::move(attachment));
    }
    void Remove(int32_t index) const { ThrowIfFailed(Checked()->Remove(index)); }
    // Unlike Item, passes on a success that gave no object as an empty wrapper, so test the result
    // before using it.
    AttachmentPtr Add(const std::u16string& source, int32_t type, int32_t position,
                      const std::u16string& displayName) const
    {
        ComPtr<IAttachment> attachment;
        ThrowIfFailed(Checked()->Add(source.c_str(), type, position, displayName.c_str(), attachment.Put()));
        return AttachmentPtr(std::move(attachment));
    }
    explicit operator bool() const noexcept { return static_cast<bool>(m_p); }

private:
    IAttachments* Checked() const
    {
        if (!m_p)
            throw HostError(E_POINTER);
        return m_p.Get();
    }
    ComPtr<IAttachments> m_p;
};

class MailItemPtr {
public:
    // The item as a mail item; HostError(E_NOINTERFACE) when it is none.
    static MailItemPtr FromItem(IUnknown* item)
    {
        // Checked before the first call through item, as there is no wrapper yet to do it.
        if (!item)
            throw HostError(E_POINTER);
        ComPtr<IMailItem> mail;
        ThrowIfFailed(item->QueryInterface(IID_IMailItem, mail.PutVoid()));
        MailItemPtr result;
        result.m_p = std::move(mail);
        return result;
    }
    // Asks the mail anew on each call and keeps nothing; the returned wrapper holds its own
    // pointer to the collection.
    AttachmentsPtr Attachments() const
    {
        if (!m_p)
            throw HostError(E_POINTER);
        ComPtr<IAttachments> attachments;
        ThrowIfFailed(m_p->GetAttachments(attachments.Put()));
        if (!attachments)
            throw HostError(E_POINTER);
        return AttachmentsPtr(std::move(attachments));
    }

private:
    ComPtr<IMailItem> m_p;
};

}  // namespace mailclient
