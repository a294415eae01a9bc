// The engine's own zip writer. Every file is raw deflate (level 6, window 2^15, memory level 8)
// followed by a 12-byte data descriptor without signature; version needed 20; no encryption, no
// Zip64. Entries added by name have UTF-8 names with "/" separators (general-purpose bit 11 set
// when a byte is 0x80 or above), version made by 0x0A14, internal attributes 0, external 0x20
// for files and 0x10 for folders, no extra field. Entries added with a look (zip_entry_look.h)
// take its name bytes, name flag, versions, attributes, time, extra fields and comment as they
// are, and its method and data descriptor: a stored file is read twice, for its CRC first, and
// written without one; a deflated file without one has its local header written again once its
// CRC and sizes are known. The bytes actually read from a source are the ones counted and checked.
// Bytes may go before the first entry (a self-extractor's program), counted by every offset.
//
// Only the central directory's records are held in memory; sources are streamed. A failure
// found before an entry's first byte is written (a name, a source that cannot be opened or is
// too large, the entry limit, cancel) leaves the archive as it was; any later one leaves an
// archive that cannot be completed, and every further call fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "trimora/data_types.h"
#include "trimora/result_codes.h"

struct ZipEntryLook;

struct ZipWriteOptions {
    // A user's archive keeps its empty folders as entries and each file's modification time
    // (as DOS local time); an Office package has neither, and every entry is dated
    // 1 January 1980 00:00.
    bool folderEntries = true;
    bool fileTimes = true;
    const CancelFlag* cancel = nullptr;  // tested before each entry and between blocks
};

// How many bytes an archive may hold before its end record: the classic fields' 0xFFFFFFFE, as
// no Zip64 record is written (a test may lower it).
uint64_t ZipWriterMostBytes() noexcept;

// The reason noted for an archive that would pass ZipWriterMostBytes().
inline constexpr std::string_view kZipTooLargeReason =
    "the repacked archive would be larger than 4 GiB, which it is not written beyond";

class ZipWriter {
public:
    explicit ZipWriter(ZipWriteOptions options) noexcept;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    // Starts an archive in the file at path (a new, empty file of the caller's, such as a
    // temporary), written from its start.
    HRESULT Begin(std::u16string_view path) noexcept;
    // Adds source (a regular file; a link is refused) under name: UTF-8, relative, "/"-separated,
    // no empty, "." or ".." part. E_FAIL for a source that cannot be read or that changed while
    // it was read (its size or modification time), and for a name the format cannot hold.
    HRESULT AddFile(std::u16string_view source, std::string_view name) noexcept;
    // A folder entry (name ends with "/"), dated from folder when it is given and fileTimes is
    // set; written whatever folderEntries says, which governs AddTree only.
    HRESULT AddFolder(std::string_view name, std::u16string_view folder = {}) noexcept;
    // Every file of folder's tree (and with folderEntries every folder, empty or not, before what
    // it holds), at any depth, in the foundation's listing order, named relative to folder. A
    // link or special file anywhere is E_FAIL; the archive being written is left out when it
    // lies in the tree.
    HRESULT AddTree(std::u16string_view folder) noexcept;
    // A file or folder entry as look has it (its stamp, else the source's time as AddFile takes
    // it); the name bytes are the caller's, who took them from an archive's own directory.
    HRESULT AddFileAs(std::u16string_view source, const ZipEntryLook& look) noexcept;
    HRESULT AddFolderAs(const ZipEntryLook& look) noexcept;
    // The first size bytes of source (the archive a repack reads: a self-extractor's program) at
    // the start of the archive, before any entry, so that every offset written counts them (as
    // zip -A leaves them). TRIMORA_E_ORIGINAL_CHANGED when those bytes are fewer or their CRC-32
    // is not crc (source changed since it was read); E_FAIL once anything else was written.
    HRESULT AddLeadingBytes(std::u16string_view source, uint64_t size, uint32_t crc) noexcept;
    // The archive comment the end record carries; at most 65,535 bytes.
    HRESULT SetComment(std::string_view comment) noexcept;
    // The central directory and the end record, then the file flushed and closed (not synced).
    HRESULT Finish() noexcept;

    // The entries added so far. Refused beyond the classic fields, with TRIMORA_E_ARCHIVE_LIMIT
    // and a reason noted (failure_reason.h): a 65,535th entry, and a file, entry or archive that
    // reaches past ZipWriterMostBytes() before its end record.
    uint32_t EntryCount() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;  // holds the central directory records until Finish
};

// Packs folder's tree as ZipWriter::AddTree does into a temporary file beside zipPath, and
// renames it over zipPath only once the archive is complete and flushed (keeping the mode of an
// archive it replaces, 0644 for a new one). On any failure zipPath is untouched and the
// temporary removed. S_OK, E_ABORT, E_FAIL or a write error's code (TRIMORA_E_FILE_WRITE).
HRESULT WriteZipOfFolder(std::u16string_view folder, std::u16string_view zipPath,
                         const ZipWriteOptions& options) noexcept;
