/*
 * Builds the dialog from a table of controls and acts as the view of a CMailTrimoraDlg, which
 * makes the decisions. Button clicks, check box changes and queue records go to the model through
 * handlers bound in the constructor, and the model answers through the IDialogView methods, which
 * change the controls. Rows are named by their list index in both directions. The controls have to
 * exist before the handlers are bound and before Initialise lets the model fill the list. Column
 * widths are shared out so that one column grows only by what others give up.
 */
#include "mailaddin/dialog/wx_dialog.h"

#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <array>

#include "mailaddin/dialog/dialog_icon.h"
#include "mailaddin/dialog/dialog_texts.h"
#include "platform/utf.h"
#include "wxsupport/list_images.h"

namespace trimora_mail {

namespace texts = dialog_texts;

namespace {

wxString WxText(std::u16string_view text) { return wxString::FromUTF8(plat::Utf16ToUtf8Replacing(text)); }

// Template 103 in dialog units.
constexpr int kTemplateWidth = 319;
constexpr int kTemplateHeight = 205;

enum class Kind { Label, StatusLine, Button, DefaultButton, Icon, List, Progress };

struct TemplateControl {
    int id;
    Kind kind;
    std::u16string_view text;
    wxRect units;
};

// The order here is the order of creation, which the toolkit also uses as the tab order, so the
// send button comes first. Controls that are looked up later need an id of their own; the rest
// share wxID_ANY.
const std::array<TemplateControl, 12> kTemplate{{
    {wxID_OK, Kind::DefaultButton, texts::kSendButton, {209, 185, 50, 14}},
    {wxID_CANCEL, Kind::Button, texts::kCancelButton, {262, 185, 50, 14}},
    {wxID_ANY, Kind::Icon, {}, {7, 8, 20, 20}},
    {wxID_ANY, Kind::Label, texts::kIntro, {36, 15, 223, 8}},
    {wxID_ANY, Kind::Label, texts::kInstruction, {7, 40, 290, 8}},
    {kFileListId, Kind::List, {}, {6, 52, 305, 98}},
    {wxID_ANY, Kind::Label, texts::kStatusLabel, {7, 156, 27, 8}},
    {kStatusLineId, Kind::StatusLine, texts::kStatusPlaceholder, {39, 156, 274, 8}},
    {wxID_ANY, Kind::Label, texts::kProgressLabel, {7, 170, 28, 8}},
    {kProgressId, Kind::Progress, {}, {39, 169, 274, 10}},
    {kSendAsIsId, Kind::Button, texts::kSendAsIsButton, {6, 185, 50, 14}},
    {wxID_ANY, Kind::Label, texts::kSendAsIsNote, {60, 189, 115, 8}},
}};

struct ListColumn {
    std::u16string_view name;
    int width;  // pixels
    wxListColumnFormat format;
};

// The order must match the values of DialogColumn, which serve both as list column numbers and as
// indexes into this table.
const std::array<ListColumn, 4> kColumns{{
    {texts::kNameColumn, 200, wxLIST_FORMAT_LEFT},
    {texts::kOriginalSizeColumn, 100, wxLIST_FORMAT_RIGHT},
    {texts::kTrimmedSizeColumn, 100, wxLIST_FORMAT_RIGHT},
    {texts::kStatusColumn, 100, wxLIST_FORMAT_LEFT},
}};

// Pixels a list column needs beside its text (the cell's padding on both sides).
constexpr int kColumnTextMargin = 24;

// Kinds whose text must fit and so may enlarge the whole layout. The status line is left out
// because its text changes and is shortened with an ellipsis instead.
bool HasText(Kind kind) { return kind == Kind::Label || kind == Kind::Button || kind == Kind::DefaultButton; }

}  // namespace

MailTrimoraDialog::MailTrimoraDialog(wxWindow* parent, const DialogInput& input)
    : wxDialog(parent, wxID_ANY, WxText(texts::kCaption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_model(std::make_unique<CMailTrimoraDlg>(static_cast<IDialogView&>(*this), input))
{
    // The font comes before BuildControls: dialog units are converted with the dialog's font, and
    // the children take it over when they are made.
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetIcon(DrawDialogIcon());
    BuildControls();
    SetEscapeId(wxID_CANCEL);

    Bind(wxsupport::EVT_QUEUE_RECORD,
         [this](wxsupport::QueueRecordEvent& event) { m_model->OnQueueEvent(event.TakeRecord()); });
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnSend(); });
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnCancel(); });
    m_sendAsIs->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnSendAsIs(); });
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED,
                 [this](wxListEvent& event) { m_model->OnListItemChanged(static_cast<int>(event.GetIndex()), true); });
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED,
                 [this](wxListEvent& event) { m_model->OnListItemChanged(static_cast<int>(event.GetIndex()), false); });
    // Space on the selected row is a click on its check box, for the keyboard's user.
    m_list->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
        // With no row selected this is -1. Then, as for keys other than space, the event is
        // skipped so that the list's own key handling still runs.
        const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (event.GetKeyCode() != WXK_SPACE || row < 0) {
            event.Skip();
            return;
        }
        m_list->CheckItem(row, !m_list->IsItemChecked(row));
    });
    // A status too long for its column (a failure's reason after it) is read whole in a tooltip
    // over its row. The list's rows are drawn by a child window, which gets the pointer's moves.
    for (wxWindow* part : m_list->GetChildren())
        part->Bind(wxEVT_MOTION, [this, part](wxMouseEvent& event) {
            ShowCutStatusOf(*part, event.GetPosition());
            event.Skip();
        });
    Bind(wxEVT_CLOSE_WINDOW, &MailTrimoraDialog::OnClose, this);
}

