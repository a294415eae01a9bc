// The ribbon: pages "ファイル", "ホーム" and "設定" with their panels and buttons, and the
// quality selector. Clicks reach the frame as menu commands of their toolkit ids.
#pragma once

#include <wx/choice.h>
#include <wx/event.h>
#include <wx/ribbon/bar.h>

#include <cstdint>

namespace trimora_app {

struct Ribbon {
    wxRibbonBar* bar = nullptr;
    wxChoice* quality = nullptr;
};

// Sent to the frame while the pointer moves over the buttons: the hovered button's status
// prompt, or an empty string once the pointer leaves it.
wxDECLARE_EVENT(EVT_RIBBON_PROMPT, wxCommandEvent);

Ribbon CreateRibbon(wxWindow* parent);

// The four qualities with their names, then "カスタム (%d)" when current is none of them;
// the current one selected.
void FillQualityChoice(wxChoice& choice, int32_t current);
// The quality of the selected entry; -1 when none is selected.
int32_t SelectedQuality(const wxChoice& choice);

}  // namespace trimora_app
