// Whether each command is enabled and checked, from a snapshot of what the program shows. The
// frame's and the view's update handlers fill a UiState and ask here; nothing else decides.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "trimora/types.h"

namespace trimora_app {

// Items of the application queue counted by status bit (bit n counts items with status 1 << n).
struct StatusCounts {
    std::array<int32_t, 16> byBit{};
    void Add(DWORD status) noexcept;
    int32_t Count(DWORD mask) const noexcept;
};

enum class ActiveTab { Targets, Report };

// What a rule needs to know of one selected item.
struct SelectedItemFacts {
    DWORD status = 0;
    bool hasOwnSettings = false;
    bool originalExists = false;
    bool outputExists = false;
    bool outputIsOriginal = false;  // the output path names the original itself
    bool ownedByAppQueue = true;  // false for children of folders, archives and documents
};

struct UiState {
    bool queueRunning = false;
    bool workerBusy = false;  // a worker thread is alive and not idle
    StatusCounts counts;
    bool autoQueue = false;
    bool autoProperty = false;
    ActiveTab activeTab = ActiveTab::Targets;
    int32_t activeRowCount = 0;
    std::vector<SelectedItemFacts> selected;  // the active list's selected rows
    std::optional<SelectedItemFacts> focusedItem;  // the item per-item settings act on
    bool clipboardHasPaths = false;
    bool logPaneShown = false;
    bool folderPaneShown = false;
    int32_t applicationLook = 215;
};

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
};

// The state of command id; an id the program does not handle is disabled.
CommandState EvaluateCommand(int32_t id, const UiState& state);
// Whether id has a rule of its own (every row of the command table has one).
bool HasRule(int32_t id);

// An item that is being processed or stopping: its settings and files are the worker's.
constexpr bool IsBusyStatus(DWORD status) noexcept { return (status & 0xF0) != 0; }

}  // namespace trimora_app
