#include "engine/foundation/failure_reason.h"

#include "platform/utf.h"

namespace {

thread_local FailureReasonScope* t_innermost = nullptr;

}  // namespace

FailureReasonScope::FailureReasonScope() noexcept : m_outer(t_innermost) { t_innermost = this; }

FailureReasonScope::~FailureReasonScope() { t_innermost = m_outer; }

std::u16string FailureReasonScope::Take() noexcept
{
    std::u16string taken;
    taken.swap(m_reason);
    return taken;
}

void NoteFailureReason(std::u16string_view reason) noexcept
{
    FailureReasonScope* scope = t_innermost;
    if (!scope || !scope->m_reason.empty() || reason.empty())
        return;
    try {
        scope->m_reason.assign(reason);
    } catch (...) {
        // Out of memory: the failure keeps its code's own reason.
    }
}

void NoteFailureReason(std::string_view reason) noexcept
{
    try {
        NoteFailureReason(plat::FromFsBytes(reason));
    } catch (...) {
    }
}
