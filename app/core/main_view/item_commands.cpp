/*
 * Carries out the item commands on the rows of the active list. Rows are first resolved to items
 * by ItemsAt, then items that do not fit are skipped, and the result tells how many were handled.
 * The target and report lists show items whose processing belongs to the application queue, so a
 * change often has to reach more than one list. Commands that remove, clear or delete ask the
 * prompter before they change anything, and those touching a busy item either stop the worker or
 * leave the item alone.
 */
#include "app/core/main_view/item_commands.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/core/display_text.h"
#include "app/core/main_frame/item_facts.h"
#include "app/core/strings.h"
#include "trimora/program_support.h"

namespace trimora_app {

namespace {

// Long enough for the worker to finish the step it is in; the queue's own stop waits as long.
constexpr DWORD kStopTimeoutMs = 20000;

// Does not follow links: a link to a folder is no directory here, so DeleteOutputs removes the
// link and not the tree behind it.
bool IsDirectory(const std::u16string& path)
{
    std::string bytes;
    struct stat info {};
    return trimora::TextToFsBytes(path, bytes) && ::lstat(bytes.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Resolves all rows before the caller changes a list, so later removals cannot shift the indexes.
// Rows without an item are dropped, so the result may be shorter than rows and its positions need
// not match them.
std::vector<ComPtr<ITrimoraItem>> ItemCommands::ItemsAt(ActiveTab tab, std::span<const int32_t> rows) const
{
    std::vector<ComPtr<ITrimoraItem>> items;
    ITrimoraQueue* list = m_lists.Of(tab == ActiveTab::Report);
    for (int32_t row : rows)
        if (ITrimoraItem* item = list ? list->GetItem(row) : nullptr)
            items.emplace_back(item);
    return items;
}

bool ItemCommands::AddPath(std::u16string_view path)
{
    ITrimoraQueue* app = m_context.Queue();
    ITrimoraQueue* targets = m_lists.targets.Get();
    // An embedded NUL has to be refused because the engine gets the path through c_str(), where
    // the text would end early and name another file.
    if (!app || !targets || path.empty() || path.front() != u'/' || path.find(u'\0') != std::u16string_view::npos)
        return false;
    // A string_view need not end in a NUL, so the calls below need this copy.
    const std::u16string text(path);
    ComPtr<ITrimoraItem> listed;
    targets->FindByPath(listed.Put(), text.c_str(), 0);
    if (listed)
        return false;
    ComPtr<ITrimoraItem> item;
    if (FAILED(app->CreateItemForPath(item.Put(), text.c_str(), nullptr, -1)) || !item)
        return false;
    item->UpdateOutputFileSize(true);
    // The same item goes into both lists: the application queue processes it and the target list
    // shows it.
    app->Insert(item.Get(), -1, 0, nullptr);
    targets->Insert(item.Get(), -1, 0, nullptr);
    return true;
}

// A path given twice is added once, because each AddPath first searches the target list that the
// previous one extended.
int32_t ItemCommands::AddPaths(std::span<const std::u16string> paths)
{
    int32_t added = 0;
    for (const std::u16string& path : paths)
        added += AddPath(path) ? 1 : 0;
    return added;
}

// True means the item is not busy and may be removed, whether or not a stop was needed.
bool ItemCommands::StopIfProcessing(ITrimoraItem& item)
{
    if (!IsBusyStatus(item.GetStatus()))
        return true;
    ITrimoraQueue* app = m_context.Queue();
    ComPtr<ITrimoraItem> current;
    app->GetCurrentItem(current.Put());
    if (current.Get() != &item)
        return false;  // the worker of another queue (a folder's inner queue) has it
    // Stopping the worker cancels the item it is on; the caller starts it again.
    app->Stop(kStopTimeoutMs, true);
    // The status is read again because the stop may run out of time with the item still busy; the
    // caller then has to keep it.
    return !IsBusyStatus(item.GetStatus());
}

int32_t ItemCommands::Remove(ActiveTab tab, std::span<const int32_t> rows)
{
    if (rows.empty())
        return 0;
    if (!m_prompter.AskYesNo(WithNumber(texts::kAskRemove, static_cast<int64_t>(rows.size())), true))
        return 0;
    ITrimoraQueue* app = m_context.Queue();
    ITrimoraQueue* list = m_lists.Of(tab == ActiveTab::Report);
    // Must be read before the loop, since stopping an item there also stops the queue and would
    // hide that it was running.
    const bool wasRunning = app && app->IsRunning();
    std::vector<int32_t> ordered(rows.begin(), rows.end());
    // Highest row first: rows 2, 5, 3 are handled as 5, 3, 2.
    std::sort(ordered.rbegin(), ordered.rend());
    int32_t removed = 0;
    bool stopped = false;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, ordered)) {
        if (tab == ActiveTab::Targets) {
            // Noted before the stop, after which the status no longer shows that the item was
            // busy. It stays true for the rest of the loop, so one restart at the end covers all
            // stops.
            stopped = stopped || IsBusyStatus(item->GetStatus());
            // An item that did not stop is left in both lists, as the worker may still be using
            // it.
            if (!StopIfProcessing(*item.Get()))
                continue;
            app->Remove(item.Get(), 0);
        }
        list->Remove(item.Get(), 0);
        ++removed;
    }
    // Restarts just when a busy item was met and the queue had been running or starts by itself;
    // removing idle items does not start a stopped queue.
    if (stopped && (wasRunning || m_context.IsAutoQueue()))
        app->Start();
    return removed;
}

// The temporary queue collects the items put back, so that the report can drop them in one call.
// It also supplies the count.
int32_t ItemCommands::Reprocess(ActiveTab tab, std::span<const int32_t> rows)
{
    ITrimoraQueue* app = m_context.Queue();
    ComPtr<ITrimoraQueue> again;
    if (!app || FAILED(CreateTrimoraQueue(again.Put())))
        return 0;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, rows)) {
        const SelectedItemFacts facts = FactsOf(*item.Get(), *app);
        // The command is enabled when one selected item fits, so the others have to be sorted out
        // here. Children of folders or archives fail the ownership test and keep their status.
        if ((facts.status & StatusMaskFinished) == 0 || !facts.ownedByAppQueue)
            continue;
        item->SetStatus(StatusReady);
        // The old result is reset along with the status; otherwise a waiting item would still
        // carry the outcome of its last run.
        item->SetResultCode(ItemNotProcessedResult);
        again->Insert(item.Get(), -1, 0, nullptr);
    }
    const int32_t count = again->GetCount();
    if (count > 0)
        m_lists.report->RemoveItemsOf(again.Get(), 0, nullptr);
    if (count > 0 && m_context.IsAutoQueue())
        app->Start();
    return count;
}

