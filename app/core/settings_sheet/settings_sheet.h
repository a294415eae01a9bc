// One modal run of the settings sheet: a use with its three pages and the apply rounds between
// them. Closing with OK runs the rounds and hands the results back; destroying the sheet without
// OK is Cancel and changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "app/core/settings_sheet/apply_rounds.h"
#include "app/core/settings_sheet/pages/addin_page.h"
#include "app/core/settings_sheet/pages/conversion_page.h"
#include "app/core/settings_sheet/pages/file_name_page.h"
#include "app/core/settings_sheet/pages/image_page.h"
#include "app/core/settings_sheet/sheet_use.h"

namespace trimora_app {

class SettingsSheet {
public:
    // Builds the pages and shows the first one.
    explicit SettingsSheet(SheetUse use);
    SettingsSheet(const SettingsSheet&) = delete;
    SettingsSheet& operator=(const SettingsSheet&) = delete;

    std::string_view Title() const noexcept { return m_use.Title(); }
    static constexpr size_t kPageCount = 3;
    // index below kPageCount, in the use's page order.
    PageModel& Page(size_t index) const noexcept { return *m_pages[index]; }
    // The pages of this use by kind; null when the use does not show that page.
    FileNameSimpleSettingsPage* FileNames() const noexcept { return Find<FileNameSimpleSettingsPage>(); }
    TargetTypeSettingsPage* TargetTypes() const noexcept { return Find<TargetTypeSettingsPage>(); }
    ImageSettingsPage* Images() const noexcept { return Find<ImageSettingsPage>(); }
    OutlookAddinSettingsPage* Addin() const noexcept { return Find<OutlookAddinSettingsPage>(); }

    size_t CurrentPage() const noexcept { return m_rounds.Current(); }
    // The user chose another tab; false when the current page cannot be left.
    bool SelectPage(size_t index) { return m_rounds.Select(index); }
    // False when the current page cannot be left (the sheet stays open). Otherwise every result
    // is handed back; *result (when given) receives what handing back answered.
    bool Ok(HRESULT* result = nullptr);

    const SheetUse& Use() const noexcept { return m_use; }

private:
    template <class P>
    P* Find() const noexcept
    {
        for (const auto& page : m_pages)
            if (auto* found = dynamic_cast<P*>(page.get()))
                return found;
        return nullptr;
    }

    SheetUse m_use;
    std::array<std::unique_ptr<PageModel>, kPageCount> m_pages;
    ApplyRounds m_rounds;
};

}  // namespace trimora_app
