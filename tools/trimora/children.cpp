#include "tools/trimora/children.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tools/trimora/text.h"
#include "trimora/folder.h"
#include "trimora/office_document.h"
#include "trimora/queue.h"

namespace trimora_cli {

namespace {

// The folder the engine unpacks archives in: $TMPDIR when it names a folder, else /tmp.
std::u16string TemporaryFolder()
{
    const char* variable = std::getenv("TMPDIR");
    struct stat st;
    std::string folder = variable && *variable && ::stat(variable, &st) == 0 && S_ISDIR(st.st_mode) ? variable : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return FromFsBytes(folder);
}

// path below folder without it and its separator; empty when it does not lie below folder.
std::u16string Below(const std::u16string& folder, const std::u16string& path)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != u'/')
        return {};
    return path.substr(folder.size() + 1);
}

// An archive's entries lie in a work folder of their own directly in the temporary folder.
std::u16string EntryName(const std::u16string& path)
{
    const std::u16string inWorkFolder = Below(TemporaryFolder(), path);
    const size_t slash = inWorkFolder.find(u'/');
    return slash == std::u16string::npos ? std::u16string() : inWorkFolder.substr(slash + 1);
}

void Collect(const std::u16string& containerPath, ITrimoraItem* container, std::vector<ChildItem>& out)
{
    ITrimoraQueue* inner = InnerQueueOf(container);
    if (!inner)
        return;
    const int32_t count = inner->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        ITrimoraItem* child = inner->GetItem(i);
        if (!child)
            continue;
        ChildItem entry{ChildPath(containerPath, container, child), containerPath, ComPtr<ITrimoraItem>(child)};
        const std::u16string shown = entry.path;
        out.push_back(std::move(entry));
        Collect(shown, child, out);
    }
}

}  // namespace

ITrimoraQueue* InnerQueueOf(ITrimoraItem* item)
{
    if (!item)
        return nullptr;
    const ComPtr<ITrimoraItem> held(item);
    ComPtr<ITrimoraFolder> folder;
    if (SUCCEEDED(held.As(folder)) && folder)
        return folder->GetInnerQueue();
    ComPtr<ITrimoraOfficeDocument> document;
    if (SUCCEEDED(held.As(document)) && document)
        return document->GetInnerQueue();
    return nullptr;
}

std::u16string ChildPath(const std::u16string& containerShown, ITrimoraItem* container, ITrimoraItem* child)
{
    std::u16string containerPath = containerShown;
    while (containerPath.size() > 1 && containerPath.back() == u'/')
        containerPath.pop_back();
    const std::u16string path = child->GetOriginalFileName();
    if (IsFolderDataType(container->GetDataType())) {
        std::u16string root = container->GetOriginalFileName();
        while (root.size() > 1 && root.back() == u'/')
            root.pop_back();
        const std::u16string relative = Below(root, path);
        return containerPath + u"/" + (relative.empty() ? path : relative);
    }
    const std::u16string entry = EntryName(path);
    return containerPath + u"!/" + (entry.empty() ? path : entry);
}

std::vector<ChildItem> ChildrenOf(const std::u16string& containerPath, ITrimoraItem* container)
{
    std::vector<ChildItem> children;
    Collect(containerPath, container, children);
    return children;
}

}  // namespace trimora_cli
