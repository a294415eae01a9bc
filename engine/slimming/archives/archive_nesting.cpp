/*
 * Keeps a nesting depth and a budget for each thread: scope objects move the depth, and asking for
 * the budget at depth 0 renews it.
 */
#include "engine/slimming/archives/archive_nesting.h"

#include "engine/slimming/archives/zip/archive_limits.h"

namespace {

thread_local int t_nesting = 0;
thread_local ArchiveBudget t_budget;

}  // namespace

int CurrentArchiveNesting() noexcept { return t_nesting; }

ArchiveBudget& BudgetForNextArchive() noexcept
{
    if (t_nesting == 0)
        t_budget = ArchiveBudget{};
    // The reference is to the thread's single budget, so a later call at depth 0 also resets it
    // for whoever still holds it.
    return t_budget;
}

ArchiveNestingScope::ArchiveNestingScope() noexcept { ++t_nesting; }

ArchiveNestingScope::~ArchiveNestingScope() { --t_nesting; }
