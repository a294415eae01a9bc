// The log pane "出力": a read-only text of the processing log, keeping its newest lines.
#pragma once

#include <wx/panel.h>
#include <wx/textctrl.h>

#include "app/core/panes/log_buffer.h"

namespace trimora_app {

class LogPane final : public wxPanel {
public:
    explicit LogPane(wxWindow* parent);

    void AppendLine(std::string_view line);
    const LogBuffer& Buffer() const noexcept { return m_buffer; }
    wxTextCtrl& Text() noexcept { return *m_text; }

private:
    LogBuffer m_buffer;
    wxTextCtrl* m_text;
};

}  // namespace trimora_app
