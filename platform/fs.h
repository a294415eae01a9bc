// The file system as the engine sees it: UTF-16 paths, "/" as the only separator, 64-bit
// sizes, no link ever followed by a destructive operation, and Windows' read-only attribute
// emulated (a file without write bits is read-only for copy, replace and delete, even for root).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace plat {

// Changed: a file is no longer the one a caller read (see FileIdentity).
enum class FsError { Ok, AccessDenied, NotFound, Exists, CrossDevice, TooLong, Changed, Other };

// Maps an errno value onto FsError.
FsError FsErrorFromErrno(int error) noexcept;
// The current errno as FsError, never Ok: a call that failed without setting errno still failed.
FsError LastFsError() noexcept;

enum class FileKind { File, Directory, Link, Other };

struct FileInfo {
    int64_t size = 0;
    FileKind kind = FileKind::Other;
    bool readOnly = false;  // no write bit at all
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
};

// The file a path named when it was read, and its state then: a later look that finds another
// file, or the same one with another size, modification time or inode change time, shows that it
// changed. The change time moves with every write, truncation, rename, link and chmod and cannot
// be set back, so a same-size save that puts the modification time back still shows (on kernels
// with fine-grained timestamps always; with coarse ones, unless it lands in the clock tick of the
// change before it). A chmod or a new link therefore counts as a change too.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a stat describes.
FileIdentity IdentityOfStat(const struct ::stat& st) noexcept;

// The path's byte form for the kernel: UTF-8 with surrogate escape. TooLong when it does not fit
// PATH_MAX (counted in bytes), Other when no file name can hold the text.
FsError PathToFs(std::u16string_view path, std::string& out);

// followLinks false describes a link itself (kind Link).
FsError Stat(std::u16string_view path, FileInfo& info, bool followLinks);

// Something stands at path: a file, a folder, or a link (dangling or not, not followed).
bool EntryExists(std::u16string_view path);
// Nothing stands at path (it, or a folder on its way, is missing); false when the path cannot be
// looked at for another reason (too long, access refused).
bool IsGone(std::u16string_view path);

// The identity of the file path names now (links followed).
FsError IdentityOf(std::u16string_view path, FileIdentity& identity);

// Ok when a file could be created at path: TooLong when its byte form does not fit PATH_MAX or
// its last component is longer than the file names its folder's file system takes (NAME_MAX
// when the folder cannot be asked). Nothing is created.
FsError CheckNameFits(std::u16string_view path);

// Equal paths, or two existing paths on the same device and inode.
bool IsSameFile(std::u16string_view a, std::u16string_view b);

struct DirEntry {
    std::u16string name;
    FileKind kind = FileKind::Other;  // of the entry itself: a link to a folder is a Link
};

// The entries of a folder without "." and "..", ordered by the names' case fold and then by
// plain ordinal order, so the order is total and the same on every run.
FsError ListDirectory(std::u16string_view folder, std::vector<DirEntry>& entries);

// $TMPDIR when it names a folder, else /tmp; always with a trailing "/".
std::u16string GetTempDir();

// mkdir with mode 0777 (less the umask); Exists when the path is already there.
FsError CreateDirectory(std::u16string_view path);
// rmdir: the folder goes only while it is empty (Exists when it holds anything); a link to a
// folder is never followed.
FsError RemoveEmptyFolder(std::u16string_view path);

// A new, empty file (mode 0600) or folder (mode 0700) in folder, created exclusively under a
// temporary name that carries this process's id (platform/temp_names.h); path receives its full
// path. Every temporary the program makes, these and the ones below, is named so, and the first
// one in a folder removes what dead processes left there.
FsError CreateTempFile(std::u16string_view folder, std::u16string& path);
FsError CreateTempFolder(std::u16string_view folder, std::u16string& path);

// Copies the bytes, mode and modification time of a regular file, replacing an existing
// target through a temporary file in the target's folder and a rename. Refuses (Other) when
// source and target are the same file; AccessDenied for a read-only target.
FsError CopyFile(std::u16string_view source, std::u16string_view target);

// Puts a finished result at target: its bytes are copied into a new file in target's folder
// (mode 0600 while written), flushed, given the permission bits of modeSource (the original
// the result stands for; 0600 kept when it cannot be read) and renamed over target, and the
// folder is synced (platform/atomic_replace.h). Without replace the rename never replaces an
// existing file (Exists). A read-only or folder target is
// AccessDenied; a result that is target itself is Other. A failure leaves target untouched.
FsError PublishFile(std::u16string_view result, std::u16string_view target, bool replace,
                    std::u16string_view modeSource);

// Puts a finished result file of the caller's own (made with CreateTempFile, best in target's
// folder) at target by renaming it: it is flushed, given the permission bits of modeSource as
// PublishFile does, and renamed over target (without replace: never replacing, Exists). With
// expected, target must still be that file just before the rename, else Changed and target
// stays as it is; the folder is synced after the rename. On another file system the bytes are copied as by PublishFile and the result
// removed. A read-only or folder target is AccessDenied. On failure target is untouched and
// the result is the caller's to remove.
FsError PlaceResult(std::u16string_view result, std::u16string_view target, bool replace,
                    std::u16string_view modeSource, const FileIdentity* expected);

// Renames, replacing the target only when replace is set (a no-replace rename otherwise).
// Across file systems: copies into a temporary beside the target, syncs it and renames it to
// the target (without replace, never over an existing file), so a copy cut short never stands
// under the target's name; the source is removed only after that.
FsError MoveFile(std::u16string_view source, std::u16string_view target, bool replace);

// Removes a file or a link (never what it points to); Other for a folder; AccessDenied for a
// read-only file.
FsError DeleteFile(std::u16string_view path);

// Removes a file, a link or a whole folder tree depth-first without following any link, at any
// depth with only a few descriptors open.
FsError DeleteTree(std::u16string_view path);

}  // namespace plat
