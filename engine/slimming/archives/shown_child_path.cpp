// How a report names what a folder, archive or Office document held, exported for programs: the
// container's shown path, then the file's path below the folder, or the entry's name below the
// private work folder the engine unpacked the archive or package into.
#include <string>

#include "engine/foundation/guarded_call.h"
#include "platform/fs.h"
#include "platform/temp_names.h"
#include "trimora/folder.h"
#include "trimora/office_document.h"
#include "trimora/program_support.h"

namespace {

std::u16string WithoutTrailingSlashes(std::u16string path)
{
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    return path;
}

// path below folder without it and its separator; empty when it does not lie below folder.
std::u16string Below(std::u16string_view folder, std::u16string_view path)
{
    if (folder.empty() || path.size() <= folder.size() + 1 || path.substr(0, folder.size()) != folder ||
        path[folder.size()] != u'/')
        return {};
    return std::u16string(path.substr(folder.size() + 1));
}

// An archive's entries lie in a work folder of their own, named as the engine's temporaries are,
// directly in the temporary folder.
std::u16string EntryName(std::u16string_view path)
{
    const std::u16string inTemporaryFolder = Below(WithoutTrailingSlashes(plat::GetTempDir()), path);
    const size_t slash = inTemporaryFolder.find(u'/');
    if (slash == std::u16string::npos)
        return {};
    std::string workFolder;
    if (plat::PathToFs(std::u16string_view(inTemporaryFolder).substr(0, slash), workFolder) != plat::FsError::Ok ||
        plat::TempNameOwner(workFolder) == 0)
        return {};
    return inTemporaryFolder.substr(slash + 1);
}

}  // namespace

namespace trimora {

ITrimoraQueue* InnerQueueOf(ITrimoraItem* item) noexcept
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

bool ShownChildPath(std::u16string_view containerShown, ITrimoraItem* container, ITrimoraItem* child,
                    std::u16string& out) noexcept
{
    const bool made = GuardedCall(false, [&] {
        out.clear();
        if (!container || !child)
            return true;
        const std::u16string shown = WithoutTrailingSlashes(std::u16string(containerShown));
        const std::u16string path = child->GetOriginalFileName();
        if (IsFolderDataType(container->GetDataType())) {
            const std::u16string relative = Below(WithoutTrailingSlashes(container->GetOriginalFileName()), path);
            out = shown + u"/" + (relative.empty() ? path : relative);
            return true;
        }
        const std::u16string entry = EntryName(path);
        out = shown + u"!/" + (entry.empty() ? path : entry);
        return true;
    });
    if (!made)
        out.clear();
    return made;
}

}  // namespace trimora
