/*
 * Switches between borrowed settings pages by index, validating and applying the one being left
 * before the next loads; Begin has to run first, because a page that was never activated is not
 * applied.
 */
#include "app/core/settings_sheet/apply_rounds.h"

namespace trimora_app {

void ApplyRounds::Begin()
{
    m_current = 0;
    if (!m_pages.empty())
        m_pages.front()->Activate();
}

bool ApplyRounds::Select(size_t index)
{
    // An index past the end also returns true, which covers a sheet without pages and keeps false
    // for invalid entries alone.
    if (index >= m_pages.size() || index == m_current)
        return true;
    PageModel& leaving = *m_pages[m_current];
    if (!leaving.IsValid())
        return false;
    if (leaving.WasShown())
        leaving.Apply();
    m_current = index;
    m_pages[index]->Activate();
    return true;
}

bool ApplyRounds::Ok()
{
    if (m_pages.empty())
        return true;
    PageModel& current = *m_pages[m_current];
    if (!current.IsValid())
        return false;
    if (current.WasShown())
        current.Apply();
    for (PageModel* page : m_pages)
        if (page->WasShown())
            page->Apply();
    return true;
}

}  // namespace trimora_app
