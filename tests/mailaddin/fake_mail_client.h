// A small mail client for the add-in's tests: an application with its event connection, mail
// items and attachments held in memory, each call able to fail on request.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/object_base.h"
#include "platform/mailclient/mail_interfaces.h"
#include "platform/utf.h"
#include "trimora/com_ptr.h"

namespace mailtest {

// The calls of the client that a test can make fail.
enum class HostCall { Item, Size, FileName, DisplayName, Position, SaveAsFile, Remove, Add };

// Which calls fail, and how often (-1: every time), shared by a mail's objects.
struct FailurePlan {
    // A default entry fails without end with E_FAIL; a positive times makes the call recover after
    // that many failures.
    struct Failure {
        HRESULT result = E_FAIL;
        int times = -1;
    };
    // Mutable because Check is const and yet counts down, and the fakes hold the plan by const
    // reference.
    mutable std::map<HostCall, Failure> failing;
    // Answers the planned failure and uses up one of its times. With times = 2 the first two calls
    // fail and the third finds 0 and gets S_OK; -1 is never counted down. The count belongs to the
    // call's kind, not to one object, so attachments of a mail draw on the same number.
    HRESULT Check(HostCall call) const
    {
        const auto found = failing.find(call);
        if (found == failing.end() || found->second.times == 0)
            return S_OK;
        if (found->second.times > 0)
            --found->second.times;
        return found->second.result;
    }
};

// The base of the fakes: reference counting and a QueryInterface for one interface.
template <class I>
class FakeObject : public I, protected plat::com::ObjectBase {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == IidOf<I>()))
            return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        // The pointer handed out carries a reference of its own, which the caller must release.
        AddRefObject();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
};

class FakeAttachment final : public FakeObject<IAttachment> {
public:
    // The plan is kept by reference, not copied: a failure planned later takes effect on existing
    // attachments, and the plan must outlive them.
    FakeAttachment(std::string bytes, std::u16string fileName, std::u16string displayName, int32_t position,
                   const FailurePlan& failures)
        : bytes(std::move(bytes)),
          fileName(std::move(fileName)),
          displayName(std::move(displayName)),
          position(position),
          m_failures(failures)
    {}

    HRESULT GetSize(int32_t* size) override
    {
        *size = static_cast<int32_t>(bytes.size());
        // The value is written before the plan is asked, so a failing getter still leaves a real
        // value behind; callers have to go by the result. The other getters work the same way.
        return Fail(HostCall::Size);
    }
    HRESULT GetFileName(std::u16string* name) override
    {
        *name = fileName;
        return Fail(HostCall::FileName);
    }
    HRESULT GetDisplayName(std::u16string* name) override
    {
        *name = displayName;
        return Fail(HostCall::DisplayName);
    }
    HRESULT GetPosition(int32_t* value) override
    {
        *value = position;
        return Fail(HostCall::Position);
    }
    HRESULT SaveAsFile(const char16_t* path) override
    {
        // Check runs before failOnSave is looked at, so an attachment with failOnSave false still
        // uses up one planned time. With times = 1, saving such an attachment first succeeds and
        // leaves no failure for the next one.
        if (const HRESULT result = m_failures.Check(HostCall::SaveAsFile); FAILED(result) && failOnSave)
            return result;
        std::string target;
        if (!plat::ToFsBytes(path, target))
            return E_INVALIDARG;
        // Binary keeps the bytes exactly as they are, and trunc replaces an existing file of that
        // name.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return out.good() ? S_OK : E_FAIL;
    }

    std::string bytes;
    std::u16string fileName;
    std::u16string displayName;
    int32_t position;
    bool failOnSave = true;  // with a planned SaveAsFile failure: whether this one fails

private:
    HRESULT Fail(HostCall call) const { return m_failures.Check(call); }
    const FailurePlan& m_failures;
};

class FakeAttachments final : public FakeObject<IAttachments> {
public:
    // Passes the mail's plan on to the attachments it makes, so the whole mail fails by one plan.
    explicit FakeAttachments(const FailurePlan& failures) : m_failures(failures) {}

