#include "app/wx/status_bar.h"

#include <algorithm>
#include <array>

#include "app/core/main_frame/command_table.h"
#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

constexpr int kProgressWidth = 300;
constexpr int kStopWidth = 32;

}  // namespace

StatusBar::StatusBar(wxWindow* parent)
    : wxStatusBar(parent, wxID_ANY),
      m_progress(new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(kProgressWidth, -1))),
      m_stop(
          new wxButton(this, wxID_ANY, WxText(TextOf("stop_button")), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT))
{
    const std::array<int, 3> widths{-1, kProgressWidth + 8, kStopWidth + 8};
    SetFieldsCount(static_cast<int>(widths.size()), widths.data());
    // As tall as the Japanese texts need: the bar's own height follows the font's Latin letters,
    // and a text that does not fit is cut and leaves its lower pixels behind when it changes.
    const int textHeight = GetTextExtent(WxText(TextOf("state_closing")) + WxText(texts::kStateEmpty)).y;
    SetMinHeight(std::max(GetSize().y, textHeight + 2 * GetBorderY() + 6));
    m_progress->Hide();
    m_stop->Hide();
    m_stop->SetToolTip(WxText(TextOf("queue_stop")));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        PlaceControls();
        event.Skip();
    });
    // The stop button is the stop command, wherever the frame handles it.
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxCommandEvent command(wxEVT_MENU, ToolkitIdOf(ID_QUEUE_STOP));
        command.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(command);
    });
}

void StatusBar::ShowPrompt(const wxString& prompt) { SetStatusText(prompt.empty() ? m_state : prompt, 0); }

void StatusBar::ShowLine(const StatusLine& line)
{
    m_state = WxText(line.text);
    SetStatusText(m_state, 0);
    if (line.showProgress) {
        m_progress->SetRange(line.total > 0 ? line.total : 1);
        m_progress->SetValue(line.current <= line.total ? line.current : line.total);
    }
    if (line.showProgress != m_progress->IsShown()) {
        m_progress->Show(line.showProgress);
        m_stop->Show(line.showProgress);
        PlaceControls();
    }
}

void StatusBar::PlaceControls()
{
    wxRect progress;
    if (GetFieldRect(1, progress))
        m_progress->SetSize(progress.Deflate(2));
    wxRect stop;
    if (GetFieldRect(2, stop))
        m_stop->SetSize(stop.Deflate(1));
}

}  // namespace trimora_app