void MailTrimoraDialog::ShowCutStatusOf(wxWindow& part, wxPoint point)
{
    int flags = 0;
    const long row = m_list->HitTest(point, flags);
    const wxString text = row >= 0 ? m_list->GetItemText(row, static_cast<int>(DialogColumn::Status)) : wxString();
    // The padding counts as part of the need: a text of 90 pixels in a column of 100 is cut, since
    // 90 + 24 is more than 100.
    const bool cut = !text.empty() && m_list->GetTextExtent(text).x + kColumnTextMargin >
                                          m_list->GetColumnWidth(static_cast<int>(DialogColumn::Status));
    if (!cut) {
        part.UnsetToolTip();
        return;
    }
    // Pointer moves come in quick succession, so the tooltip is set only when its text changes,
    // not again at each move within a row.
    if (part.GetToolTipText() != text)
        part.SetToolTip(text);
}

MailTrimoraDialog::~MailTrimoraDialog()
{
    // The logic detaches through this view, which must still be whole.
    m_model.reset();
    // The bridge goes after the model, which reaches it through EventTarget and CloseEventTarget.
    m_bridge.Detach();
}

void MailTrimoraDialog::Initialise() { m_model->OnInitDialog(); }

// Every control at its units, scaled as a whole where the font's texts need more room than the
// units give (Japanese texts are wider than the average character the units are made of).
void MailTrimoraDialog::BuildControls()
{
    // Two passes are needed: the scale is known only once every text has been measured, so the
    // windows are kept here with their table entries and placed afterwards.
    std::vector<std::pair<const TemplateControl*, wxWindow*>> made;
    double scaleX = 1.0;
    double scaleY = 1.0;
    for (const TemplateControl& control : kTemplate) {
        const wxString text = WxText(control.text);
        wxWindow* window = nullptr;
        switch (control.kind) {
        case Kind::Label: window = new wxStaticText(this, control.id, text); break;
        case Kind::StatusLine:
            m_status = new wxStaticText(this, control.id, text, wxDefaultPosition, wxDefaultSize,
                                        wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
            window = m_status;
            break;
        case Kind::Button:
        case Kind::DefaultButton: window = new wxButton(this, control.id, text); break;
        case Kind::Icon: window = new wxStaticBitmap(this, control.id, wxBitmap(DrawDialogIcon())); break;
        case Kind::List:
            m_list = new wxListCtrl(this, control.id, wxDefaultPosition, wxDefaultSize,
                                    wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
            window = m_list;
            break;
        case Kind::Progress:
            m_progress = new wxGauge(this, control.id, 1, wxDefaultPosition, wxDefaultSize,
                                     wxGA_HORIZONTAL | wxGA_SMOOTH | wxBORDER_SIMPLE);
            window = m_progress;
            break;
        }
        if (control.kind == Kind::DefaultButton)
            static_cast<wxButton*>(window)->SetDefault();
        if (HasText(control.kind)) {
            const wxSize units = ConvertDialogToPixels(control.units.GetSize());
            const wxSize best = window->GetBestSize();
            // The neediest text sets the scale for all controls. If one label has 54 pixels from
            // its units and needs 81, scaleX becomes 1.5 and every position and width grows by
            // half. Starting from 1.0, the layout never shrinks below the template.
            scaleX = std::max(scaleX, static_cast<double>(best.x) / units.x);
            scaleY = std::max(scaleY, static_cast<double>(best.y) / units.y);
        }
        made.emplace_back(&control, window);
    }
    auto scaled = [scaleX, scaleY](wxPoint point) {
        return wxPoint(static_cast<int>(point.x * scaleX + 0.5), static_cast<int>(point.y * scaleY + 0.5));
    };
    for (const auto& [control, window] : made) {
        const wxPoint origin = scaled(ConvertDialogToPixels(control->units.GetPosition()));
        // Both corners are scaled and the size is their difference, so edges that meet in the
        // template still meet after rounding. GetBottomRight is the last point inside the
        // rectangle, hence the added 1: the list at 6 with width 305 ends at 310, and its edge is
        // 311.
        const wxPoint end = scaled(ConvertDialogToPixels(control->units.GetBottomRight() + wxPoint(1, 1)));
        wxSize size(end.x - origin.x, end.y - origin.y);
        // The icon's position scales but its size does not, as the bitmap has a fixed number of
        // pixels.
        if (control->kind == Kind::Icon)
            size = wxSize(kDialogIconSize, kDialogIconSize);
        window->SetSize(wxRect(origin, size));
    }
    const wxPoint client = scaled(ConvertDialogToPixels(wxPoint(kTemplateWidth, kTemplateHeight)));
    SetClientSize(client.x, client.y);

    // The casts are unchecked and the constructor binds to these pointers at once, so the three
    // ids must stay in the table and belong to buttons.
    m_send = static_cast<wxButton*>(FindWindow(wxID_OK));
    m_cancel = static_cast<wxButton*>(FindWindow(wxID_CANCEL));
    m_sendAsIs = static_cast<wxButton*>(FindWindow(kSendAsIsId));

    // SetImageList leaves ownership with the caller, so the dialog holds the images in m_images
    // for as long as the list draws them.
    m_images = wxsupport::CreateListImages();
    m_list->EnableCheckBoxes(true);
    m_list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    // The columns' pixels widened in proportion to fill the list, each at least as wide as its title.
    int templateWidth = 0;
    for (const ListColumn& column : kColumns)
        templateWidth += column.width;
    // Room for the vertical scroll bar is set aside from the start, so that its appearance with
    // many rows does not push the last column out of view.
    const int available = m_list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list);
    // The template widths add up to 500. With 750 pixels available the factor is 1.5 and the
    // columns become 300, 150, 150 and 150; with less than 500 the factor stays 1.
    const double widen = std::max(1.0, static_cast<double>(available) / templateWidth);
    for (size_t index = 0; index < kColumns.size(); ++index) {
        const ListColumn& column = kColumns[index];
        const wxString title = WxText(column.name);
        const int width =
            std::max(static_cast<int>(column.width * widen), m_list->GetTextExtent(title).x + kColumnTextMargin);
        m_list->InsertColumn(static_cast<long>(index), title, column.format, width);
    }
    CentreOnParent();
}

void MailTrimoraDialog::OnClose(wxCloseEvent& event)
{
    // The window does not close by itself: the model decides, and ends the dialog through
    // EndDialog.
    if (event.CanVeto())
        event.Veto();
    // The close box is the cancel button; while stopping it does nothing.
    if (m_closeBoxEnabled)
        m_model->OnCancel();
}

void MailTrimoraDialog::AddRow(const DialogRow& row)
{
    // Inserting at the item count appends, so rows keep the order of the calls and an index once
    // given stays valid.
    const long index = m_list->InsertItem(m_list->GetItemCount(), WxText(row.name), row.image);
    m_list->SetItem(index, static_cast<int>(DialogColumn::OriginalSize), WxText(row.originalSize));
    m_list->SetItem(index, static_cast<int>(DialogColumn::TrimmedSize), WxText(row.trimmedSize));
    m_list->SetItem(index, static_cast<int>(DialogColumn::Status), WxText(row.status));
    FitStatusColumn(WxText(row.status));
    if (row.wholeName) {
        // Beside the check box (such a row has no image), within the cell's padding.
        const int checkBox = wxRendererNative::Get().GetCheckBoxSize(m_list).x;
        // The maximum is kept because ColumnFloor reads it: when a status text later asks for
        // room, the name column cannot be narrowed below its widest such label.
        m_wholeNameWidth =
            std::max(m_wholeNameWidth, m_list->GetTextExtent(WxText(row.name)).x + checkBox + kColumnTextMargin);
        GrowColumn(DialogColumn::Name, m_wholeNameWidth,
                   {DialogColumn::Status, DialogColumn::OriginalSize, DialogColumn::TrimmedSize});
    }
    // A row of files that go as they are looks as disabled as it behaves.
    if (!row.item)
        m_list->SetItemTextColour(index, wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    m_list->CheckItem(index, row.checked);
}

void MailTrimoraDialog::SetRowText(int row, DialogColumn column, std::u16string_view text)
{
    // An index outside the list is ignored here and in SetRowChecked, and IsRowChecked answers
    // false for it.
    if (row < 0 || row >= m_list->GetItemCount())
        return;
    const wxString shown = WxText(text);
    m_list->SetItem(row, static_cast<int>(column), shown);
    if (column == DialogColumn::Status)
        FitStatusColumn(shown);
}

// The engine's status texts are longer than the column's template width: the column grows to
// the widest one shown, taking the room from the name column (down to its template width and the
// labels that read whole) and then from the size columns (down to their titles), never past the
// list's edge: every column stays whole, and a text longer than that (a failure's reason) is read
// in its row's tooltip.
void MailTrimoraDialog::FitStatusColumn(const wxString& text)
{
    GrowColumn(DialogColumn::Status, m_list->GetTextExtent(text).x + kColumnTextMargin,
               {DialogColumn::Name, DialogColumn::OriginalSize, DialogColumn::TrimmedSize});
}

void MailTrimoraDialog::GrowColumn(DialogColumn column, int needed, std::initializer_list<DialogColumn> donors)
{
    const int grown = static_cast<int>(column);
    int grow = needed - m_list->GetColumnWidth(grown);
    if (grow <= 0)
        return;
    for (const DialogColumn donor : donors) {
        const int index = static_cast<int>(donor);
        // The lower bound of 0 keeps a donor that is already below its floor from being widened,
        // and the upper bound keeps it from giving more than is still missing.
        const int given = std::clamp(m_list->GetColumnWidth(index) - ColumnFloor(donor), 0, grow);
        if (given > 0)
            m_list->SetColumnWidth(index, m_list->GetColumnWidth(index) - given);
        grow -= given;
    }
    // What the donors could not give is left out, so the total width stays the same. Going from
    // 150 to a needed 260 asks for 110; if the name column gives 80 and a size column 10, 20
    // remain and the width becomes 240.
    m_list->SetColumnWidth(grown, needed - grow);
}

int MailTrimoraDialog::ColumnFloor(DialogColumn column) const
{
    // The floors start from the table's widths, not from the widened ones, so the room gained by
    // widening can be given away again.
    const ListColumn& made = kColumns[static_cast<size_t>(column)];
    const int title = m_list->GetTextExtent(WxText(made.name)).x + kColumnTextMargin;
    switch (column) {
    case DialogColumn::Name: return std::max({made.width, title, m_wholeNameWidth});
    case DialogColumn::Status: return std::max(made.width, title);
    case DialogColumn::OriginalSize:
    case DialogColumn::TrimmedSize: break;
    }
    return title;
}

bool MailTrimoraDialog::IsRowChecked(int row)
{
    return row >= 0 && row < m_list->GetItemCount() && m_list->IsItemChecked(row);
}

void MailTrimoraDialog::SetRowChecked(int row, bool checked)
{
    if (row >= 0 && row < m_list->GetItemCount())
        m_list->CheckItem(row, checked);
}

void MailTrimoraDialog::SetStatusLine(std::u16string_view text) { m_status->SetLabel(WxText(text)); }

// The range is at least 1, so a queue with nothing to count still leaves the gauge a valid range.
void MailTrimoraDialog::SetProgressRange(int32_t range) { m_progress->SetRange(std::max(range, 1)); }

void MailTrimoraDialog::SetProgressPosition(int32_t position)
{
    // The limit is the current range, so a new range has to be set before positions that need it.
    // With a range of 5, position 7 shows as 5.
    m_progress->SetValue(std::clamp(position, 0, m_progress->GetRange()));
}

void MailTrimoraDialog::EnableButton(DialogButton button, bool enable)
{
    switch (button) {
    case DialogButton::Send: m_send->Enable(enable); break;
    case DialogButton::Cancel: m_cancel->Enable(enable); break;
    case DialogButton::SendAsIs: m_sendAsIs->Enable(enable); break;
    }
}

void MailTrimoraDialog::EnableCloseBox(bool enable)
{
    // OnClose reads this flag, so the close box stays without effect even on platforms where the
    // toolkit cannot disable the button itself.
    m_closeBoxEnabled = enable;
    EnableCloseButton(enable);
}

void MailTrimoraDialog::Repaint()
{
    Refresh();
    // Refresh only marks the window as needing paint; Update paints it now, without waiting for
    // the event loop to be idle.
    Update();
}

void MailTrimoraDialog::EndDialog(DialogAnswer answer)
{
    const int code = static_cast<int>(answer);
    // The model can end the dialog during Initialise, before ShowModal. EndModal is valid only in
    // a modal loop, so then just the return code is stored.
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}

}  // namespace trimora_mail
