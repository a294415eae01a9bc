// The base of the settings pages: whether the page was ever shown, whether the user changed
// something since it was loaded or applied, and the two steps the sheet drives: activation
// (load the controls from the working slots) and apply (park the results in the edited slots).
#pragma once

#include "app/core/settings_sheet/page_layouts.h"
#include "app/core/settings_sheet/sheet_slots.h"

namespace trimora_app {

class PageModel {
public:
    explicit PageModel(SheetSlots& slots) noexcept : m_slots(slots) {}
    virtual ~PageModel() = default;
    PageModel(const PageModel&) = delete;
    PageModel& operator=(const PageModel&) = delete;

    virtual SheetPage Page() const noexcept = 0;

    // The page becomes the current one: its controls show the working slots, and it is unchanged.
    void Activate()
    {
        m_shown = true;
        m_changed = false;
        OnActivate();
    }
    // Parks the page's results in the edited slots; the page is unchanged afterwards.
    void Apply()
    {
        OnApply();
        m_changed = false;
    }
    // Whether the page may be left: every entry is within its range.
    virtual bool IsValid() const { return true; }

    bool WasShown() const noexcept { return m_shown; }
    bool IsChanged() const noexcept { return m_changed; }

protected:
    virtual void OnActivate() = 0;
    virtual void OnApply() = 0;

    void MarkChanged() noexcept { m_changed = true; }
    SheetSlots& Slots() const noexcept { return m_slots; }

private:
    SheetSlots& m_slots;
    bool m_shown = false;
    bool m_changed = false;
};

}  // namespace trimora_app