bool ItemCommands::ClearLists()
{
    ITrimoraQueue* app = m_context.Queue();
    // Asked before the question, so that the user is not asked about something that would be
    // refused anyway.
    if (!app || IsWorkerBusy(*app))
        return false;
    if (!m_prompter.AskYesNo(texts::kAskClearLists, false))
        return false;
    if (IsWorkerBusy(*app))
        return false;  // the worker woke while the question was open
    // The queue, both lists and the record of shown paths are emptied together; a partial clear
    // would leave them disagreeing about which items exist.
    app->Clear();
    m_lists.targets->Clear();
    m_lists.report->Clear();
    m_lists.shownPaths.Clear();
    return true;
}

// Busy items are skipped and not counted: with three rows, one of them busy, the result is 2.
int32_t ItemCommands::ClearSettings(ActiveTab tab, std::span<const int32_t> rows)
{
    if (rows.empty() ||
        !m_prompter.AskYesNo(WithNumber(texts::kAskClearSettings, static_cast<int64_t>(rows.size())), false))
        return 0;
    int32_t cleared = 0;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, rows)) {
        if (IsBusyStatus(item->GetStatus()))
            continue;
        item->ClearSettings();
        ++cleared;
    }
    return cleared;
}

// Wraps the row in an array to reuse ItemsAt. A row without an item gives null just as a busy item
// does, so the caller has to test the result.
ComPtr<ITrimoraItem> ItemCommands::ItemForSettings(ActiveTab tab, int32_t row) const
{
    const int32_t rows[] = {row};
    std::vector<ComPtr<ITrimoraItem>> items = ItemsAt(tab, rows);
    if (items.empty() || IsBusyStatus(items.front()->GetStatus()))
        return nullptr;
    return items.front();
}

