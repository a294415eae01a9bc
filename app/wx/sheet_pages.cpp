#include "app/wx/sheet_pages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/core/addin_page.h"
#include "app/core/conversion_page.h"
#include "app/core/file_name_page.h"
#include "app/core/image_page.h"
#include "app/wx/list_images.h"
#include "app/wx/page_controls.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

using namespace page_ids;

namespace {

std::u16string EngineTextOf(const wxString& text) { return EnginePathOf(text).value_or(std::u16string()); }
std::string Utf8Of(const wxString& text) { return std::string(text.utf8_str().data()); }

// Only a text that differs: the user's caret stays where it is.
void ShowText(wxTextCtrl& edit, const wxString& text)
{
    if (edit.GetValue() != text)
        edit.ChangeValue(text);
}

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
        using Page = FileNameSimpleSettingsPage;
        using Click = void (*)(Page&, bool);
        using Type = void (*)(Page&, std::u16string_view);
        for (const auto& entry :
             {std::pair<int32_t, Click>{kReplaceOriginal,
                                        [](Page&page, bool value) { page.ClickReplaceOriginal(value); }},
              {kAllowOverwrite, [](Page&page, bool value) { page.ClickAllowOverwrite(value); }},
              {kUsePrefix, [](Page&page, bool value) { page.ClickUsePrefix(value); }},
              {kUseSuffix, [](Page&page, bool value) { page.ClickUseSuffix(value); }},
              {kDeleteOriginal, [](Page&page, bool value) { page.ClickDeleteOriginal(value); }},
              {kRecycleOriginal, [](Page&page, bool value) { page.ClickRecycleOriginal(value); }}}) {
            const int id = entry.first;
            auto click = entry.second;
            Bind(
                wxEVT_CHECKBOX,
                [this, click](wxCommandEvent& event) {
                    if (TakesEdits()) {
                        click(m_model, event.IsChecked());
                        Render();
                    }
                },
                id);
        }
        for (const auto& entry :
             {std::pair<int32_t, Type>{kPrefix, [](Page&page, std::u16string_view value) { page.TypePrefix(value); }},
              {kSuffix, [](Page&page, std::u16string_view value) { page.TypeSuffix(value); }}}) {
            const int id = entry.first;
            auto type = entry.second;
            Bind(
                wxEVT_TEXT,
                [this, type](wxCommandEvent& event) {
                    if (TakesEdits()) {
                        type(m_model, EngineTextOf(event.GetString()));
                        Render();
                    }
                },
                id);
        }
        for (const auto& entry :
             {std::pair<int32_t, Type>{kOriginalFolder,
                                       [](Page&page, std::u16string_view value) { page.TypeOriginalFolder(value); }},
              {kOutputFolder, [](Page&page, std::u16string_view value) { page.TypeOutputFolder(value); }}}) {
            const int id = entry.first;
            auto type = entry.second;
            wxTextCtrl* text = Control<wxDirPickerCtrl>(id).GetTextCtrl();
            auto forward = [this, type, text](wxEvent& event) {
                event.Skip();
                if (TakesEdits()) {
                    type(m_model, EngineTextOf(text->GetValue()));
                    Render();
                }
            };
            text->Bind(wxEVT_TEXT, forward);
            Bind(wxEVT_DIRPICKER_CHANGED, forward, id);
        }
    }

private:
    void OnRender() override
    {
        const FileNameSimpleSettingsPage::Controls& shown = m_model.Shown();
        Control<wxCheckBox>(kReplaceOriginal).SetValue(shown.replaceOriginal);
        Control<wxCheckBox>(kAllowOverwrite).SetValue(shown.allowOverwrite);
        Control<wxCheckBox>(kUsePrefix).SetValue(shown.usePrefix);
        ShowText(Control<wxTextCtrl>(kPrefix), WxText(shown.prefix));
        Control<wxCheckBox>(kUseSuffix).SetValue(shown.useSuffix);
        ShowText(Control<wxTextCtrl>(kSuffix), WxText(shown.suffix));
        ShowText(*Control<wxDirPickerCtrl>(kOriginalFolder).GetTextCtrl(), WxText(shown.originalFolder));
        Control<wxCheckBox>(kDeleteOriginal).SetValue(shown.deleteOriginal);
        Control<wxCheckBox>(kRecycleOriginal).SetValue(shown.recycleOriginal);
        ShowText(*Control<wxDirPickerCtrl>(kOutputFolder).GetTextCtrl(), WxText(shown.outputFolder));
    }

    FileNameSimpleSettingsPage& m_model;
};

