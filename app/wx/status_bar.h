// The status bar: the state text, and a progress bar with the stop button "×" that show only
// while an item is being processed.
#pragma once

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>

#include "app/core/main_view/status_texts.h"

namespace trimora_app {

class StatusBar final : public wxStatusBar {
public:
    explicit StatusBar(wxWindow* parent);

    void ShowLine(const StatusLine& line);
    // A command's prompt in place of the state text; an empty prompt brings the state back.
    void ShowPrompt(const wxString& prompt);
    wxString StateText() const { return GetStatusText(0); }
    bool ProgressShown() const { return m_progress->IsShown(); }
    const wxGauge& Progress() const noexcept { return *m_progress; }

private:
    void PlaceControls();

    wxString m_state;
    wxGauge* m_progress;
    wxButton* m_stop;
};

}  // namespace trimora_app
