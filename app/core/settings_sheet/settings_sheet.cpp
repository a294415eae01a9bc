/*
 * Ties the three pages of a use to the slots they edit and commits them on OK. Construction
 * follows member order: the pages are built from m_use, not from the moved-from argument, and the
 * rounds take pointers to those pages.
 */
#include "app/core/settings_sheet/settings_sheet.h"

#include <utility>

namespace trimora_app {

namespace {

std::unique_ptr<PageModel> MakePage(SheetPage page, SheetUse& use)
{
    switch (page) {
    case SheetPage::FileNames: return std::make_unique<FileNameSimpleSettingsPage>(use.Slots());
    case SheetPage::TargetTypes: return std::make_unique<TargetTypeSettingsPage>(use.Slots());
    case SheetPage::Images: return std::make_unique<ImageSettingsPage>(use.Slots());
    case SheetPage::Addin: return std::make_unique<OutlookAddinSettingsPage>(use.Slots(), use.AddinSwitch());
    }
    return nullptr;
}

std::array<PageModel*, SettingsSheet::kPageCount> Pointers(
    const std::array<std::unique_ptr<PageModel>, SettingsSheet::kPageCount>& pages) noexcept
{
    // Written out for three pages; with a larger kPageCount the further pointers would be null.
    return {pages[0].get(), pages[1].get(), pages[2].get()};
}

}  // namespace

SettingsSheet::SettingsSheet(SheetUse use)
    : m_use(std::move(use)),
      m_pages{MakePage(m_use.Pages()[0], m_use), MakePage(m_use.Pages()[1], m_use), MakePage(m_use.Pages()[2], m_use)},
      m_rounds(Pointers(m_pages))
{
    m_rounds.Begin();
}

bool SettingsSheet::Ok(HRESULT* result)
{
    if (!m_rounds.Ok())
        return false;
    // Must precede Commit, which registers the switch for the mail sheet.
    if (const OutlookAddinSettingsPage* addin = Addin())
        m_use.SetAddinSwitch(addin->AddinSwitch());
    const HRESULT committed = m_use.Commit();
    if (result)
        *result = committed;
    // True even when committing failed; only *result tells.
    return true;
}

}  // namespace trimora_app
