// The settings sheet as a dialog: a tab for each page of the sheet, OK and Cancel. Leaving a tab
// and OK go through the sheet's apply rounds; when the page cannot be left the sheet stays where
// it is and tells why.
#pragma once

#include <wx/bookctrl.h>
#include <wx/propdlg.h>

#include <array>
#include <string>

#include "app/core/settings_sheet/settings_sheet.h"
#include "app/core/settings_sheet/sheet_use.h"
#include "app/wx/sheet_pages.h"

namespace trimora_app {

class SettingsSheetDialog final : public wxPropertySheetDialog {
public:
    SettingsSheetDialog(wxWindow* parent, SheetUse use);
    // The pages go first: their controls still send events while they are destroyed, and those
    // reach page models that live in the sheet.
    ~SettingsSheetDialog() override { DestroyChildren(); }

    SettingsSheet& Sheet() noexcept { return m_sheet; }
    SheetPagePanel& PagePanel(size_t index) const noexcept { return *m_panels[index]; }

private:
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnOk(wxCommandEvent& event);
    // Tells why the current page cannot be left, once the event that asked is over.
    void Refuse();

    SettingsSheet m_sheet;
    std::array<SheetPagePanel*, SettingsSheet::kPageCount> m_panels{};
};

// Runs the sheet of use; true when it closed with OK and handed its results back. notice (when
// given) receives what handing back has to tell the user.
bool ShowSettingsSheet(wxWindow* parent, SheetUse use, std::string* notice = nullptr);

}  // namespace trimora_app
