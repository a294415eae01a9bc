/*
 * Creates and removes the private folder of one send and keeps the list of pending folders in step
 * with the disk. A path is listed before its folder is made and dropped only after the folder is
 * gone, so an interrupted run leaves a trace to clean up from. MailFolder owns at most one folder
 * at a time.
 */
#include "mailaddin/mail_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

#include "mailaddin/pending_mail_folders.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "platform/fs_result.h"
#include "platform/guid.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

namespace trimora_mail {

namespace {

constexpr size_t kMailFolderNameLength = 32;

std::u16string NewMailFolderName()
{
    GUID guid{};
    if (!plat::NewGuid(guid))
        return {};
    std::array<char, kMailFolderNameLength + 1> name{};
    const uint8_t* d = guid.Data4;
    // The fields give 8 + 4 + 4 + 16 = 32 digits, in lower case as IsMailFolderName demands; the
    // array has one more place for the terminator.
    plat::Format(name.data(), name.size(), "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid.Data1, guid.Data2,
                 guid.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    return plat::FromFsBytes(name.data());
}

// mkdir never follows a link at the path; the mode is then set exactly, whatever the umask.
HRESULT MakePrivateFolder(const std::u16string& path)
{
    std::string bytes;
    if (plat::PathToFs(path, bytes) != plat::FsError::Ok)
        return E_FAIL;
    if (::mkdir(bytes.c_str(), 0700) != 0)
        return plat::ResultOfWriteErrno(errno);
    // The mode is set through a descriptor opened with O_NOFOLLOW, so it cannot land on a link's
    // target.
    const plat::UniqueFd folder(::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder && ::fchmod(folder.get(), 0700) == 0)
        return S_OK;
    // rmdir may overwrite errno, so the cause is saved first.
    const int error = errno;
    ::rmdir(bytes.c_str());
    return plat::ResultOfWriteErrno(error);
}

}  // namespace

bool IsMailFolderName(std::u16string_view name)
{
    if (name.size() != kMailFolderNameLength)
        return false;
    for (const char16_t c : name) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

HRESULT MailFolder::Create()
{
    // A folder from an earlier call is removed first, or its path would be lost.
    Delete();
    const std::u16string temp = plat::GetTempDir();
    const std::u16string name = NewMailFolderName();
    if (temp.empty() || name.empty())
        return E_FAIL;
    std::u16string path = temp + name;
    // Listed first: a crash between the two leaves a name the next sweep drops.
    RecordPendingMailFolder(path);
    if (const HRESULT made = MakePrivateFolder(path); FAILED(made)) {
        DropPendingMailFolder(path);
        return made;
    }
    m_path = std::move(path);
    return S_OK;
}

void MailFolder::Delete() noexcept
{
    if (m_path.empty())
        return;
    plat::DeleteTree(m_path);
    plat::FileInfo info;
    // If anything is left on disk, the entry stays listed.
    if (plat::Stat(m_path, info, false) == plat::FsError::NotFound)
        DropPendingMailFolder(m_path);
    m_path.clear();
}

}  // namespace trimora_mail
