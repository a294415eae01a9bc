/*
 * Scans the three lists, then the six pairs, and stops at the first slot with an edited value.
 */
#include "app/core/settings_sheet/sheet_slots.h"

#include <algorithm>

namespace trimora_app {

bool SheetSlots::HasEdits() const noexcept
{
    const auto edited = [](const auto& slot) { return static_cast<bool>(slot.edited); };
    return std::any_of(m_lists.begin(), m_lists.end(), edited) || std::any_of(m_pairs.begin(), m_pairs.end(), edited);
}

}  // namespace trimora_app
