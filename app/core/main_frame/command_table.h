// Every desktop command as one row: who handles it, whether it shows a check mark, its menu
// text, and the id its menu items, buttons and keys carry in the toolkit. Routing, check marks
// and menus are derived from these rows; the rules are in command_rules.*.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/core/main_frame/command_ids.h"

namespace trimora_app {

enum class CommandOwner { Frame, View };

struct CommandRow {
    CommandId id;  // the id the engine, the settings file and the rules know
    CommandOwner owner;
    bool checkable;  // a toggle or radio item: its update sets a check mark
    std::string_view menuText;  // a key of app/core/strings.*; empty for a command in no menu
    int toolkitId;
};

// The toolkit refuses menu ids from 0x7FFF on, and gives ids up to 5999 meanings of its own
// (stock items); the design's ids lie above 0x7FFF.
inline constexpr int kFirstToolkitCommandId = 6000;
inline constexpr int kToolkitCommandIdLimit = 0x7FFF;

std::span<const CommandRow> DesktopCommands() noexcept;
// The row of a design id; null when it is no desktop command.
const CommandRow* FindCommand(int32_t id) noexcept;
// The row of a toolkit id (the one place where toolkit ids become commands again); null when none.
const CommandRow* CommandOfToolkitId(int toolkitId) noexcept;
// The toolkit id of a command; 0 for an id without a row.
int ToolkitIdOf(CommandId id) noexcept;

}  // namespace trimora_app
