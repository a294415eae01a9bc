/*
 * Keeps a chain of open scopes for each thread and stores a failure text in the innermost one.
 * Opening a scope links it to the one before and closing restores that link, so scopes must close
 * in reverse order on the thread that opened them. Byte texts and write failures all pass through
 * the UTF-16 overload, where the first non-empty text wins.
 */
#include "engine/foundation/failure_reason.h"

#include "platform/free_space.h"
#include "platform/fs.h"
#include "platform/utf.h"

namespace {

thread_local FailureReasonScope* t_innermost = nullptr;

}  // namespace

FailureReasonScope::FailureReasonScope() noexcept : m_outer(t_innermost) { t_innermost = this; }

FailureReasonScope::~FailureReasonScope() { t_innermost = m_outer; }

std::u16string FailureReasonScope::Take() noexcept
{
    std::u16string taken;
    // The swap allocates nothing and leaves the scope empty, so it can accept a new first reason.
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

void NoteWriteFailure(std::u16string_view folder, plat::FsError error) noexcept
{
    // A name taken, or a file that changed, has a code of its own.
    if (error == plat::FsError::Ok || error == plat::FsError::Exists || error == plat::FsError::Changed)
        return;
    try {
        const std::u16string where = u"the result cannot be written in " + std::u16string(folder) + u": ";
        // Counts only when the query succeeds; this starting 0 alone must not read as a full disk.
        uint64_t room = 0;
        // Tested first and whatever the error, so a refused write on such a file system is noted
        // as read-only, not as denied permission. An error that fits no test leaves no note.
        if (plat::IsOnReadOnlyFileSystem(folder))
            NoteFailureReason(where + u"its file system is read-only");
        else if (error == plat::FsError::AccessDenied)
            NoteFailureReason(where + u"permission to write there is denied");
        else if (plat::FreeSpaceOf(folder, room) == plat::FsError::Ok && room == 0)
            NoteFailureReason(where + u"no room is left there");
        else if (error == plat::FsError::NotFound && plat::IsGone(folder))
            NoteFailureReason(where + u"the folder does not exist");
    } catch (...) {
    }
}
