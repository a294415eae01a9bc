#include "app/wx/log_pane.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

constexpr int kLayoutChecks = 50;
constexpr int kLayoutCheckMs = 100;

}  // namespace

LogPane::LogPane(wxWindow* parent)
    : wxPanel(parent, 149),
      m_text(new wxTextCtrl(this, wxID_ANY, WxText(m_buffer.Text()), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP))
{
    m_text->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND);
    SetSizer(sizer);
    // The pane is shown by the frame's docking; the text gets its size from the toolkit a moment
    // later, with a size event of its own.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown())
            return;
        m_layoutChecks = 0;
        CallAfter(&LogPane::ShowEndOnceLaidOut);
    });
    m_text->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (!m_filled)
            CallAfter(&LogPane::ShowEndOnceLaidOut);
    });
    m_layoutWait.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowEndOnceLaidOut(); });
    m_text->Bind(wxEVT_CONTEXT_MENU, &LogPane::OnTextMenu, this);
}

// In place of the toolkit's own menu, whose words are English without its catalogue: what a
// read-only text offers, in the program's words.
void LogPane::OnTextMenu(wxContextMenuEvent& event)
{
    wxMenu menu;
    menu.Append(wxID_COPY, WxText(TextOf("copy")) + "\tCtrl+C")->Enable(m_text->CanCopy());
    menu.Append(wxID_SELECTALL, WxText(TextOf("select_all")) + "\tCtrl+A");
    menu.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_text->Copy(); }, wxID_COPY);
    menu.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_text->SelectAll(); }, wxID_SELECTALL);
    // From the keyboard the menu opens at the text cursor.
    const wxPoint clicked = event.GetPosition();
    const wxPoint at = clicked == wxDefaultPosition ? m_text->PositionToCoords(m_text->GetInsertionPoint())
                                                    : m_text->ScreenToClient(clicked);
    m_text->PopupMenu(&menu, at == wxDefaultPosition ? wxPoint(0, 0) : at);
}

void LogPane::AppendLine(std::string_view line)
{
    const bool full = m_buffer.LineCount() >= LogBuffer::kDefaultLineCap;
    const wxString dropped = full ? WxText(m_buffer.Lines().front()) : wxString();
    m_buffer.AppendLine(line);
    if (!m_filled)
        return;
    if (full)
        m_text->Remove(0, static_cast<long>(dropped.length()) + 1);
    m_text->AppendText(WxText(line) + "\n");
    // The toolkit follows the end only while the view is at its very bottom, which a scroll by
    // the person undoes; the newest line is always brought in (once shown, when hidden).
    if (m_text->IsShownOnScreen())
        m_text->ShowPosition(m_text->GetLastPosition());
}

// GTK's text view scrolls smoothly, and a scroll still running when the view gets its size
// leaves its page at the size it had before: the view then never shows, nor scrolls to, the
// lines below. Lines reach the text only once it has been laid out as shown, and it is scrolled
// only while it is on the screen.
bool LogPane::LaidOutAsShown() const
{
    const int height = m_text->GetSize().y;
    const int page = m_text->GetScrollThumb(wxVERTICAL);
    return page > height / 2 && page <= height;
}

void LogPane::ShowEndOnceLaidOut()
{
    if (!m_text->IsShownOnScreen())
        return;
    // A toolkit that never reports the size it lays the text out at still gets the lines.
    if (!LaidOutAsShown() && m_layoutChecks++ < kLayoutChecks) {
        m_layoutWait.StartOnce(kLayoutCheckMs);
        return;
    }
    if (!m_filled) {
        m_filled = true;
        m_text->ChangeValue(WxText(m_buffer.Text()));
    }
    m_text->ShowPosition(m_text->GetLastPosition());
}

}  // namespace trimora_app
