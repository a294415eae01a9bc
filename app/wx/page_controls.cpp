/*
 * Creates a settings page's controls from a layout table and places them so that texts wider or
 * higher than the table allows do not overlap. BuildPageControls creates the windows in table
 * order, groups them into rows by height, then walks the rows from top to bottom, pushing controls
 * right or down where the space is taken. Positions start as dialog units and are converted to
 * pixels with the page's font, and the page's minimum size grows with the result.
 */
#include "app/wx/page_controls.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "app/core/settings_sheet/pages/image_page.h"
#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

constexpr int kGapUnits = 2;  // between controls pushed apart
constexpr int kDropDownHeightUnits = 14;  // the layout's height of a drop-down holds its list
constexpr int kLineUnits = 10;  // a label higher than this holds several lines

wxWindow* Create(wxPanel& page, const PageControl& control)
{
    // An empty key means a control without text and is not looked up.
    const wxString text = control.textKey.empty() ? wxString() : WxText(TextOf(control.textKey));
    switch (control.kind) {
    case ControlKind::Label: return new wxStaticText(&page, wxID_ANY, text);
    case ControlKind::CheckBox: return new wxCheckBox(&page, control.id, text);
    case ControlKind::Edit: return new wxTextCtrl(&page, control.id);
    case ControlKind::FolderEdit: {
        auto* picker = new wxDirPickerCtrl(&page, control.id, wxString(), WxText(TextOf("folder_browse_title")),
                                           wxDefaultPosition, wxDefaultSize, wxDIRP_USE_TEXTCTRL);
        // The toolkit's own label is English unless its catalogue is installed and loaded.
        picker->GetPickerCtrl()->SetLabel(WxText(TextOf("browse_button")));
        return picker;
    }
    case ControlKind::NumberEdit: {
        wxIntegerValidator<unsigned> digits;
        // The control keeps its own copy of the validator, so a local one will do. The unsigned
        // type rules out a minus sign.
        digits.SetRange(0, static_cast<unsigned>(ImageSettingsPage::kMaxSide));
        return new wxTextCtrl(&page, control.id, wxString(), wxDefaultPosition, wxDefaultSize, 0, digits);
    }
    case ControlKind::DropDownList: return new wxChoice(&page, control.id);
    case ControlKind::CheckList:
        return new wxListCtrl(&page, control.id, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    }
    // Reached only by a kind without a case above. BuildPageControls dereferences every window, so
    // a new kind needs its case here.
    return nullptr;
}

int HeightUnits(const PageControl& control)
{
    // A drop-down listed as 60 units high counts as 14, its closed height; otherwise it would draw
    // the controls below it into its row.
    return control.kind == ControlKind::DropDownList ? kDropDownHeightUnits : control.place.height;
}

// Texts and lists take the room they need; edits keep the layout's width.
bool GrowsToFit(ControlKind kind)
{
    // A CheckList is not among them: it gets exactly the size in the layout, and what does not fit
    // scrolls.
    return kind == ControlKind::Label || kind == ControlKind::CheckBox || kind == ControlKind::DropDownList ||
           kind == ControlKind::FolderEdit;
}

}  // namespace

void BuildPageControls(wxPanel& page, const PageLayout& layout)
{
    const std::span<const PageControl> controls = layout.controls;
    // Created in layout order, which is also the Tab key's order, and kept parallel to controls.
    // The sorting below moves only indices, so windows[i] still belongs to controls[i].
    std::vector<wxWindow*> windows;
    for (const PageControl& control : controls)
        windows.push_back(Create(page, control));
    auto px = [&page](int x, int y) { return page.ConvertDialogToPixels(wxSize(x, y)); };

    // Rows: controls whose heights overlap, top to bottom, each row left to right.
    std::vector<size_t> order(controls.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return controls[a].place.y < controls[b].place.y; });
    std::vector<std::vector<size_t>> rows;
    int rowBottom = 0;
    for (const size_t i : order) {
        const PageControl& control = controls[i];
        // With a row's bottom at 24, a control at y 20 joins it and one at y 24 starts the next.
        // Each joining control can push the bottom further down.
        if (rows.empty() || control.place.y >= rowBottom)
            rows.emplace_back();
        rows.back().push_back(i);
        rowBottom = std::max(rowBottom, control.place.y + HeightUnits(control));
    }

    const wxSize gap = px(kGapUnits, kGapUnits);
    int bottom = 0;
    int right = 0;
    for (std::vector<size_t>& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [&](size_t a, size_t b) { return controls[a].place.x < controls[b].place.x; });
        // The sort by x has lost the vertical order, so the row's top is searched for again.
        int topUnits = controls[row.front()].place.y;
        for (const size_t i : row)
            topUnits = std::min<int>(topUnits, controls[i].place.y);
        const int rowTop = px(0, topUnits).y;
        // A row moves down only if the one above grew into it: with rowTop 80, bottom 90 and a gap
        // of 4, it starts at 94. Bottom 0 marks the first row, which needs no gap.
        const int top = std::max(rowTop, bottom == 0 ? 0 : bottom + gap.y);
        int rowRight = 0;
        for (const size_t i : row) {
            const PageControl& control = controls[i];
            wxWindow& window = *windows[i];
            const wxSize units = px(control.place.width, HeightUnits(control));
            const wxSize best = window.GetBestSize();
            int width = GrowsToFit(control.kind) ? std::max(units.x, best.x) : units.x;
            int height = control.kind == ControlKind::CheckList ? units.y : std::max(units.y, best.y);
            // A text of several lines keeps its width; the label breaks it into lines itself.
            if (control.kind == ControlKind::Label && control.place.height > kLineUnits && best.x > units.x) {
                width = units.x;
                // Rounds up to whole lines: a text 250 wide in 100 pixels gives (250 + 99) / 100 =
                // 3 lines, each best.y high.
                height = std::max(units.y, (best.x + units.x - 1) / units.x * best.y);
            }
            // The height is halved to get the control's middle, so that a label and an edit of
            // different heights stay lined up.
            const wxSize at = px(control.place.x, control.place.y + HeightUnits(control) / 2);
            // A control keeps its place unless its left neighbour reaches it: at x 100 with
            // rowRight 110 and a gap of 4, it moves to 114.
            const int x = std::max(at.x, rowRight == 0 ? 0 : rowRight + gap.x);
            // The middle moves down as far as the row did, then half the real height is taken off.
            // For a middle of 87, a row moved from 80 to 94 and a height of 20 that gives 91,
            // which is raised to the row's top, 94.
            const int y = std::max(top, at.y + top - rowTop - height / 2);
            window.SetSize(x, y, width, height);
            rowRight = x + width;
            bottom = std::max(bottom, y + height);
        }
        right = std::max(right, rowRight);
    }
    const wxSize margin = px(7, 7);
    const wxSize units = px(layout.width, layout.height);
    // The layout's size is the least; the page gets larger only when pushed or grown controls plus
    // the margin need it.
    page.SetMinSize(wxSize(std::max(units.x, right + margin.x), std::max(units.y, bottom + margin.y)));
}

}  // namespace trimora_app
