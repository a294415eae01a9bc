#include "engine/slimming/archives/archive_nesting.h"

namespace {

thread_local int t_nesting = 0;

}  // namespace

int CurrentArchiveNesting() noexcept { return t_nesting; }

ArchiveNestingScope::ArchiveNestingScope() noexcept { ++t_nesting; }

ArchiveNestingScope::~ArchiveNestingScope() { --t_nesting; }
