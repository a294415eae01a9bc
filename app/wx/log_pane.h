// The log pane "出力": a read-only text of the processing log, keeping its newest lines. The
// newest line is brought in whenever a line is added while the pane is on the screen and
// whenever the pane comes on the screen.
#pragma once

#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "app/core/panes/log_buffer.h"

namespace trimora_app {

class LogPane final : public wxPanel {
public:
    explicit LogPane(wxWindow* parent);

    void AppendLine(std::string_view line);
    const LogBuffer& Buffer() const noexcept { return m_buffer; }
    wxTextCtrl& Text() noexcept { return *m_text; }

private:
    void OnTextMenu(wxContextMenuEvent& event);
    // Once the text is laid out at the size the screen shows it: the buffer's lines put in the
    // first time, and the last line brought in.
    void ShowEndOnceLaidOut();
    bool LaidOutAsShown() const;

    LogBuffer m_buffer;
    wxTextCtrl* m_text;
    bool m_filled = false;  // the text holds the buffer's lines
    wxTimer m_layoutWait;  // the next look at the text's layout while it is not yet as shown
    int m_layoutChecks = 0;
};

}  // namespace trimora_app
