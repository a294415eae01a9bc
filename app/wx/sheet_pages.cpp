/*
 * Ties the controls of each settings page to its page model. A panel's constructor builds the
 * controls from a layout and registers callbacks; a user event passes through Edited, which runs
 * the callback on the model and then Render, which writes the model's whole state back into the
 * controls. Events set off by that writing are dropped through the flag Render raises. The
 * callbacks and panels hold references to the model, so it must outlive its panel.
 * CreateSheetPagePanel picks the panel from the model's dynamic type.
 */
#include "app/wx/sheet_pages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/core/settings_sheet/pages/addin_page.h"
#include "app/core/settings_sheet/pages/conversion_page.h"
#include "app/core/settings_sheet/pages/file_name_page.h"
#include "app/core/settings_sheet/pages/image_page.h"
#include "app/wx/page_controls.h"
#include "app/wx/wx_text.h"
#include "wxsupport/list_images.h"

namespace trimora_app {

using namespace page_ids;

namespace {

// An empty text and one that EnginePathOf cannot convert both become an empty string, so the model
// sees no difference between them.
std::u16string EngineTextOf(const wxString& text) { return EnginePathOf(text).value_or(std::u16string()); }
// The bytes are copied before the temporary UTF-8 buffer dies at the end of the expression.
std::string Utf8Of(const wxString& text) { return std::string(text.utf8_str().data()); }

// Only a text that differs: the user's caret stays where it is.
void ShowText(wxTextCtrl& edit, const wxString& text)
{
    // ChangeValue, unlike SetValue, sends no text event.
    if (edit.GetValue() != text)
        edit.ChangeValue(text);
}

// The entries are replaced only when they differ, but the selection is set on every call, because
// Set discards it. selected is an index into items.
void ShowChoices(wxChoice& choice, const std::vector<std::string>& items, size_t selected)
{
    wxArrayString texts;
    for (const std::string& item : items)
        texts.Add(WxText(item));
    if (choice.GetStrings() != texts)
        choice.Set(texts);
    choice.SetSelection(static_cast<int>(selected));
}

class FileNamePanel final : public SheetPagePanel {
public:
    FileNamePanel(wxWindow* parent, FileNameSimpleSettingsPage& model)
        : SheetPagePanel(parent, LayoutOf(SheetPage::FileNames)), m_model(model)
    {
        // Capturing page by reference binds to the model itself, not to this local name, so the
        // callbacks stay valid after the constructor returns.
        FileNameSimpleSettingsPage& page = m_model;
        OnCheck(kReplaceOriginal, [&page](bool on) { page.ClickReplaceOriginal(on); });
        OnCheck(kAllowOverwrite, [&page](bool on) { page.ClickAllowOverwrite(on); });
        OnCheck(kUsePrefix, [&page](bool on) { page.ClickUsePrefix(on); });
        OnCheck(kUseSuffix, [&page](bool on) { page.ClickUseSuffix(on); });
        OnCheck(kDeleteOriginal, [&page](bool on) { page.ClickDeleteOriginal(on); });
        OnCheck(kRecycleOriginal, [&page](bool on) { page.ClickRecycleOriginal(on); });
        OnText(kPrefix, [&page](const wxString& text) { page.TypePrefix(EngineTextOf(text)); });
        OnText(kSuffix, [&page](const wxString& text) { page.TypeSuffix(EngineTextOf(text)); });
        // The folder pickers need OnFolder, since their text can change by typing as well as
        // through a dialog.
        OnFolder(kOriginalFolder, [&page](const wxString& text) { page.TypeOriginalFolder(EngineTextOf(text)); });
        OnFolder(kOutputFolder, [&page](const wxString& text) { page.TypeOutputFolder(EngineTextOf(text)); });
    }

private:
    // Every control is written, not just the one edited, because a click may change other fields
    // of the model's state.
    void OnRender() override
    {
        const FileNameSimpleSettingsPage::Controls& shown = m_model.Shown();
        Control<wxCheckBox>(kReplaceOriginal).SetValue(shown.replaceOriginal);
        Control<wxCheckBox>(kAllowOverwrite).SetValue(shown.allowOverwrite);
        Control<wxCheckBox>(kUsePrefix).SetValue(shown.usePrefix);
        ShowText(Control<wxTextCtrl>(kPrefix), WxText(shown.prefix));
        Control<wxCheckBox>(kUseSuffix).SetValue(shown.useSuffix);
        ShowText(Control<wxTextCtrl>(kSuffix), WxText(shown.suffix));
        // Written to the picker's inner text control, so that ShowText can compare first and leave
        // the caret alone.
        ShowText(*Control<wxDirPickerCtrl>(kOriginalFolder).GetTextCtrl(), WxText(shown.originalFolder));
        Control<wxCheckBox>(kDeleteOriginal).SetValue(shown.deleteOriginal);
        Control<wxCheckBox>(kRecycleOriginal).SetValue(shown.recycleOriginal);
        ShowText(*Control<wxDirPickerCtrl>(kOutputFolder).GetTextCtrl(), WxText(shown.outputFolder));
    }

