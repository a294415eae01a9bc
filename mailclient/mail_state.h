// What a mail and its attachment objects share: the attachments in their order, the store of
// their files and the failures injected into the object model's calls.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "mailclient/attachment_store.h"
#include "mailclient/mail.h"

namespace plat::mail {

class StoredAttachment;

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

struct MailState {
    std::vector<ComPtr<StoredAttachment>> attachments;
    // Shared with the attachment objects, which may outlive the mail.
    std::shared_ptr<AttachmentStore> store = std::make_shared<AttachmentStore>();
    FailureInjection failures;
};

}  // namespace plat::mail
