/*
 * Reads items and queues of the engine, and the file system, into the plain values the command
 * rules compare. FactsOf gathers what concerns one item, and CountStatuses and IsWorkerBusy
 * describe a whole queue. The answers hold for the moment of the call, as files and the worker can
 * change right after it.
 */
#include "app/core/main_frame/item_facts.h"

#include <sys/stat.h>

#include "trimora/program_support.h"

namespace trimora_app {

namespace {

// lstat looks at a link itself and not at its target, so a dangling link still counts as existing.
// On false, info must not be used.
bool StatOf(const std::u16string& path, struct stat& info)
{
    std::string bytes;
    return !path.empty() && trimora::TextToFsBytes(path, bytes) && ::lstat(bytes.c_str(), &info) == 0;
}

// Compares text without resolving links or "..". The character after the prefix must be a slash,
// so "/a/bc" is not inside "/a/b" but "/a/b/c" is. Trailing slashes of the folder are dropped
// first, except for the root, which ends in its own slash and so skips that test.
bool IsInside(std::u16string_view inner, std::u16string_view folder)
{
    while (folder.size() > 1 && folder.back() == u'/')
        folder.remove_suffix(1);
    return !folder.empty() && inner.size() > folder.size() && inner.substr(0, folder.size()) == folder &&
           (folder == u"/" || inner[folder.size()] == u'/');
}

}  // namespace

bool OutputHoldsOriginal(ITrimoraItem& item)
{
    return OutputIsOriginal(item) || IsInside(item.GetOriginalFileName(), item.GetOutputFileName());
}

bool PathExists(const std::u16string& path)
{
    struct stat info {};
    return StatOf(path, info);
}

bool OutputIsOriginal(ITrimoraItem& item)
{
    const std::u16string original = item.GetOriginalFileName();
    const std::u16string output = item.GetOutputFileName();
    if (output.empty())
        return false;
    // Equal paths count even when no such file exists, since this comes before the file system is
    // asked.
    if (output == original)
        return true;
    struct stat a {};
    struct stat b {};
    // Catches two hard links to one file, which differ in path but share device and inode.
    return StatOf(original, a) && StatOf(output, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool HasOwnSettings(ITrimoraItem& item)
{
    if (item.GetParam() || item.GetFileNameChanges())
        return true;
    ComPtr<ITrimoraFolder> folder;
    item.QueryInterface(IidOf<ITrimoraFolder>(), folder.PutVoid());
    // An item that is no folder has none of the further settings read below.
    if (!folder)
        return false;
    return folder->GetTrimoraParams() || folder->GetFolderFileNameChanges() || folder->GetFolderFolderNameChanges() ||
           folder->GetArchivedFileNameChanges() || folder->GetArchivedFolderNameChanges();
}

SelectedItemFacts FactsOf(ITrimoraItem& item, ITrimoraQueue& appQueue)
{
    const ComPtr<ITrimoraQueue> owner = item.GetOwner();
    // An item belongs to the application queue when that queue is its owner and also finds it in
    // its list; the owner alone does not suffice.
    return SelectedItemFacts{
        .status = item.GetStatus(),
        .hasOwnSettings = HasOwnSettings(item),
        .originalExists = PathExists(item.GetOriginalFileName()),
        .outputExists = PathExists(item.GetOutputFileName()),
        .outputIsOriginal = OutputHoldsOriginal(item),
        .ownedByAppQueue = owner.Get() == &appQueue && appQueue.Find(&item, 0) >= 0,
    };
}

// Walks a snapshot, so the indexes do not depend on the live queue. Without a snapshot, all counts
// stay zero.
StatusCounts CountStatuses(ITrimoraQueue& queue)
{
    StatusCounts counts;
    ComPtr<ITrimoraQueue> snapshot;
    queue.CreateSnapshot(snapshot.Put());
    for (int32_t i = 0; snapshot && i < snapshot->GetCount(); ++i)
        if (ITrimoraItem* item = snapshot->GetItem(i))
            counts.Add(item->GetStatus());
    return counts;
}

bool IsWorkerBusy(ITrimoraQueue& queue)
{
    // S_OK idle, E_FAIL no worker (or it ended), E_PENDING busy.
    return queue.WaitIdle(0, false) == E_PENDING;
}

}  // namespace trimora_app
