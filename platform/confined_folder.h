// A folder that files and folders are made in by relative names, through its descriptor and
// never through a link: each component is opened relative to the one before it with O_NOFOLLOW
// and every file is created exclusively, so nothing made here lands outside the folder, whatever
// links appear in the tree meanwhile.
//
// Relative names are given as their components: none empty, ".", ".." or holding "/" or NUL
// (Other otherwise).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "platform/unique_fd.h"

namespace plat {

// A new file made in a ConfinedFolder, open for writing.
class ConfinedFile {
public:
    ConfinedFile() = default;
    ConfinedFile(ConfinedFile&&) noexcept = default;
    ConfinedFile& operator=(ConfinedFile&&) noexcept = default;

    bool IsOpen() const noexcept { return static_cast<bool>(m_fd); }
    // All of bytes, retrying short writes; a full disk or a file too large is Other.
    FsError Write(std::string_view bytes) noexcept;
    // Its failure counts: written data may be lost.
    FsError Close() noexcept;

private:
    friend class ConfinedFolder;
    UniqueFd m_fd;
};

class ConfinedFolder {
public:
    // Opens an existing folder of the caller's (a link naming it is followed: the folder
    // itself is the caller's choice; only what lies below it is confined).
    FsError Open(std::u16string_view folder);
    bool IsOpen() const noexcept { return static_cast<bool>(m_fd); }

    // The longest component its file system takes (NAME_MAX when it cannot be asked).
    size_t NameMax() const noexcept;

    // Makes every missing folder of the path (mode 0700). Exists when a component is something
    // other than a folder (a file, a link).
    FsError CreateFolders(std::span<const std::string> components);
    // A new file at the path (mode 0600), its folders made as by CreateFolders. Exists when
    // something is there already, unless replace is set and it is a regular file: that one is
    // removed first (a folder or a link never is).
    FsError CreateFile(std::span<const std::string> components, bool replace, ConfinedFile& file);
    // Sets the modification time of the entry at the path, never through a link (its access
    // time is left alone).
    FsError SetModifiedTime(std::span<const std::string> components, int64_t unixSeconds);

private:
    // The folder holding the path's last component, opened; the folders on the way made when
    // create is set.
    FsError OpenParent(std::span<const std::string> components, bool create, UniqueFd& parent) const;

    UniqueFd m_fd;
};

}  // namespace plat
