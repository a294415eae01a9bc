/*
 * Puts the settings sheet's pages in a tabbed dialog and leaves it to m_sheet whether a page may
 * be left and whether OK is accepted. A refusal keeps the dialog open on the current page and
 * shows that page's text, if it has one. Pages are rendered when they are entered, not when they
 * are created.
 */
#include "app/wx/settings_sheet_dialog.h"

#include <wx/button.h>

#include <string>
#include <utility>

#include "app/core/strings.h"
#include "app/wx/wx_prompter.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

SettingsSheetDialog::SettingsSheetDialog(wxWindow* parent, SheetUse use) : m_sheet(std::move(use))
{
    Create(parent, wxID_ANY, WxText(m_sheet.Title()));
    wxBookCtrlBase& book = *GetBookCtrl();
    for (size_t i = 0; i < SettingsSheet::kPageCount; ++i) {
        PageModel& model = m_sheet.Page(i);
        m_panels[i] = CreateSheetPagePanel(&book, model);
        book.AddPage(m_panels[i], WxText(TextOf(LayoutOf(model.Page()).titleKey)), i == 0);
    }
    // Only the current page is rendered now; the others wait until OnPageChanging lets them in.
    m_panels[m_sheet.CurrentPage()]->Render();
    CreateButtons(wxOK | wxCANCEL);
    FindWindow(wxID_OK)->SetLabel(WxText(TextOf("button_ok")));
    FindWindow(wxID_CANCEL)->SetLabel(WxText(TextOf("button_cancel")));
    LayoutDialog();
    // Bound after the pages are in: adding them is no choice of the user's.
    book.Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &SettingsSheetDialog::OnPageChanging, this);
    Bind(wxEVT_BUTTON, &SettingsSheetDialog::OnOk, this, wxID_OK);
}

void SettingsSheetDialog::OnPageChanging(wxBookCtrlEvent& event)
{
    const int chosen = event.GetSelection();
    if (chosen < 0 || static_cast<size_t>(chosen) >= SettingsSheet::kPageCount)
        return;
    const auto index = static_cast<size_t>(chosen);
    // Choosing the page already current needs no check and no new rendering.
    if (index == m_sheet.CurrentPage())
        return;
    if (!m_sheet.SelectPage(index)) {
        event.Veto();
        // GTK may have switched already when the choice came from the program: back to the page.
        CallAfter([this] { GetBookCtrl()->ChangeSelection(m_sheet.CurrentPage()); });
        Refuse();
        return;
    }
    m_panels[index]->Render();
}

void SettingsSheetDialog::OnOk(wxCommandEvent&)
{
    if (!m_sheet.Ok()) {
        Refuse();
        return;
    }
    EndModal(wxID_OK);
}

void SettingsSheetDialog::Refuse()
{
    // Copied into a string of its own, since the message is shown later, after the event handler
    // has returned.
    const std::string text(m_panels[m_sheet.CurrentPage()]->RefusalText());
    if (text.empty())
        return;
    CallAfter([this, text] { WxPrompter(*this).Inform(text); });
}

bool ShowSettingsSheet(wxWindow* parent, SheetUse use, std::string* notice)
{
    SettingsSheetDialog dialog(parent, std::move(use));
    const bool ok = dialog.ShowModal() == wxID_OK;
    // Read after a cancel too, and before the dialog and its sheet are destroyed.
    if (notice)
        *notice = dialog.Sheet().Use().Notice();
    return ok;
}

}  // namespace trimora_app
