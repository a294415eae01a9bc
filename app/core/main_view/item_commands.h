// The commands on the main view's items: add, remove, reprocess, clear the lists, clear
// per-item settings, open, recycle originals and delete outputs. Rows are indexes into the
// active list; questions go to the prompter, file operations to the shell.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/main_frame/command_rules.h"
#include "app/core/main_view/prompter.h"
#include "app/core/main_view/shell.h"
#include "app/core/main_view/view_lists.h"

namespace trimora_app {

class ItemCommands {
public:
    ItemCommands(AppContext& context, ViewLists& lists, IPrompter& prompter, IShell& shell) noexcept
        : m_context(context), m_lists(lists), m_prompter(prompter), m_shell(shell)
    {}

    // An absolute path not listed yet becomes an item of the application queue and the target
    // list; false when refused (empty, relative, listed, no item for it).
    bool AddPath(std::u16string_view path);
    // Each path in order; how many were added.
    int32_t AddPaths(std::span<const std::u16string> paths);

    // After a Yes: the rows leave the active list and, from the target list, the application
    // queue. An item being processed is cancelled first; one that does not stop stays listed.
    int32_t Remove(ActiveTab tab, std::span<const int32_t> rows);
    // Finished items of the application queue back to Ready, off the report.
    int32_t Reprocess(ActiveTab tab, std::span<const int32_t> rows);
    // After a Yes (No by default): every list emptied; refused while a worker is busy.
    bool ClearLists();
    // After a Yes: the rows' own settings cleared, except on items being processed.
    int32_t ClearSettings(ActiveTab tab, std::span<const int32_t> rows);
    // The item whose own settings may be edited: none while it is being processed.
    ComPtr<ITrimoraItem> ItemForSettings(ActiveTab tab, int32_t row) const;

    int32_t OpenOriginals(ActiveTab tab, std::span<const int32_t> rows);
    int32_t OpenOutputs(ActiveTab tab, std::span<const int32_t> rows);
    // The rows' original paths, in row order (for the clipboard).
    std::vector<std::u16string> OriginalPaths(ActiveTab tab, std::span<const int32_t> rows) const;

    // Originals into the trash, outputs deleted, after a question; how many the shell handled.
    // Items being processed, or waiting while the queue runs, are skipped; so are outputs that
    // are (or hold) the original.
    int32_t RecycleOriginals(ActiveTab tab, std::span<const int32_t> rows);
    int32_t DeleteOutputs(ActiveTab tab, std::span<const int32_t> rows);

private:
    std::vector<ComPtr<ITrimoraItem>> ItemsAt(ActiveTab tab, std::span<const int32_t> rows) const;
    bool FilesAreFree(ITrimoraItem& item) const;
    bool StopIfProcessing(ITrimoraItem& item);

    AppContext& m_context;
    ViewLists& m_lists;
    IPrompter& m_prompter;
    IShell& m_shell;
};

}  // namespace trimora_app
