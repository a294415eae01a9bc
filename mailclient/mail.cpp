/*
 * Builds a mail whose attachments are private copies of files and hands them out through a
 * collection object. Both ways in, the collection's Add and Mail::AttachFile, end in InsertCopy,
 * which copies the file into the store before an attachment object enters the list of the shared
 * MailState. The collection keeps no list of its own, so two collections of one mail see each
 * other's changes. GetAttachments and the collection's GetCount, Item, Remove and Add consult the
 * injected failures before doing their work; AttachFile and Snapshot do not.
 */
#include "mailclient/mail.h"

#include <unistd.h>

#include <limits>
#include <new>

#include "mailclient/stored_attachment.h"
#include "platform/utf.h"
#include "platform/whole_file.h"

namespace mailclient {

namespace {

// Gives the text after the last slash: "/tmp/a.pdf" has it at 4 and yields "a.pdf". Without a
// slash the whole path is the name; a path that ends in one yields an empty name, which Add
// refuses.
std::u16string LastComponent(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    return std::u16string(slash == path.npos ? path : path.substr(slash + 1));
}

// Adds a copy of source before the attachment at the 1-based position (past the end, or below 1,
// at the end).
HRESULT InsertCopy(const std::shared_ptr<MailState>& state, std::u16string_view source, std::u16string fileName,
                   std::u16string displayName, int32_t position, ComPtr<StoredAttachment>& added)
try {
    std::string storedPath;
    if (const HRESULT result = state->store->CopyIn(source, storedPath); FAILED(result))
        return result;
    // The object gets only a weak pointer to the state: the state's list owns the object, and a
    // strong pointer back would form a cycle that is never freed.
    added = plat::com::MakeObject<StoredAttachment>(std::weak_ptr<MailState>(state), state->store, storedPath,
                                                    std::move(fileName), std::move(displayName));
    // No object has taken over the copy, so its file is deleted here; otherwise it would stay in
    // the store with no attachment naming it.
    if (!added) {
        ::unlink(storedPath.c_str());
        return E_OUTOFMEMORY;
    }
    auto& list = state->attachments;
    // With three attachments, position 2 gives 1, just before the second; positions 0 and 4 both
    // give 3, the end. The lower bound is tested first, so a negative position never reaches the
    // cast to size_t.
    const size_t at =
        position >= 1 && static_cast<size_t>(position) <= list.size() ? static_cast<size_t>(position - 1) : list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), added);
    return S_OK;
} catch (const std::bad_alloc&) {
    // The list may have failed to grow after the object was made, and the caller must not receive
    // an attachment the mail does not hold.
    added.Reset();
    return E_OUTOFMEMORY;
}

// The mail's attachments as the object model hands them out: a new collection object for each
// GetAttachments, which keeps the mail alive.
class Attachments final : public IAttachments, public plat::com::ObjectBase {
public:
    Attachments(ComPtr<Mail> mail, std::shared_ptr<MailState> state) noexcept
        : m_mail(std::move(mail)), m_state(std::move(state))
    {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return plat::com::QueryOneInterface<IAttachments>(this, iid, out);
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

    HRESULT GetCount(int32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        if (const HRESULT result = m_state->failures.Take(MailCall::Count); FAILED(result))
            return result;
        *count = static_cast<int32_t>(m_state->attachments.size());
        return S_OK;
    }
    HRESULT Item(int32_t index, IAttachment** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // An injected failure is taken before the index is checked, so a call with a bad index
        // uses up one of its counts too.
        if (const HRESULT result = m_state->failures.Take(MailCall::Item); FAILED(result))
            return result;
        if (!InRange(index))
            return DISP_E_BADINDEX;
        return HandOut<IAttachment>(m_state->attachments[static_cast<size_t>(index - 1)].Get(), out);
    }
    HRESULT Remove(int32_t index) override
    {
        if (const HRESULT result = m_state->failures.Take(MailCall::Remove); FAILED(result))
            return result;
        if (!InRange(index))
            return DISP_E_BADINDEX;
        auto& list = m_state->attachments;
        // Later attachments move down by one: after Remove(1) the old second one answers to index
        // 1, so a caller removing several should go from the highest index down.
        list.erase(list.begin() + (index - 1));
        return S_OK;
    }
    HRESULT Add(const char16_t* source, int32_t type, int32_t position, const char16_t* displayName,
                IAttachment** out) override
    {
        if (out)
            *out = nullptr;
        if (const HRESULT result = m_state->failures.Take(MailCall::Add); FAILED(result))
            return result;
        if (!source || type != AttachByValue)
            return E_INVALIDARG;
        const std::u16string_view sourcePath(source, plat::Length16(source));
        std::u16string fileName = LastComponent(sourcePath);
        if (fileName.empty())
            return E_INVALIDARG;
        // A null displayName falls back to the file name, while an empty one is kept as given.
        // This copies fileName, so it has to come before the move into InsertCopy.
        std::u16string shown = displayName ? std::u16string(displayName, plat::Length16(displayName)) : fileName;
        ComPtr<StoredAttachment> added;
        if (const HRESULT result =
                InsertCopy(m_state, sourcePath, std::move(fileName), std::move(shown), position, added);
            FAILED(result))
            return result;
        // The attachment is in the list by now; a caller that passed no out pointer simply gets no
        // reference to it.
        return out ? HandOut<IAttachment>(added.Get(), out) : S_OK;
    }

private:
    bool InRange(int32_t index) const noexcept
    {
        return index >= 1 && static_cast<size_t>(index) <= m_state->attachments.size();
    }

    ComPtr<Mail> m_mail;
    std::shared_ptr<MailState> m_state;
};

}  // namespace

