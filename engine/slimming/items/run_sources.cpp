/*
 * Keeps a per-thread chain of scopes, innermost first, that IsOtherRunSource walks outwards.
 */
#include "engine/slimming/items/run_sources.h"

#include <utility>

namespace {

thread_local const RunSourcesScope* t_innermost = nullptr;

}  // namespace

RunSourcesScope::RunSourcesScope(std::unordered_set<std::u16string> sources) noexcept
    : m_sources(std::move(sources)), m_outer(t_innermost)
{
    t_innermost = this;
}

// Scopes must end in reverse order on the thread that made them, or the chain would point to a
// dead scope.
RunSourcesScope::~RunSourcesScope() { t_innermost = m_outer; }

bool IsOtherRunSource(std::u16string_view path, std::u16string_view ownSource)
{
    if (path.empty() || path == ownSource)
        return false;
    // The set looks up whole strings, so one key serves every scope.
    const std::u16string key(path);
    for (const RunSourcesScope* scope = t_innermost; scope; scope = scope->m_outer)
        if (scope->m_sources.contains(key))
            return true;
    return false;
}
