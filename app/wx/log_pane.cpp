#include "app/wx/log_pane.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include "app/wx/wx_text.h"

namespace trimora_app {

LogPane::LogPane(wxWindow* parent)
    : wxPanel(parent, 149),
      m_text(new wxTextCtrl(this, wxID_ANY, WxText(m_buffer.Text()), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP))
{
    m_text->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND);
    SetSizer(sizer);
}

void LogPane::AppendLine(std::string_view line)
{
    const bool full = m_buffer.LineCount() >= LogBuffer::kDefaultLineCap;
    const wxString dropped = full ? WxText(m_buffer.Lines().front()) : wxString();
    m_buffer.AppendLine(line);
    if (full)
        m_text->Remove(0, static_cast<long>(dropped.length()) + 1);
    m_text->AppendText(WxText(line) + "\n");
    // The toolkit follows the end only while the view is at its very bottom, which a scroll by
    // the person or a layout not yet measured undoes; the newest line is always brought in.
    m_text->ShowPosition(m_text->GetLastPosition());
}

}  // namespace trimora_app
