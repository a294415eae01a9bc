/*
 * Serves reads at absolute positions from one file whose size is noted once, when it is opened.
 * ReadAt builds on ReadSome and turns a short count into failure.
 */
#include "engine/slimming/archives/zip/zip_archive_file.h"

#include <limits>

#include "platform/fs.h"

bool ZipArchiveFile::Open(std::u16string_view path)
{
    plat::FileInfo info;
    if (plat::Stat(path, info, true) != plat::FsError::Ok || info.kind != plat::FileKind::File || info.size < 0)
        return false;
    m_size = static_cast<uint64_t>(info.size);
    return m_file.Open(path, false);
}

size_t ZipArchiveFile::ReadSome(uint64_t position, void* buffer, size_t count) noexcept
{
    // File positions are signed, so a larger value would turn negative in the cast below.
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return 0;
    const auto at = static_cast<int64_t>(position);
    if (m_file.Tell() != at && !m_file.Seek(at))
        return 0;
    return m_file.Read(buffer, count);
}

bool ZipArchiveFile::ReadAt(uint64_t position, void* buffer, size_t count) noexcept
{
    return ReadSome(position, buffer, count) == count;
}