    FileNameSimpleSettingsPage& m_model;
};

// A row's index in the list is its index in the model's rows; the check events and OnRender both
// rely on this, so the list must not be sorted or filtered on its own.
class TargetTypePanel final : public SheetPagePanel {
public:
    TargetTypePanel(wxWindow* parent, TargetTypeSettingsPage& model)
        : SheetPagePanel(parent, LayoutOf(SheetPage::TargetTypes)), m_model(model)
    {
        wxListCtrl& list = Control<wxListCtrl>(kConversionList);
        // AssignImageList makes the control the owner of the images, hence the release.
        list.AssignImageList(wxsupport::CreateListImages().release(), wxIMAGE_LIST_SMALL);
        list.AppendColumn(WxText(TargetTypeSettingsPage::TargetColumnTitle()), wxLIST_FORMAT_LEFT,
                          TargetTypeSettingsPage::kColumnWidth);
        list.AppendColumn(WxText(TargetTypeSettingsPage::NewColumnTitle()), wxLIST_FORMAT_LEFT,
                          TargetTypeSettingsPage::kColumnWidth);
        list.EnableCheckBoxes();
        // Ticking and unticking are separate event types; checked is captured by value because the
        // loop variable is gone when an event arrives.
        for (const bool checked : {true, false}) {
            Bind(
                checked ? wxEVT_LIST_ITEM_CHECKED : wxEVT_LIST_ITEM_UNCHECKED,
                [this, checked](wxListEvent& event) {
                    Edited([&] { m_model.SetChecked(static_cast<size_t>(event.GetIndex()), checked); });
                },
                kConversionList);
        }
    }

private:
    void OnRender() override
    {
        wxListCtrl& list = Control<wxListCtrl>(kConversionList);
        const std::vector<TargetTypeSettingsPage::Row>& rows = m_model.Rows();
        // A count that differs ends the comparison before any text is read, so the loop never asks
        // the list for a row it lacks.
        bool same = static_cast<size_t>(list.GetItemCount()) == rows.size();
        for (size_t i = 0; same && i < rows.size(); ++i) {
            const long row = static_cast<long>(i);
            same = list.GetItemText(row, 0) == WxText(rows[i].targetText) &&
                   list.GetItemText(row, 1) == WxText(rows[i].newText);
        }
        // Refilling loses the selection and the scroll position, so a mere tick, which renders
        // again too, must not cause it.
        if (!same) {
            list.DeleteAllItems();
            for (size_t i = 0; i < rows.size(); ++i) {
                // An icon index of -1 gives the row no image.
                const long row =
                    list.InsertItem(static_cast<long>(i), WxText(rows[i].targetText), rows[i].icon.value_or(-1));
                list.SetItem(row, 1, WxText(rows[i].newText));
            }
        }
        // Runs after a refill too, since new rows start unticked. Any event CheckItem sets off
        // arrives while m_rendering is set and does not reach the model.
        for (size_t i = 0; i < rows.size(); ++i)
            if (list.IsItemChecked(static_cast<long>(i)) != rows[i].checked)
                list.CheckItem(static_cast<long>(i), rows[i].checked);
    }

    TargetTypeSettingsPage& m_model;
};

// Width and height go to the model as typed text, not as numbers, so a half-typed value is the
// model's to judge. The only panel here with a refusal text of its own.
class ImagePanel final : public SheetPagePanel {
public:
    ImagePanel(wxWindow* parent, ImageSettingsPage& model)
        : SheetPagePanel(parent, LayoutOf(SheetPage::Images)), m_model(model)
    {
        ImageSettingsPage& page = m_model;
        OnCheck(kResize, [&page](bool on) { page.ClickResize(on); });
        OnCheck(kKeepAspect, [&page](bool on) { page.ClickKeepAspect(on); });
        OnCheck(kEnterSize, [&page](bool on) { page.ClickEnterSize(on); });
        OnText(kWidth, [&page](const wxString& text) { page.TypeWidth(Utf8Of(text)); });
        OnText(kHeight, [&page](const wxString& text) { page.TypeHeight(Utf8Of(text)); });
        OnChoice(kSizePreset, [&page](size_t index) { page.ChoosePreset(index); });
    }

    std::string_view RefusalText() const override { return ImageSettingsPage::OutOfRangeMessage(); }

private:
    void OnRender() override
    {
        const ImageSettingsPage::Controls& shown = m_model.Shown();
        Control<wxCheckBox>(kResize).SetValue(shown.resize);
        Control<wxCheckBox>(kKeepAspect).SetValue(shown.keepAspect);
        // The presets are read from the model at each render, so a changed list shows without
        // further wiring.
        ShowChoices(Control<wxChoice>(kSizePreset), shown.presets, shown.preset);
        Control<wxCheckBox>(kEnterSize).SetValue(shown.enterSize);
        ShowText(Control<wxTextCtrl>(kWidth), WxText(shown.width));
        ShowText(Control<wxTextCtrl>(kHeight), WxText(shown.height));
    }

