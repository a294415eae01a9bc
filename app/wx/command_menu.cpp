/*
 * Adds a menu item for a command by looking up its row, and returns null when the id has no row.
 */
#include "app/wx/command_menu.h"

#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

wxMenuItem* AppendCommand(wxMenu& menu, CommandId id, bool radio)
{
    const CommandRow* row = FindCommand(id);
    wxCHECK_MSG(row, nullptr, "a command without a row");
    // radio wins over checkable, so a checkable command can also stand in a radio group.
    const wxItemKind kind = radio ? wxITEM_RADIO : row->checkable ? wxITEM_CHECK : wxITEM_NORMAL;
    return menu.Append(row->toolkitId, WxText(TextOf(row->menuText)), wxString(), kind);
}

}  // namespace trimora_app
