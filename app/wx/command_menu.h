// Menu items of the desktop commands, with the toolkit id and text of their row.
#pragma once

#include <wx/menu.h>

#include "app/core/main_frame/command_table.h"

namespace trimora_app {

// A check item for a checkable command unless radio is asked for, a plain item otherwise.
wxMenuItem* AppendCommand(wxMenu& menu, CommandId id, bool radio = false);

}  // namespace trimora_app
