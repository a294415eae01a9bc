// Test hooks of the mail client: failures injected into the object model's calls and sizes an
// attachment reports, so that tests see how an add-in meets a client that refuses a call or
// misreports a size. Production code never sets them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/com/com_results.h"

namespace mailclient {

class Mail;

// The object-model calls a failure can be injected into.
enum class MailCall {
    GetAttachments,
    Count,
    Item,
    Remove,
    Add,
    SaveAsFile,
    Size,
    FileName,
    DisplayName,
    Position,
};
inline constexpr size_t kMailCallKinds = 10;
// InjectFailureForTests's `times` for a failure of every call from there on.
inline constexpr int kEveryCall = -1;

// Makes the next `times` calls of that kind on the mail and its attachments after `skip` others
// (kEveryCall: all of them from there on) answer result instead of doing their work.
void InjectFailureForTests(Mail& mail, MailCall kind, HRESULT result, int skip = 0, int times = 1);

// The size the attachment at the 1-based index reports from now on; false without one there.
bool SetReportedSizeForTests(Mail& mail, int32_t index, int32_t size);

// One injected failure a kind: after `skip` more calls, `times` calls in a row answer `result`
// (kEveryCall: every call from then on).
class FailureInjection {
public:
    void Arm(MailCall kind, HRESULT result, int skip, int times) noexcept
    {
        m_slots[Index(kind)] = Slot{skip < 0 ? 0 : skip, times == kEveryCall ? kEveryCall : std::max(times, 1), result};
    }
    // S_OK to go on with the call, else the failure it answers.
    HRESULT Take(MailCall kind) noexcept
    {
        Slot& slot = m_slots[Index(kind)];
        if (slot.times == 0)
            return S_OK;
        if (slot.skip > 0) {
            --slot.skip;
            return S_OK;
        }
        if (slot.times > 0)
            --slot.times;
        return slot.result;
    }

private:
    struct Slot {
        int skip = 0;
        int times = 0;  // failing calls still to come; 0 unarmed, kEveryCall without end
        HRESULT result = S_OK;
    };
    static size_t Index(MailCall kind) noexcept { return static_cast<size_t>(kind); }

    std::array<Slot, kMailCallKinds> m_slots{};
};

}  // namespace mailclient