// Paths that no longer exist are passed over before the shell is asked, and just the files it
// reports as opened are counted.
int32_t ItemCommands::OpenOriginals(ActiveTab tab, std::span<const int32_t> rows)
{
    int32_t opened = 0;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, rows))
        if (const std::u16string path = item->GetOriginalFileName(); PathExists(path))
            opened += m_shell.OpenFile(path) ? 1 : 0;
    return opened;
}

int32_t ItemCommands::OpenOutputs(ActiveTab tab, std::span<const int32_t> rows)
{
    int32_t opened = 0;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, rows))
        if (const std::u16string path = item->GetOutputFileName(); PathExists(path))
            opened += m_shell.OpenFile(path) ? 1 : 0;
    return opened;
}

// Existence is not checked, so the path of a vanished file is included too.
std::vector<std::u16string> ItemCommands::OriginalPaths(ActiveTab tab, std::span<const int32_t> rows) const
{
    std::vector<std::u16string> paths;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, rows))
        paths.push_back(item->GetOriginalFileName());
    return paths;
}

// A Ready item counts as taken while the queue runs, because the worker may reach it at any
// moment. With the queue stopped, the same item is free.
bool ItemCommands::FilesAreFree(ITrimoraItem& item) const
{
    const DWORD status = item.GetStatus();
    ITrimoraQueue* app = m_context.Queue();
    return !IsBusyStatus(status) && !((status & StatusReady) && app && app->IsRunning());
}

int32_t ItemCommands::RecycleOriginals(ActiveTab tab, std::span<const int32_t> rows)
{
    std::vector<std::u16string> paths;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, rows))
        if (std::u16string path = item->GetOriginalFileName(); FilesAreFree(*item.Get()) && PathExists(path))
            paths.push_back(std::move(path));
    // The paths are filtered before the question, so a selection with nothing to recycle gets a
    // notice and no pointless question.
    if (paths.empty()) {
        m_prompter.Inform(texts::kNoOriginalToDelete);
        return 0;
    }
    if (!m_prompter.AskYesNo(WithNumber(texts::kAskRecycleOriginals, static_cast<int64_t>(rows.size())), false))
        return 0;
    int32_t done = 0;
    // A failed move does not end the loop; it is left out of the count, so two successes out of
    // three give 2.
    for (const std::u16string& path : paths)
        done += SUCCEEDED(m_shell.MoveToTrash(path)) ? 1 : 0;
    return done;
}

int32_t ItemCommands::DeleteOutputs(ActiveTab tab, std::span<const int32_t> rows)
{
    std::vector<std::u16string> paths;
    for (const ComPtr<ITrimoraItem>& item : ItemsAt(tab, rows))
        if (std::u16string path = item->GetOutputFileName();
            FilesAreFree(*item.Get()) && PathExists(path) && !OutputHoldsOriginal(*item.Get()))
            paths.push_back(std::move(path));
    if (paths.empty()) {
        m_prompter.Inform(texts::kNoOutputToDelete);
        return 0;
    }
    if (!m_prompter.AskYesNo(WithNumber(texts::kAskDeleteOutputs, static_cast<int64_t>(rows.size())), false))
        return 0;
    int32_t done = 0;
    // The kind is looked up for each path because the two deletes differ: LinuxShell's DeleteFile
    // returns E_FAIL for a directory, while DeleteTree removes it with its contents.
    for (const std::u16string& path : paths)
        done += SUCCEEDED(IsDirectory(path) ? m_shell.DeleteTree(path) : m_shell.DeleteFile(path)) ? 1 : 0;
    return done;
}

}  // namespace trimora_app