    HRESULT GetCount(int32_t* count) override
    {
        *count = static_cast<int32_t>(list.size());
        // The count has no entry in HostCall and cannot be made to fail.
        return S_OK;
    }
    HRESULT Item(int32_t index, IAttachment** out) override
    {
        *out = nullptr;
        // The plan comes before the range check, so a planned failure is answered, and used up,
        // even for a bad index.
        if (const HRESULT result = m_failures.Check(HostCall::Item); FAILED(result))
            return result;
        // Indexes start at 1, as in the client's collections: with three attachments 1 to 3 are
        // valid, while 0 and 4 give DISP_E_BADINDEX.
        if (index < 1 || index > static_cast<int32_t>(list.size()))
            return DISP_E_BADINDEX;
        return HandOut<IAttachment>(list[static_cast<size_t>(index - 1)].Get(), out);
    }
    HRESULT Remove(int32_t index) override
    {
        if (const HRESULT result = m_failures.Check(HostCall::Remove); FAILED(result))
            return result;
        if (index < 1 || index > static_cast<int32_t>(list.size()))
            return DISP_E_BADINDEX;
        // Later attachments move down by one: after Remove(1) the former second is Item(1). Code
        // that removes several must allow for this, for instance by going from the last to the
        // first. The stored position values are not renumbered.
        list.erase(list.begin() + (index - 1));
        return S_OK;
    }
    HRESULT Add(const char16_t* source, int32_t type, int32_t position, const char16_t* displayName,
                IAttachment** out) override
    {
        if (out)
            *out = nullptr;
        if (const HRESULT result = m_failures.Check(HostCall::Add); FAILED(result))
            return result;
        std::string path;
        // Only attaching by value is supported, and the path is converted only once the type has
        // passed.
        if (type != AttachByValue || !plat::ToFsBytes(source, path))
            return E_INVALIDARG;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return E_FAIL;
        // The content is read into memory here, so the source file may be deleted once Add has
        // returned. The extra parentheses keep the line from being parsed as a function
        // declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::u16string name(source);
        const size_t slash = name.rfind(u'/');
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole source becomes
        // the file name.
        const ComPtr<FakeAttachment> added = Make(std::move(bytes), name.substr(slash + 1), displayName, position);
        // Turns the position, counted from 1, into an insertion place held within the list. With
        // three attachments, position 2 gives 1, before the second; position 9 gives min(3, 8) =
        // 3, the end; 0 or less also appends. The attachment keeps the position as it was passed.
        const size_t at = position >= 1 ? std::min(list.size(), static_cast<size_t>(position - 1)) : list.size();
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), added);
        // A caller that does not want the new attachment may pass a null out; the list holds it
        // either way.
        return out ? HandOut<IAttachment>(added.Get(), out) : S_OK;
    }

    ComPtr<FakeAttachment> Make(std::string bytes, std::u16string fileName, std::u16string displayName,
                                int32_t position)
    {
        return plat::com::MakeObject<FakeAttachment>(std::move(bytes), std::move(fileName), std::move(displayName),
                                                     position, m_failures);
    }

    // Open to tests, which can inspect or change the attachments without going through the calls
    // that may fail.
    std::vector<ComPtr<FakeAttachment>> list;

private:
    const FailurePlan& m_failures;
};

// A mail a test keeps as a local: the test's own reference is never released, so the
// client's calls never delete it.
class FakeMail final : public FakeObject<IMailItem> {
public:
    // Hands the collection a reference to failures, so that member has to stay declared before
    // attachments. Objects handed out keep using the plan and must not be called after the mail is
    // gone.
    FakeMail() : attachments(plat::com::MakeObject<FakeAttachments>(failures)) { AddRefObject(); }

    HRESULT GetAttachments(IAttachments** out) override { return HandOut<IAttachments>(attachments.Get(), out); }

    // Attaches bytes under a name (shown under displayName, or the name when empty).
    FakeAttachment& Attach(std::u16string fileName, std::string bytes, std::u16string displayName = {})
    {
        // Has to come before the moves below, which leave fileName without a usable value.
        if (displayName.empty())
            displayName = fileName;
        // Counted from 1: the first attachment gets 1, the next 2.
        const int32_t position = static_cast<int32_t>(attachments->list.size()) + 1;
        attachments->list.push_back(
            attachments->Make(std::move(bytes), std::move(fileName), std::move(displayName), position));
        // The reference is to the object, not to the list's element, so it stays good when the
        // list grows, as long as something still holds the attachment.
        return *attachments->list.back().Get();
    }

    FailurePlan failures;
    ComPtr<FakeAttachments> attachments;
};

class FakeApplication final : public FakeObject<IMailApplication> {
public:
    HRESULT Advise(IApplicationEvents* sink, uint32_t* cookie) override
    {
        ++advises;
        if (FAILED(adviseResult))
            return adviseResult;
        // Counts up before use, so the first cookie is 1, 0 is never given out, and a cookie is
        // not used again after an Unadvise.
        sinks[++m_lastCookie] = ComPtr<IApplicationEvents>(sink);
        *cookie = m_lastCookie;
        return S_OK;
    }
    HRESULT Unadvise(uint32_t cookie) override
    {
        unadvised.push_back(cookie);
        // Erasing also drops the reference held on the sink. An unknown cookie, or one given back
        // twice, erases nothing and gets CONNECT_E_NOCONNECTION.
        return sinks.erase(cookie) == 1 ? S_OK : CONNECT_E_NOCONNECTION;
    }
    void* ActiveWindow() override { return window; }

    // Sends the event to every advised sink; the first failure is answered.
    HRESULT Raise(DISPID event, const EventArguments& arguments)
    {
        HRESULT answer = S_OK;
        // Walks a copy of the map, in cookie order: a sink may advise or unadvise while it is
        // being called without upsetting the loop, and the copy keeps each sink alive until the
        // loop ends. A sink removed meanwhile still gets this event.
        for (const auto& [cookie, sink] : std::map(sinks)) {
            const HRESULT result = sink->Invoke(event, arguments);
            // Keeps the first failure only and goes on: if the second of three sinks fails, the
            // third is still called.
            if (FAILED(result) && SUCCEEDED(answer))
                answer = result;
        }
        return answer;
    }
    // The references held on this object now.
    ULONG References()
    {
        AddRef();
        return Release();
    }

    HRESULT adviseResult = S_OK;
    int advises = 0;
    std::vector<uint32_t> unadvised;
    std::map<uint32_t, ComPtr<IApplicationEvents>> sinks;
    // A made-up value for ActiveWindow to hand back; no window stands behind it, so it must not be
    // dereferenced.
    void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A0));

private:
    uint32_t m_lastCookie = 0;
};

}  // namespace mailtest
