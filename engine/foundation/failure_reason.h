// Why a piece of work failed, in words a person reads. The item that runs the work opens a
// scope on its thread; whatever fails below it notes its reason there, and the item takes the
// first one noted (the deepest cause, which fails first) when it ends. Without a scope a note
// goes nowhere. Scopes nest: a container's child has its own, the container's stays apart.
#pragma once

#include <string>
#include <string_view>

#include "platform/fs.h"

class FailureReasonScope {
public:
    FailureReasonScope() noexcept;
    FailureReasonScope(const FailureReasonScope&) = delete;
    FailureReasonScope& operator=(const FailureReasonScope&) = delete;
    ~FailureReasonScope();

    // The first reason noted since the scope opened (or since the last Take); empty when none.
    std::u16string Take() noexcept;

private:
    std::u16string m_reason;
    FailureReasonScope* m_outer;

    friend void NoteFailureReason(std::u16string_view reason) noexcept;
};

// Keeps reason in the current thread's innermost scope unless it already holds one.
void NoteFailureReason(std::u16string_view reason) noexcept;
// The same for UTF-8 text (a name in it that is not UTF-8 keeps its bytes, as file names do).
void NoteFailureReason(std::string_view reason) noexcept;

// Notes why a result could not be made or placed in folder, when error and the folder tell: a
// read-only file system, no permission, no room left, no such folder.
void NoteWriteFailure(std::u16string_view folder, plat::FsError error) noexcept;