// The constructor allocates the MailState, which can throw; the catch turns that into null, so
// callers have one result to test.
ComPtr<Mail> Mail::Create(std::u16string to, std::u16string subject, std::u16string body)
try {
    return plat::com::MakeObject<Mail>(std::move(to), std::move(subject), std::move(body));
} catch (const std::bad_alloc&) {
    return nullptr;
}

Mail::Mail(std::u16string to, std::u16string subject, std::u16string body)
    : m_to(std::move(to)),
      m_subject(std::move(subject)),
      m_body(std::move(body)),
      m_state(std::make_shared<MailState>())
{}

Mail::~Mail() = default;

HRESULT Mail::QueryInterface(REFIID iid, void** out) { return plat::com::QueryOneInterface<IMailItem>(this, iid, out); }

HRESULT Mail::GetAttachments(IAttachments** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (const HRESULT result = m_state->failures.Take(MailCall::GetAttachments); FAILED(result))
        return result;
    ComPtr<IAttachments> attachments = plat::com::MakeObject<Attachments, IAttachments>(ComPtr<Mail>(this), m_state);
    if (!attachments)
        return E_OUTOFMEMORY;
    *out = attachments.Detach();
    return S_OK;
}

// Position 0 makes InsertCopy append. Unlike Add, this takes both names as given, even empty ones,
// and derives neither from the path.
HRESULT Mail::AttachFile(std::u16string_view sourcePath, std::u16string_view fileName, std::u16string_view displayName)
try {
    ComPtr<StoredAttachment> added;
    return InsertCopy(m_state, sourcePath, std::u16string(fileName), std::u16string(displayName), 0, added);
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

std::vector<AttachmentSnapshot> Mail::Snapshot(bool withBytes) const
{
    std::vector<AttachmentSnapshot> snapshot;
    // Counted from the list's order, so the first entry gets 1, the same number Item takes.
    int32_t position = 0;
    for (const ComPtr<StoredAttachment>& attachment : m_state->attachments) {
        AttachmentSnapshot entry{.fileName = attachment->FileName(),
                                 .displayName = attachment->DisplayName(),
                                 .position = ++position,
                                 .storedPath = attachment->StoredPath(),
                                 .bytes = {}};
        if (withBytes)
            plat::ReadWholeFile(plat::FromFsBytes(entry.storedPath), std::numeric_limits<size_t>::max(), entry.bytes);
        snapshot.push_back(std::move(entry));
    }
    return snapshot;
}

std::string Mail::StoreFolder() const { return m_state->store->Folder(); }

ComPtr<IUnknown> NewNonMailItem() { return plat::com::MakeObject<plat::com::PlainObject, IUnknown>(); }

}  // namespace mailclient
