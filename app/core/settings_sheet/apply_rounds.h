// When the settings pages apply: the page being left applies before another is shown; OK applies
// the current page and then every page that was shown, in page order. A page never shown never
// applies. A page whose entries are out of range cannot be left, and OK then does nothing.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "app/core/settings_sheet/page_model.h"

namespace trimora_app {

class ApplyRounds {
public:
    explicit ApplyRounds(std::span<PageModel* const> pages) : m_pages(pages.begin(), pages.end()) {}

    // Shows the first page.
    void Begin();
    size_t Current() const noexcept { return m_current; }
    // The user chose page index. False, and the current page stays, when it cannot be left.
    bool Select(size_t index);
    // False when the current page cannot be left: the sheet stays open and nothing is applied.
    bool Ok();

private:
    std::vector<PageModel*> m_pages;
    size_t m_current = 0;
};

}  // namespace trimora_app
