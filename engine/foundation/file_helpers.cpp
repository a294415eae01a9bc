// File and folder helpers on the platform file system.
#include "engine/foundation/file_helpers.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "engine/foundation/path_core.h"
#include "platform/fs.h"
#include "platform/trash.h"

using namespace pathcore;

namespace {

const PathRules& kRules = kFileSystemPathRules;

bool IsEmptyPath(const char16_t* path) noexcept { return !path || path[0] == 0; }

std::u16string_view PathView(const char16_t* path) noexcept { return MakeView(path, kWholeText); }

ComPtr<IMemoryPartData> WideData(std::u16string_view text) noexcept
{
    if (text.size() >= kWholeText / 2)
        return nullptr;
    return MemoryPartDataFromWide(text.data(), static_cast<UINT>(text.size()));
}

// folder + "/" (unless folder is empty or ends with one) + name; false when longer than the
// path limit allows, since a cut path could name another file.
bool JoinPath(std::u16string_view folder, std::u16string_view name, std::u16string& out)
{
    const bool separator = !folder.empty() && !EndsWithSeparator(folder, kRules);
    const size_t length = folder.size() + (separator ? 1 : 0) + name.size();
    if (length > kRules.maxLength - 1)
        return false;
    out.assign(folder);
    if (separator)
        out += InsertedSeparator(kRules);
    out += name;
    return true;
}

int CreateLevels(std::u16string_view folder, plat::FsError* trouble, std::vector<std::u16string>* made) noexcept
{
    const std::u16string_view f = folder.substr(0, ContentEnd(folder, kRules));
    const size_t root = RootEnd(f, kRules);
    if (root == kNone)
        return 0;
    int created = 0;
    for (size_t i = root; i < f.size();) {
        i = SkipSeparators(f, kRules, i);
        while (i < f.size() && !IsSeparator(f[i], kRules))
            ++i;
        const plat::FsError error = plat::CreateDirectory(f.substr(0, i));
        if (error == plat::FsError::Ok) {
            ++created;
            // Without room to note it, the folder is only not removed again.
            if (made)
                GuardedCall(false, [&] {
                    made->emplace_back(f.substr(0, i));
                    return true;
                });
        } else if (trouble && error != plat::FsError::Exists && *trouble == plat::FsError::Ok)
            *trouble = error;
    }
    return created;
}

class FolderWalk {
public:
    FolderWalk(const char16_t* pattern, IMemoryDataCollection* files, IMemoryDataCollection* folders,
               const std::atomic<uint8_t>* cancel) noexcept
        : m_pattern(pattern), m_files(files), m_folders(folders), m_cancel(cancel)
    {}

    HRESULT Walk(std::u16string_view folder, int depth)
    {
        std::u16string path;
        // The search itself must be expressible: folder joined with what is searched for.
        if (!JoinPath(folder, depth == 0 && m_pattern ? PathView(m_pattern) : u"*.*", path))
            return E_FAIL;
        std::vector<plat::DirEntry> entries;
        const plat::FsError listed = plat::ListDirectory(folder, entries);
        if (listed == plat::FsError::NotFound)
            return S_FALSE;
        if (listed != plat::FsError::Ok)
            return E_FAIL;
        if (depth == 0 && m_pattern && !AnyEntryMatchesIgnoringCase(entries))
            return S_FALSE;
        for (const plat::DirEntry& entry : entries) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed) != 0)
                return E_ABORT;
            if (entry.kind == plat::FileKind::Directory && depth == 0)
                continue;
            if (!JoinPath(folder, entry.name, path))
                return E_FAIL;
            const HRESULT hr =
                entry.kind == plat::FileKind::Directory ? EnterFolder(path, depth) : AddFile(entry, path);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

private:
    HRESULT EnterFolder(const std::u16string& path, int depth)
    {
        const HRESULT hr = Add(m_folders, path);
        if (FAILED(hr))
            return hr;
        return Walk(path, depth < 0 ? depth : depth - 1);
    }

    // Regular files, and links to regular files; a linked folder is neither listed nor entered,
    // so a link can neither loop the walk nor lead it out of the tree.
    HRESULT AddFile(const plat::DirEntry& entry, const std::u16string& path)
    {
        if (entry.kind == plat::FileKind::Link) {
            plat::FileInfo target;
            if (plat::Stat(path, target, true) != plat::FsError::Ok || target.kind != plat::FileKind::File)
                return S_OK;
        } else if (entry.kind != plat::FileKind::File) {
            return S_OK;
        }
        if (m_pattern && !WildcardMatchW(entry.name.c_str(), kRules, m_pattern))
            return S_OK;
        return Add(m_files, path);
    }

