/*
 * Keeps the desktop commands in one compile-time array and answers lookups in it by either of the
 * two ids a command has. CommandOfToolkitId leads from a toolkit event back to the command, and
 * ToolkitIdOf goes the other way by way of FindCommand. Both searches share FindRow, a linear scan
 * that stops at the first match. The array is constant, so pointers and spans into it stay valid
 * for the whole run and need no lock.
 */
#include "app/core/main_frame/command_table.h"

#include <algorithm>
#include <array>

namespace trimora_app {

namespace {

constexpr CommandOwner kFrame = CommandOwner::Frame;
constexpr CommandOwner kView = CommandOwner::View;
// Names for the checkable flag, so that a row does not show a bare true or false.
constexpr bool kCheck = true;
constexpr bool kPlain = false;

// The array takes its size from the rows, so adding a command means adding a row here and a case
// in RuleOf. The command id must be unique as well as the toolkit id, because a lookup returns the
// first match; the compile-time check below looks at toolkit ids.
constexpr std::array kCommands{
    // Frame: the queue, the panes, the looks, the settings sheets, about, help and exit
    CommandRow{ID_QUEUE_START, kFrame, kPlain, "", 6000},
    CommandRow{ID_QUEUE_STOP, kFrame, kPlain, "", 6001},
    CommandRow{ID_QUEUE_AUTO, kFrame, kCheck, "", 6002},
    CommandRow{ID_PROPERTY_AUTOSHOW, kFrame, kCheck, "", 6003},
    CommandRow{ID_COMMON_QUALITY, kFrame, kPlain, "", 6004},
    CommandRow{ID_VIEW_LOG, kFrame, kCheck, "", 6005},
    CommandRow{ID_VIEW_STATUS_BAR, kFrame, kCheck, "", 6006},
    CommandRow{ID_CAPTION_HIDE, kFrame, kPlain, "", 6007},
    CommandRow{ID_APP_EXIT, kFrame, kPlain, "", 6008},
    CommandRow{ID_APP_ABOUT, kFrame, kPlain, "", 6009},
    CommandRow{ID_HELP, kFrame, kPlain, "", 6010},
    CommandRow{ID_PRODUCT_WEB, kFrame, kPlain, "", 6011},
    CommandRow{ID_PRODUCT_UPDATE, kFrame, kPlain, "", 6012},
    CommandRow{ID_ITEM_PROPERTIES, kFrame, kPlain, "properties", 6013},
    CommandRow{ID_VIEW_FOLDERTREE, kFrame, kCheck, "", 6014},
    CommandRow{ID_COMMON_SETTINGS, kFrame, kPlain, "", 6015},
    CommandRow{ID_OUTLOOKADDIN_SETTINGS, kFrame, kPlain, "", 6016},
    CommandRow{ID_VIEW_APPLOOK_OFF_2007_BLUE, kFrame, kCheck, "look_2007_blue", 6017},
    CommandRow{ID_VIEW_APPLOOK_OFF_2007_BLACK, kFrame, kCheck, "look_2007_black", 6018},
    CommandRow{ID_VIEW_APPLOOK_OFF_2007_SILVER, kFrame, kCheck, "look_2007_silver", 6019},
    CommandRow{ID_VIEW_APPLOOK_OFF_2007_AQUA, kFrame, kCheck, "look_2007_aqua", 6020},
    CommandRow{ID_VIEW_APPLOOK_WINDOWS_7, kFrame, kCheck, "look_windows_7", 6021},
    // View: adding, the clipboard, selection and the item commands
    CommandRow{ID_ITEM_FILE_ADD, kView, kPlain, "", 6022},
    CommandRow{ID_ITEM_FOLDER_ADD, kView, kPlain, "", 6023},
    CommandRow{ID_EDIT_PASTE, kView, kPlain, "", 6024},
    CommandRow{ID_EDIT_COPY, kView, kPlain, "", 6025},
    CommandRow{ID_EDIT_CUT, kView, kPlain, "", 6026},
    CommandRow{ID_EDIT_SELECT_ALL, kView, kPlain, "", 6027},
    CommandRow{ID_ITEM_DELETE, kView, kPlain, "menu_item_delete", 6028},
    CommandRow{ID_ITEM_OPEN_ORIGINAL, kView, kPlain, "open_original", 6029},
    CommandRow{ID_ITEM_OPEN_OUTPUT, kView, kPlain, "open_output", 6030},
    CommandRow{ID_ITEM_SETTINGS, kView, kPlain, "item_settings", 6031},
    CommandRow{ID_ITEM_CLEAR_SETTINGS, kView, kPlain, "clear_item_settings", 6032},
    CommandRow{ID_ITEM_REPROCESS, kView, kPlain, "reprocess", 6033},
    CommandRow{ID_ALLITEM_CLEAR, kView, kPlain, "", 6034},
    CommandRow{ID_ITEM_RECYCLE_ORIGINAL, kView, kPlain, "delete_original", 6035},
    CommandRow{ID_ITEM_DELETE_OUTPUT, kView, kPlain, "delete_output", 6036},
};

// The range is half open: 6000 passes, 0x7FFF does not. Starting the inner loop at i + 1 compares
// each pair once and keeps a row from being compared with itself. The check runs in the compiler,
// so its quadratic cost does not reach the program.
constexpr bool ToolkitIdsAreDistinctAndInRange()
{
    for (size_t i = 0; i < kCommands.size(); ++i) {
        const int id = kCommands[i].toolkitId;
        if (id < kFirstToolkitCommandId || id >= kToolkitCommandIdLimit)
            return false;
        for (size_t j = i + 1; j < kCommands.size(); ++j)
            if (kCommands[j].toolkitId == id)
                return false;
    }
    return true;
}
// Stops the build when a row repeats a toolkit id or leaves the range. With a repeated id,
// CommandOfToolkitId would return the earlier row and the later command could not be reached
// through it.
static_assert(ToolkitIdsAreDistinctAndInRange());

// The result points into the static array, so callers may keep it and must not free it.
template <class Matches>
const CommandRow* FindRow(Matches matches) noexcept
{
    const auto found = std::find_if(kCommands.begin(), kCommands.end(), matches);
    return found == kCommands.end() ? nullptr : &*found;
}

}  // namespace

std::span<const CommandRow> DesktopCommands() noexcept { return kCommands; }

const CommandRow* FindCommand(int32_t id) noexcept
{
    return FindRow([id](const CommandRow& row) { return row.id == id; });
}

// For example, 6024 gives the row of ID_EDIT_PASTE, while 5999 matches no row and gives null,
// which the caller has to test.
const CommandRow* CommandOfToolkitId(int toolkitId) noexcept
{
    return FindRow([toolkitId](const CommandRow& row) { return row.toolkitId == toolkitId; });
}

// The 0 for a missing row cannot be mistaken for a command, since it lies below the range the rows
// are checked against.
int ToolkitIdOf(CommandId id) noexcept
{
    const CommandRow* row = FindCommand(id);
    return row ? row->toolkitId : 0;
}

}  // namespace trimora_app
