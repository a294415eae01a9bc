// The mail add-in page: whether the mail client uses the add-in, and the quality of the mail
// settings, chosen from the four presets (or kept as a custom value the presets do not hold).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/settings_sheet/page_model.h"

namespace trimora_app {

class OutlookAddinSettingsPage final : public PageModel {
public:
    struct Controls {
        bool useAddin = false;
        std::vector<std::string> qualities{};  // the four presets, then "カスタム (%d)" when needed
        size_t quality = 0;
    };

    // addinSwitch: whether the add-in is on when the sheet opens.
    OutlookAddinSettingsPage(SheetSlots& slots, bool addinSwitch) noexcept : PageModel(slots), m_switch(addinSwitch) {}
    SheetPage Page() const noexcept override { return SheetPage::Addin; }
    const Controls& Shown() const noexcept { return m_controls; }
    // The switch the opener reads after OK: the check box as last applied.
    bool AddinSwitch() const noexcept { return m_switch; }

    // User edits.
    void ClickUseAddin(bool checked) noexcept;
    void ChooseQuality(size_t index) noexcept;  // ignored outside the list

private:
    void OnActivate() override;
    void OnApply() override;

    bool m_switch;
    Controls m_controls;
};

}  // namespace trimora_app
