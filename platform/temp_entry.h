// Temporary files and folders that remove themselves: made exclusively under a name of the
// temporary pattern (platform/temp_names.h), and removed with whatever was put there when the
// owner goes out of scope, unless the name was committed into place or released.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace plat {

class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Moving hands the name on; a file the target held is removed first.
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    ~TempFile();

    // A new, empty file (mode 0600, whatever the umask) in folder, open for writing. The first
    // temporary this process makes in a folder removes what dead processes left there.
    FsError Create(const std::string& folder);
    FsError Create(std::u16string_view folder);

    // -1 before Create and after CloseDescriptor.
    int Descriptor() const noexcept { return m_fd.get(); }
    // Closes the descriptor (its failure counts: written data may be lost), so that others
    // write the file by its name.
    FsError CloseDescriptor() noexcept;

    bool Empty() const noexcept { return m_path.empty(); }
    const std::string& FsPath() const noexcept { return m_path; }
    std::u16string Path() const;

    // The last steps of an atomic replacement: the file is flushed to the disk, given mode and
    // renamed to target (over an existing file only with replace, else Exists), while target
    // still is the expected file (else Changed), and target's folder is synced. On success the
    // name is target's; on failure target is untouched and the temporary still ours.
    FsError Commit(const std::string& target, mode_t mode, bool replace, const FileIdentity* expected);

    // The name went elsewhere or is the caller's now: it is no longer removed.
    void Release() noexcept;

private:
    UniqueFd m_fd;
    std::string m_path;
};

class TempFolder {
public:
    TempFolder() = default;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    ~TempFolder();

    // Removes the folder with all it holds now; Empty afterwards.
    void Remove() noexcept;

    // A new, empty folder (mode 0700) in folder; sweeps as TempFile::Create does. While the
    // object owns it, it holds the folder's lock (an flock on the file beside it,
    // TempFolderLockPath), which tells sweeps of runs it cannot see that the folder is in use.
    FsError Create(const std::string& folder);
    FsError Create(std::u16string_view folder);

    bool Empty() const noexcept { return m_path.empty(); }
    const std::string& FsPath() const noexcept { return m_path; }
    std::u16string Path() const;
    // The folder is the caller's: its lock file goes, and sweeps judge it by its age alone.
    void Release() noexcept;

private:
    void DropLock() noexcept;

    std::string m_path;
    UniqueFd m_lock;
};

}  // namespace plat
