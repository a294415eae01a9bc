// The nest of archives the current thread is inside of: an archive item counts itself while
// its children run, on the thread that runs them, so that an archive found inside reads with
// one more level and a quine or a deep nest is refused at the limit; and every archive read in
// one nest (the outermost and all inside it) spends from one budget of the archive limits.
#pragma once

struct ArchiveBudget;

int CurrentArchiveNesting() noexcept;

// The budget the next archive read on this thread spends from: a fresh one when it lies inside
// no other archive (it starts a nest), else that of its nest.
ArchiveBudget& BudgetForNextArchive() noexcept;

class ArchiveNestingScope {
public:
    ArchiveNestingScope() noexcept;
    ArchiveNestingScope(const ArchiveNestingScope&) = delete;
    ArchiveNestingScope& operator=(const ArchiveNestingScope&) = delete;
    ~ArchiveNestingScope();
};
