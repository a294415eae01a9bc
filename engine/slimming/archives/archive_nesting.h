// How many archives the current thread is inside of: an archive item counts itself while its
// children run, on the thread that runs them, so that an archive found inside reads with one
// more level and a quine or a deep nest is refused at the limit.
#pragma once

int CurrentArchiveNesting() noexcept;

class ArchiveNestingScope {
public:
    ArchiveNestingScope() noexcept;
    ArchiveNestingScope(const ArchiveNestingScope&) = delete;
    ArchiveNestingScope& operator=(const ArchiveNestingScope&) = delete;
    ~ArchiveNestingScope();
};