    static HRESULT Add(IMemoryDataCollection* collection, std::u16string_view path) noexcept
    {
        if (!collection)
            return S_OK;
        ComPtr<IMemoryPartData> data = WideData(path);
        if (!data || collection->Insert(data.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
        return S_OK;
    }

    // Whether a directory search for the pattern would find anything; such a search also
    // sees "." and "..", and matches names regardless of case.
    bool AnyEntryMatchesIgnoringCase(const std::vector<plat::DirEntry>& entries) const noexcept
    {
        const std::u16string_view pattern = PathView(m_pattern);
        if (pattern == u"*.*" || MatchWildcard(u".", pattern, true) || MatchWildcard(u"..", pattern, true))
            return true;
        for (const plat::DirEntry& entry : entries) {
            if (MatchWildcard(entry.name, pattern, true))
                return true;
        }
        return false;
    }

    const char16_t* m_pattern;
    IMemoryDataCollection* m_files;
    IMemoryDataCollection* m_folders;
    const std::atomic<uint8_t>* m_cancel;
};

}  // namespace

INT64 GetFileSize64(const char16_t* path) noexcept
{
    if (IsEmptyPath(path))
        return -1;
    plat::FileInfo info;
    if (plat::Stat(PathView(path), info, true) != plat::FsError::Ok)
        return -1;
    return info.kind == plat::FileKind::Directory ? 0 : info.size;
}

bool IsDirectory(const char16_t* path) noexcept
{
    if (IsEmptyPath(path))
        return false;
    plat::FileInfo info;
    return plat::Stat(PathView(path), info, true) == plat::FsError::Ok && info.kind == plat::FileKind::Directory;
}

HRESULT CopyFileHr(const char16_t* source, const char16_t* target) noexcept
{
    if (IsEmptyPath(source) || IsEmptyPath(target))
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        // Copying a file onto itself would truncate it before it is read.
        if (plat::IsSameFile(PathView(source), PathView(target)))
            return E_FAIL;
        return ResultOfFsError(plat::CopyFile(PathView(source), PathView(target)));
    });
}

HRESULT MoveFileHr(const char16_t* source, const char16_t* target, bool failIfExists) noexcept
{
    if (IsEmptyPath(source) || IsEmptyPath(target))
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        const plat::FsError error = plat::MoveFile(PathView(source), PathView(target), !failIfExists);
        // A move that must not replace fails plainly when the target is there or refused.
        if (failIfExists && (error == plat::FsError::AccessDenied || error == plat::FsError::Exists))
            return E_FAIL;
        return ResultOfFsError(error);
    });
}

ComPtr<IMemoryPartData> GetTempFolderData() noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<IMemoryPartData> {
        const std::u16string folder = plat::GetTempDir();
        if (folder.size() > kRules.maxLength - 1)
            return nullptr;
        return WideData(folder);
    });
}

ComPtr<IMemoryPartData> MakeTempFileName() noexcept
{
    const ComPtr<IMemoryPartData> folder = GetTempFolderData();
    const ComPtr<IMemoryPartData> name = NewGuidName();
    if (!folder || !name)
        return nullptr;
    return BuildPathData(kRules, static_cast<const char16_t*>(folder->GetConstData()),
                         static_cast<const char16_t*>(name->GetConstData()));
}

int CreateFolderTree(const char16_t* path) noexcept
{
    if (IsEmptyPath(path))
        return -1;
    const std::u16string_view p = PathView(path);
    const size_t last = LastSeparator(p, kRules);
    // A bare file name lies in the current folder: there is nothing to create.
    if (last == kNone)
        return 0;
    return CreateLevels(last + 1 == p.size() ? p : p.substr(0, last), nullptr, nullptr);
}

int CreateFolderLevels(const char16_t* folder, plat::FsError* trouble, std::vector<std::u16string>* made) noexcept
{
    if (IsEmptyPath(folder))
        return -1;
    return CreateLevels(PathView(folder), trouble, made);
}

HRESULT WalkFolderTree(const char16_t* folder, const char16_t* pattern, IMemoryDataCollection* files,
                       IMemoryDataCollection* folders, int depth, const std::atomic<uint8_t>* cancel) noexcept
{
    if (IsEmptyPath(folder))
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        return FolderWalk(pattern, files, folders, cancel).Walk(PathView(folder), depth);
    });
}

HRESULT DeletePath(const char16_t* path, bool toRecycleBin) noexcept
{
    if (IsEmptyPath(path))
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        // When no trash can take the entry it stays: recycling never falls back to deleting.
        const plat::FsError error = toRecycleBin ? plat::MoveToTrash(PathView(path)) : plat::DeleteTree(PathView(path));
        // A folder that filled again while it was emptied is no refused overwrite.
        return ResultOfFsError(error == plat::FsError::Exists ? plat::FsError::Other : error);
    });
}

HRESULT DeleteExistingPath(const char16_t* path, bool toRecycleBin) noexcept
{
    if (IsEmptyPath(path))
        return E_INVALIDARG;
    if (toRecycleBin)
        return DeletePath(path, true);
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        // The link itself is examined: a link to a folder is removed as a link.
        plat::FileInfo info;
        if (plat::Stat(PathView(path), info, false) == plat::FsError::Ok && info.kind == plat::FileKind::Directory)
            return DeletePath(path, false);
        return ResultOfFsError(plat::DeleteFile(PathView(path)));
    });
}
