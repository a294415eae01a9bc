// Reading zip archives through minizip, entry by entry into files, with every entry's name
// decoded, checked and confined to the destination, and the limits of archive_limits.h
// checked from the directory before anything is written.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/types.h"
#include "trimora/data_types.h"
#include "trimora/result_codes.h"

struct ZipExtractOptions {
    const CancelFlag* cancel = nullptr;  // tested before the first and before each entry
    // A caller that repacks needs every entry: one that is refused (a name that would leave
    // the destination, a NUL or control character, a name too long, a symbolic link, which
    // could not be packed back as one) or cannot be written fails the whole extraction.
    // Otherwise such entries are skipped and counted, and a link becomes a regular file.
    bool requireEveryEntry = true;
    // How many archives this one lies inside of, as the caller counts them.
    int nestingDepth = 0;
};

struct ZipExtractSummary {
    uint32_t files = 0;  // files written (a name written twice counts once)
    uint32_t folders = 0;  // folder entries written
    uint32_t skipped = 0;  // entries refused or not writable, without requireEveryEntry
    uint64_t bytes = 0;  // bytes written into files
};

// Extracts every entry of zipPath below destination, an existing folder of the caller's that
// nobody else writes into. Names: with bit 11 UTF-8; else valid UTF-8 as UTF-8, else CP932,
// else CP437; "\" is a separator. Links are never created (without requireEveryEntry a link
// entry becomes a regular file holding its text) nor followed. The Zip64 sizes of an entry are
// taken from its extended-information field. A later entry of the same name replaces an earlier one.
// Modification times come from the entries' DOS dates, read as local time.
//
// Files are made with mode 0600 and folders with 0700; the Unix modes stored in the archive
// are not applied.
//
// S_OK; S_FALSE for an archive without entries (nothing written); E_ABORT once cancel is set;
// TRIMORA_E_PASSWORD_PROTECTED for an encrypted entry; TRIMORA_E_ARCHIVE_LIMIT when a limit is
// exceeded (entries, sizes, total, free space, ratio, overlapping entries, nesting); E_FAIL for
// an archive that cannot be opened or is damaged (an end record cut short, an entry reaching
// into the central directory), a method other than stored or deflate, a CRC or size mismatch
// (whatever requireEveryEntry says), and with requireEveryEntry an entry refused or not
// written; TRIMORA_E_FILE_WRITE (or another code of ResultOfFsError) when a write fails. The
// directory's checks (limits, encryption, methods, and with requireEveryEntry the names) come
// before anything is written. Files written before a later failure stay: the caller removes
// its folder.
HRESULT ExtractZip(std::u16string_view zipPath, std::u16string_view destination, const ZipExtractOptions& options,
                   ZipExtractSummary* summary = nullptr) noexcept;
