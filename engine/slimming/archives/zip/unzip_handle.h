// Owners of minizip's archive handle and of the entry it has open.
#pragma once

#include <memory>
#include <type_traits>

#include <minizip/unzip.h>

struct UnzipCloser {
    void operator()(unzFile archive) const noexcept { unzClose(archive); }
};
using UnzipHandle = std::unique_ptr<std::remove_pointer_t<unzFile>, UnzipCloser>;

// The archive's current entry, opened for reading and closed with its owner.
class OpenZipEntry {
public:
    explicit OpenZipEntry(unzFile archive) noexcept : m_archive(archive) {}
    OpenZipEntry(const OpenZipEntry&) = delete;
    OpenZipEntry& operator=(const OpenZipEntry&) = delete;
    ~OpenZipEntry() { Close(); }

    bool Open() noexcept
    {
        m_open = unzOpenCurrentFile(m_archive) == UNZ_OK;
        return m_open;
    }
    // UNZ_CRCERROR when all the declared bytes were read and their CRC differs.
    int Close() noexcept
    {
        if (!m_open)
            return UNZ_OK;
        m_open = false;
        return unzCloseCurrentFile(m_archive);
    }

private:
    unzFile m_archive;
    bool m_open = false;
};
