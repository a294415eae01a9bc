/*
 * Shows and stores the add-in switch and the quality held by the record of type 0, the carrier.
 * Activation reads the carrier from the working list and selects the matching preset, or an extra
 * custom entry. Applying a preset builds a new parameter list with that quality and a fresh
 * carrier, and requalifies the document list separately. The lists go to the edited slots, while
 * the switch stays in the page for its owner to read.
 */
#include "app/core/settings_sheet/pages/addin_page.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/core/app_context.h"
#include "app/core/display_text.h"
#include "app/core/strings.h"

namespace trimora_app {

namespace {

struct QualityPreset {
    std::string_view key;
    int32_t quality;
};
constexpr std::array<QualityPreset, 4> kQualityPresets{{
    {"quality_ultra_high", QualityUltraHigh},
    {"quality_high", QualityHigh},
    {"quality_standard", QualityStandard},
    {"quality_low", QualityLow},
}};

// The carrier's quality; a value a settings file made up (not a JPEG quality) counts as none.
int32_t CarrierQuality(ITrimoraParams* list) noexcept
{
    ITrimoraParam* carrier = list ? list->FindByType(0, false) : nullptr;
    const TrimoraParam* record = carrier ? carrier->GetRecord(0) : nullptr;
    if (!record || record->NewQuality > 100)
        return QualityHigh;
    return static_cast<int32_t>(record->NewQuality);
}

}  // namespace

void OutlookAddinSettingsPage::ClickUseAddin(bool checked) noexcept
{
    m_controls.useAddin = checked;
    MarkChanged();
}

void OutlookAddinSettingsPage::ChooseQuality(size_t index) noexcept
{
    if (index >= m_controls.qualities.size())
        return;
    m_controls.quality = index;
    MarkChanged();
}

void OutlookAddinSettingsPage::OnActivate()
{
    m_controls = Controls{.useAddin = m_switch};
    for (const QualityPreset& preset : kQualityPresets)
        m_controls.qualities.emplace_back(TextOf(preset.key));
    const int32_t quality = CarrierQuality(Slots().Working(SheetList::TrimoraParams));
    const auto preset = std::find_if(kQualityPresets.begin(), kQualityPresets.end(),
                                     [quality](const QualityPreset& p) { return p.quality == quality; });
    if (preset == kQualityPresets.end())
        m_controls.qualities.push_back(WithNumber(TextOf("quality_custom"), quality));
    // For a quality no preset has, the search stops at end(), so the difference is 4: exactly the
    // index of the custom entry pushed after the four presets.
    m_controls.quality = static_cast<size_t>(preset - kQualityPresets.begin());
}

void OutlookAddinSettingsPage::OnApply()
{
    // Taken before the early return below, so the switch is applied even when the custom quality
    // is kept.
    m_switch = m_controls.useAddin;
    if (m_controls.quality >= kQualityPresets.size())
        return;  // the custom entry keeps every list as it is
    const int32_t quality = kQualityPresets[m_controls.quality].quality;

    ITrimoraParams* working = Slots().Working(SheetList::TrimoraParams);
    ComPtr<ITrimoraParams> list;
    if (RequalifyParams(working, quality, list) <= 0 || !list) {
        // Without a usable requalified list, start from a new one and add the working entries, so
        // the carrier has a list to go into even when no working list exists.
        if (FAILED(CreateTrimoraParams(list.Put(), nullptr)) || !list)
            return;
        if (working)
            list->AddFrom(working, 0);
    }
    // Old carriers go first, so that the new one is the only record a search for type 0 can find.
    // A Remove that takes nothing out ends the loop, which would otherwise find the same record
    // forever.
    for (ITrimoraParam* old = list->FindByType(0, false); old && list->Remove(old, 0) > 0;
         old = list->FindByType(0, false)) {
    }
    TrimoraParam carrier{};
    carrier.cbSize = sizeof(TrimoraParam);
    carrier.ClassName = TrimoraParam_ClassName;
    carrier.NewQuality = static_cast<DWORD>(quality);
    list->AddNew(&carrier, nullptr);
    Slots().SetEdited(SheetList::TrimoraParams, list.Get());

    ComPtr<ITrimoraParams> documents;
    // The document list gets no carrier and is parked only when requalifying reports a positive
    // result.
    if (RequalifyParams(Slots().Working(SheetList::DocumentTrimoraParams), quality, documents) > 0 && documents)
        Slots().SetEdited(SheetList::DocumentTrimoraParams, documents.Get());
}

}  // namespace trimora_app
