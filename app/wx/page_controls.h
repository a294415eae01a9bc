// The controls of one settings page built from its layout: in tab order, with the layout's ids
// and texts, at the layout's dialog units, pushed right or down where a control needs more room
// than its units give (Japanese texts and GTK's entries are larger than the units allow).
#pragma once

#include <wx/panel.h>

#include "app/core/settings_sheet/page_layouts.h"

namespace trimora_app {

void BuildPageControls(wxPanel& page, const PageLayout& layout);

}  // namespace trimora_app