    ImageSettingsPage& m_model;
};

class AddinPanel final : public SheetPagePanel {
public:
    AddinPanel(wxWindow* parent, OutlookAddinSettingsPage& model)
        : SheetPagePanel(parent, LayoutOf(SheetPage::Addin)), m_model(model)
    {
        OutlookAddinSettingsPage& page = m_model;
        OnCheck(kUseAddin, [&page](bool on) { page.ClickUseAddin(on); });
        OnChoice(kAddinQuality, [&page](size_t index) { page.ChooseQuality(index); });
    }

private:
    void OnRender() override
    {
        const OutlookAddinSettingsPage::Controls& shown = m_model.Shown();
        Control<wxCheckBox>(kUseAddin).SetValue(shown.useAddin);
        ShowChoices(Control<wxChoice>(kAddinQuality), shown.qualities, shown.quality);
    }

    OutlookAddinSettingsPage& m_model;
};

}  // namespace

// The controls are built here because the derived constructors look them up by id, as OnFolder
// does. Nothing is rendered yet: OnRender cannot reach a derived class from this constructor, so
// the creator has to call Render later.
SheetPagePanel::SheetPagePanel(wxWindow* parent, const PageLayout& layout) : wxPanel(parent, layout.dialogId)
{
    BuildPageControls(*this, layout);
}

// Command events travel up from the control to its parents, so the handler sits on the panel and
// the id selects the control.
void SheetPagePanel::OnCheck(int32_t id, std::function<void(bool)> edit)
{
    Bind(
        wxEVT_CHECKBOX,
        [this, edit = std::move(edit)](wxCommandEvent& event) { Edited([&] { edit(event.IsChecked()); }); }, id);
}

void SheetPagePanel::OnText(int32_t id, std::function<void(const wxString&)> edit)
{
    Bind(
        wxEVT_TEXT, [this, edit = std::move(edit)](wxCommandEvent& event) { Edited([&] { edit(event.GetString()); }); },
        id);
}

void SheetPagePanel::OnFolder(int32_t id, std::function<void(const wxString&)> edit)
{
    // Typed into the picker's entry or chosen in its dialog.
    wxTextCtrl* text = Control<wxDirPickerCtrl>(id).GetTextCtrl();
    // Both events read the text control, so the model gets the same kind of value from either.
    // Skip lets the picker's own handling of the event go on. Each Bind below stores its own copy
    // of this handler.
    auto forward = [this, text, edit = std::move(edit)](wxEvent& event) {
        event.Skip();
        Edited([&] { edit(text->GetValue()); });
    };
    text->Bind(wxEVT_TEXT, forward);
    Bind(wxEVT_DIRPICKER_CHANGED, forward, id);
}

void SheetPagePanel::OnChoice(int32_t id, std::function<void(size_t)> edit)
{
    Bind(
        wxEVT_CHOICE,
        [this, edit = std::move(edit)](wxCommandEvent& event) {
            // A choice without a selection reports -1, which the cast to size_t would turn into a
            // huge index.
            if (event.GetSelection() >= 0)
                Edited([&] { edit(static_cast<size_t>(event.GetSelection())); });
        },
        id);
}

// Runs edit at once, so callers may capture their event by reference. The render follows even when
// the model did not take the edit, which puts the control back to the model's state.
void SheetPagePanel::Edited(const std::function<void()>& edit)
{
    // Without this, a control changed by OnRender would feed its event back into the model and
    // start another render inside the first.
    if (m_rendering)
        return;
    edit();
    Render();
}

void SheetPagePanel::Render()
{
    // A plain flag, not a count: OnRender must not call Render, as the inner call would clear the
    // flag while the outer one is still writing.
    m_rendering = true;
    OnRender();
    m_rendering = false;
}

// A model of another kind yields null, so a new page needs both a panel class and a branch here.
SheetPagePanel* CreateSheetPagePanel(wxWindow* parent, PageModel& model)
{
    if (auto* page = dynamic_cast<FileNameSimpleSettingsPage*>(&model))
        return new FileNamePanel(parent, *page);
    if (auto* page = dynamic_cast<TargetTypeSettingsPage*>(&model))
        return new TargetTypePanel(parent, *page);
    if (auto* page = dynamic_cast<ImageSettingsPage*>(&model))
        return new ImagePanel(parent, *page);
    if (auto* page = dynamic_cast<OutlookAddinSettingsPage*>(&model))
        return new AddinPanel(parent, *page);
    return nullptr;
}

}  // namespace trimora_app
