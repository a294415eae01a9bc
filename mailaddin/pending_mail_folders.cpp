/*
 * Each change of the list takes the change lock, reads the whole file, edits the entries in memory
 * and replaces the file, so the lock has to span the read and the write. An entry pairs a folder
 * with the process that made it, and the sweep uses that number to tell a send that was cut short
 * from one still running. Before it deletes anything, the sweep checks the folder itself again,
 * since the list is only text and the disk may have changed since.
 */
#include "mailaddin/pending_mail_folders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "mailaddin/mail_folder.h"
#include "platform/app_data.h"
#include "platform/change_lock.h"
#include "platform/folder_of.h"
#include "platform/fs.h"
#include "platform/utf.h"
#include "platform/whole_file.h"

namespace trimora_mail {

namespace {

constexpr size_t kListByteLimit = 1 << 20;

// One line of the list: the process that made the folder, a space, the folder's path bytes.
struct PendingEntry {
    long process = 0;
    std::string path;
};

// An unreadable list yields no entries, the same as a missing or empty one.
std::vector<PendingEntry> ReadEntries(const std::u16string& listPath)
{
    std::string bytes;
    std::vector<PendingEntry> entries;
    if (plat::ReadWholeFile(listPath, kListByteLimit, bytes) != plat::FsError::Ok)
        return entries;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // The last line counts even without a newline at its end.
        if (end == std::string::npos)
            end = bytes.size();
        const std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        PendingEntry entry;
        // The split is at the first space, so a path may hold spaces itself: "4711 /tmp/a b" gives
        // process 4711 and path "/tmp/a b". A line without a space, a leading number or a path is
        // skipped, and the lines after it are still read.
        if (space == std::string_view::npos ||
            std::from_chars(line.data(), line.data() + space, entry.process).ec != std::errc{} ||
            space + 1 >= line.size())
            continue;
        entry.path = line.substr(space + 1);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool WriteEntries(const std::u16string& listPath, const std::vector<PendingEntry>& entries)
{
    std::string bytes;
    for (const PendingEntry& entry : entries)
        bytes += std::to_string(entry.process) + " " + entry.path + "\n";
    return plat::ReplaceWholeFile(listPath, bytes) == plat::FsError::Ok;
}

bool IsLiveProcess(long process)
{
    // Zero and negative numbers address process groups in kill, so they could pass for a live
    // process.
    if (process <= 0)
        return false;
    if (process == static_cast<long>(::getpid()))
        return true;
    // Signal 0 delivers nothing and only probes. EPERM means that the process exists but belongs
    // to another user. A number reused by a new process counts as live too, which merely leaves
    // the folder for a later sweep.
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

// A folder a send of this user may have made: a mail folder's name, a real folder (not a
// link) owned by this user.
bool IsOwnMailFolder(const std::string& path)
{
    const std::u16string text = plat::FromFsBytes(path);
    const size_t slash = text.rfind(u'/');
    if (slash == std::u16string::npos || !IsMailFolderName(std::u16string_view(text).substr(slash + 1)))
        return false;
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Directly in the temporary folder this process uses.
bool IsInTempFolder(const std::string& path)
{
    const std::u16string text = plat::FromFsBytes(path);
    const std::u16string temp = plat::GetTempDir();
    // This relies on a temporary path that ends in a slash: with "/tmp/", "/tmp/a" passes, while
    // "/tmp/a/b" is refused for the slash after the a.
    return !temp.empty() && text.size() > temp.size() && text.compare(0, temp.size(), temp) == 0 &&
           text.find(u'/', temp.size()) == std::u16string::npos;
}

bool IsGone(const std::string& path)
{
    struct stat st;
    // Only ENOENT proves that the folder is gone; after any other error it counts as still there
    // and stays listed.
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

std::u16string PendingMailFoldersPath()
{
    const std::u16string folder = plat::GetSettingsFolder(true);
    if (folder.empty())
        return {};
    return folder + kPendingMailFoldersFileName;
}

bool RecordPendingMailFolder(std::u16string_view folder) noexcept
try {
    std::string path;
    const std::u16string listPath = PendingMailFoldersPath();
    // A path with a newline would be read back as two lines, so it is refused. The settings folder
    // has to exist before the list in it can be written.
    if (listPath.empty() || !plat::ToFsBytes(folder, path) || path.find('\n') != std::string::npos ||
        !plat::CreatePrivateFolders(plat::FolderOf(listPath)))
        return false;
    plat::ChangeLock lock;
    if (!lock.Take(listPath))
        return false;
    std::vector<PendingEntry> entries = ReadEntries(listPath);
    entries.push_back({static_cast<long>(::getpid()), std::move(path)});
    return WriteEntries(listPath, entries);
} catch (...) {
    return false;
}

bool DropPendingMailFolder(std::u16string_view folder) noexcept
try {
    std::string path;
    const std::u16string listPath = PendingMailFoldersPath();
    if (listPath.empty() || !plat::ToFsBytes(folder, path))
        return false;
    plat::ChangeLock lock;
    if (!lock.Take(listPath))
        return false;
    std::vector<PendingEntry> entries = ReadEntries(listPath);
    const size_t before = entries.size();
    // Every entry with this path goes, duplicates and those of other processes included.
    std::erase_if(entries, [&](const PendingEntry& entry) { return entry.path == path; });
    // When nothing matched, the file is left alone and the call still succeeds.
    return entries.size() == before || WriteEntries(listPath, entries);
} catch (...) {
    return false;
}

void SweepPendingMailFolders() noexcept
try {
    const std::u16string listPath = PendingMailFoldersPath();
    if (listPath.empty())
        return;
    plat::ChangeLock lock;
    if (!lock.Take(listPath))
        return;
    const std::vector<PendingEntry> entries = ReadEntries(listPath);
    if (entries.empty())
        return;
    std::vector<PendingEntry> kept;
    for (const PendingEntry& entry : entries) {
        // This process counts as live as well, so a sweep never deletes the folder of a send
        // running beside it.
        if (IsLiveProcess(entry.process)) {
            kept.push_back(entry);
            continue;
        }
        if (!IsOwnMailFolder(entry.path))
            continue;  // gone, or no longer ours to delete: dropped, left untouched
        if (!IsInTempFolder(entry.path)) {
            // Made under another temporary folder: left for a sweep that runs under that one.
            kept.push_back(entry);
            continue;
        }
        plat::DeleteTree(plat::FromFsBytes(entry.path));
        // The disk decides, not the result of the deletion: what is still there stays listed for
        // another try.
        if (!IsGone(entry.path))
            kept.push_back(entry);
    }
    WriteEntries(listPath, kept);
} catch (...) {
}

}  // namespace trimora_mail