class TargetTypePanel final : public SheetPagePanel {
public:
    TargetTypePanel(wxWindow* parent, TargetTypeSettingsPage& model)
        : SheetPagePanel(parent, LayoutOf(SheetPage::TargetTypes)), m_model(model)
    {
        wxListCtrl& list = Control<wxListCtrl>(kConversionList);
        list.AssignImageList(CreateListImages().release(), wxIMAGE_LIST_SMALL);
        list.AppendColumn(WxText(TargetTypeSettingsPage::TargetColumnTitle()), wxLIST_FORMAT_LEFT,
                          TargetTypeSettingsPage::kColumnWidth);
        list.AppendColumn(WxText(TargetTypeSettingsPage::NewColumnTitle()), wxLIST_FORMAT_LEFT,
                          TargetTypeSettingsPage::kColumnWidth);
        list.EnableCheckBoxes();
        for (const bool checked : {true, false}) {
            Bind(
                checked ? wxEVT_LIST_ITEM_CHECKED : wxEVT_LIST_ITEM_UNCHECKED,
                [this, checked](wxListEvent& event) {
                    if (TakesEdits()) {
                        m_model.SetChecked(static_cast<size_t>(event.GetIndex()), checked);
                        Render();
                    }
                },
                kConversionList);
        }
    }

private:
    void OnRender() override
    {
        wxListCtrl& list = Control<wxListCtrl>(kConversionList);
        const std::vector<TargetTypeSettingsPage::Row>& rows = m_model.Rows();
        bool same = static_cast<size_t>(list.GetItemCount()) == rows.size();
        for (size_t i = 0; same && i < rows.size(); ++i) {
            const long row = static_cast<long>(i);
            same = list.GetItemText(row, 0) == WxText(rows[i].targetText) &&
                   list.GetItemText(row, 1) == WxText(rows[i].newText);
        }
        if (!same) {
            list.DeleteAllItems();
            for (size_t i = 0; i < rows.size(); ++i) {
                const long row =
                    list.InsertItem(static_cast<long>(i), WxText(rows[i].targetText), rows[i].icon.value_or(-1));
                list.SetItem(row, 1, WxText(rows[i].newText));
            }
        }
        for (size_t i = 0; i < rows.size(); ++i)
            if (list.IsItemChecked(static_cast<long>(i)) != rows[i].checked)
                list.CheckItem(static_cast<long>(i), rows[i].checked);
    }

    TargetTypeSettingsPage& m_model;
};

class ImagePanel final : public SheetPagePanel {
public:
    ImagePanel(wxWindow* parent, ImageSettingsPage& model)
        : SheetPagePanel(parent, LayoutOf(SheetPage::Images)), m_model(model)
    {
        using Page = ImageSettingsPage;
        using Click = void (*)(Page&, bool);
        using Type = void (*)(Page&, std::string_view);
        for (const auto& entry :
             {std::pair<int32_t, Click>{kResize, [](Page&page, bool value) { page.ClickResize(value); }},
              {kKeepAspect, [](Page&page, bool value) { page.ClickKeepAspect(value); }},
              {kEnterSize, [](Page&page, bool value) { page.ClickEnterSize(value); }}}) {
            const int id = entry.first;
            auto click = entry.second;
            Bind(
                wxEVT_CHECKBOX,
                [this, click](wxCommandEvent& event) {
                    if (TakesEdits()) {
                        click(m_model, event.IsChecked());
                        Render();
                    }
                },
                id);
        }
        for (const auto& entry :
             {std::pair<int32_t, Type>{kWidth, [](Page&page, std::string_view value) { page.TypeWidth(value); }},
              {kHeight, [](Page&page, std::string_view value) { page.TypeHeight(value); }}}) {
            const int id = entry.first;
            auto type = entry.second;
            Bind(
                wxEVT_TEXT,
                [this, type](wxCommandEvent& event) {
                    if (TakesEdits()) {
                        type(m_model, Utf8Of(event.GetString()));
                        Render();
                    }
                },
                id);
        }
        Bind(
            wxEVT_CHOICE,
            [this](wxCommandEvent& event) {
                if (event.GetSelection() >= 0)
                    if (TakesEdits()) {
                        m_model.ChoosePreset(static_cast<size_t>(event.GetSelection()));
                        Render();
                    }
            },
            kSizePreset);
    }

    std::string_view RefusalText() const override { return ImageSettingsPage::OutOfRangeMessage(); }

private:
    void OnRender() override
    {
        const ImageSettingsPage::Controls& shown = m_model.Shown();
        Control<wxCheckBox>(kResize).SetValue(shown.resize);
        Control<wxCheckBox>(kKeepAspect).SetValue(shown.keepAspect);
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
        Bind(
            wxEVT_CHECKBOX,
            [this](wxCommandEvent& event) {
                if (TakesEdits()) {
                    m_model.ClickUseAddin(event.IsChecked());
                    Render();
                }
            },
            kUseAddin);
        Bind(
            wxEVT_CHOICE,
            [this](wxCommandEvent& event) {
                if (event.GetSelection() >= 0)
                    if (TakesEdits()) {
                        m_model.ChooseQuality(static_cast<size_t>(event.GetSelection()));
                        Render();
                    }
            },
            kAddinQuality);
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

SheetPagePanel::SheetPagePanel(wxWindow* parent, const PageLayout& layout) : wxPanel(parent, layout.dialogId)
{
    BuildPageControls(*this, layout);
}

void SheetPagePanel::Render()
{
    m_rendering = true;
    OnRender();
    m_rendering = false;
}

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
