// File and folder helpers over the platform file system, with result codes: size and kind,
// copy and move, temporary names, creating folder chains, walking a tree, deleting.
//
// Paths are UTF-16 file-system paths ("/" only). NULL or empty paths are refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/unknown_impl.h"
#include "platform/fs.h"
#include "platform/fs_result.h"
#include "platform/types.h"
#include "trimora/memory_data.h"
#include "trimora/result_codes.h"

// The result code of a file error or errno value: the platform's one mapping.
using plat::ResultOfErrno;
using plat::ResultOfFsError;

// The size with links followed; 0 for a folder; -1 when the path cannot be examined.
INT64 GetFileSize64(const char16_t* path) noexcept;
// The path (links followed) is a folder.
bool IsDirectory(const char16_t* path) noexcept;
// Copies a file, replacing an existing target. E_FAIL when both name the same file;
// E_ACCESSDENIED when access is refused (a read-only target included); other failures as
// ResultOfFsError maps them.
HRESULT CopyFileHr(const char16_t* source, const char16_t* target) noexcept;
// Moves a file, across file systems by copying. With failIfExists an existing target is kept
// and the move fails (E_FAIL, also for a refused access); else a refused access gives E_ACCESSDENIED.
// Other failures as ResultOfFsError maps them.
HRESULT MoveFileHr(const char16_t* source, const char16_t* target, bool failIfExists) noexcept;
// The temporary folder with its trailing separator; none when it does not fit the path limit.
ComPtr<IMemoryPartData> GetTempFolderData() noexcept;
// The temporary folder followed by 32 lower-case hex digits of a new GUID; nothing is created.
ComPtr<IMemoryPartData> MakeTempFileName() noexcept;
// Creates the folders leading to a file path (its last component is the file name and is not
// created; a path ending with a separator is a folder). -1 for an empty path, else the number
// of folders created.
int CreateFolderTree(const char16_t* path) noexcept;
// Creates every missing folder along folder; returns how many were created (-1 for an empty
// path). Folders that exist or cannot be made are passed over; trouble, when given, receives
// why the first one that could not be made failed (left as it is when none failed); made, when
// given, receives the path of each folder created, outermost first.
int CreateFolderLevels(const char16_t* folder, plat::FsError* trouble = nullptr,
                       std::vector<std::u16string>* made = nullptr) noexcept;
// Lists the files (matching pattern; NULL: all) and subfolders of folder in name order into
// the collections (either may be NULL). depth 0 is the folder itself, n goes n levels down,
// negative means the whole tree. Linked folders are never entered. S_FALSE when the folder is
// missing, or at depth 0 when no entry matches pattern ignoring case; E_ABORT once *cancel is
// set; E_FAIL when a folder cannot be read or a path would be too long.
HRESULT WalkFolderTree(const char16_t* folder, const char16_t* pattern, IMemoryDataCollection* files,
                       IMemoryDataCollection* folders, int depth, const std::atomic<uint8_t>* cancel) noexcept;
// Removes a file, link or folder tree (links are removed, never followed), or moves it to the
// trash. When the trash cannot take it, it stays and the result is E_FAIL.
HRESULT DeletePath(const char16_t* path, bool toRecycleBin) noexcept;
// As DeletePath for a folder or with the trash; a file or link (never its target) is unlinked:
// E_ACCESSDENIED when refused (a read-only file included), E_FAIL otherwise (a missing path too).
HRESULT DeleteExistingPath(const char16_t* path, bool toRecycleBin) noexcept;
