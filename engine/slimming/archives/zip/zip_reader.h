// Reading zip archives entry by entry into files: the central directory walked as its end
// records describe it, every entry's name decoded, checked and confined to the destination,
// and the limits of archive_limits.h checked from the directory before anything is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"
#include "trimora/data_types.h"
#include "trimora/result_codes.h"

struct ArchiveBudget;
struct ZipLayout;

// A check of what a repack keeps of an archive: a failure refuses the archive with that result
// and the reason it gives.
using ZipLayoutCheck = std::function<HRESULT(const ZipLayout& layout, std::string& reason)>;

struct ZipExtractOptions {
    const CancelFlag* cancel = nullptr;  // tested before the first and before each entry
    // A caller that repacks needs every entry: one that is refused (a name that would leave
    // the destination, a NUL or control character, a name too long, a symbolic link, which
    // could not be packed back as one, a name that lands where another entry does) or cannot
    // be written fails the whole extraction. Otherwise such entries are skipped and counted,
    // the first of two entries at one place is kept, and a link becomes a regular file.
    bool requireEveryEntry = true;
    // How many archives this one lies inside of, as the caller counts them.
    int nestingDepth = 0;
    // What the archives around this one (and those before it in the same nest) have spent of
    // the limits; the archive spends from it too. None: this archive's own limits only.
    ArchiveBudget* budget = nullptr;
    // Filled, once every entry has its place, with what a repack keeps of the archive; then
    // checked by checkLayout, when given, before the room is and anything is written.
    ZipLayout* layout = nullptr;
    ZipLayoutCheck checkLayout{};
    // Files and folders dated as their entries; off, they keep the time they were written, so
    // that clean-ups of old files leave a work folder in use alone (a repack takes the entries'
    // times from layout).
    bool entryTimes = true;
};

struct ZipExtractSummary {
    uint32_t files = 0;  // files written
    uint32_t folders = 0;  // folder entries written
    uint32_t skipped = 0;  // entries refused or not writable, without requireEveryEntry
    uint64_t bytes = 0;  // bytes written into files
    // With TRIMORA_E_UNPACK_NO_ROOM: the bytes the destination needed (the declared sizes and the
    // margin that must stay free) and those it had.
    uint64_t roomNeeded = 0;
    uint64_t roomFree = 0;
    uint64_t roomMargin = 0;  // of roomNeeded, what is kept free beyond the unpacked files
    // Why the archive was refused, naming the entry concerned when there is one; empty on
    // success, on cancel and when a write failed.
    std::string refusal;
};

// Extracts every entry of zipPath below destination, an existing folder of the caller's that
// nobody else writes into. The entries are those of the central directory from the offset to
// the size its end record (or Zip64 end record) states, whatever count it states; bytes before
// the archive that its offsets do not count (a self-extractor's program) are allowed for.
// Names: with bit 11 UTF-8; else valid UTF-8 as UTF-8, else CP932, else CP437; "\" is a
// separator; "." and empty parts are dropped. An empty entry made on a FAT, HPFS, NTFS or VFAT
// host whose MS-DOS attributes say directory is a folder, with or without a trailing "/".
// Links are never created (without
// requireEveryEntry a link entry becomes a regular file holding its text) nor followed; no
// file is ever replaced. The Zip64 sizes and offsets of an entry are taken from its
// extended-information field. Modification times come from the entries' DOS dates, read as
// local time, unless entryTimes is off.
//
// Files are made with mode 0600 and folders with 0700; the Unix modes stored in the archive
// are not applied.
//
// S_OK; S_FALSE for an archive without entries (nothing written); E_ABORT once cancel is set;
// TRIMORA_E_PASSWORD_PROTECTED for an encrypted entry; TRIMORA_E_ARCHIVE_LIMIT when a limit is
// exceeded (entries, sizes, total, ratio, overlapping entries, folder depth, nesting, or the
// budget of the nest), and for every archive of a nest after one was refused so;
// TRIMORA_E_UNPACK_NO_ROOM when the destination's file system lacks the room (summary says how
// much); TRIMORA_E_ARCHIVE_DAMAGED for an end record cut short, a directory that does not hold
// what it states (a header cut short or missing, a local header missing, disagreeing or reaching
// into the directory), and a file that begins as an archive but has no end record (its central
// directory is missing: cut short); TRIMORA_E_UNKNOWN_FORMAT for any other file without an end
// record; with requireEveryEntry, TRIMORA_E_UNSAFE_ENTRY for a name that would leave the
// destination (absolute, a drive, a ".." part) or holds a control character, and for an entry a
// Unicode path field of either header names otherwise than the name it is placed by (a reader that
// takes that field would place it elsewhere); E_FAIL for a method
// other than stored or deflate, a CRC or size mismatch (whatever requireEveryEntry says), and
// with requireEveryEntry any other entry refused or not written; TRIMORA_E_FILE_WRITE (or another code of
// ResultOfFsError) when a write fails. The directory's checks (limits, room, encryption,
// methods, and with requireEveryEntry the names) come before anything is written. Files
// written before a later failure stay: the caller removes its folder.
HRESULT ExtractZip(std::u16string_view zipPath, std::u16string_view destination, const ZipExtractOptions& options,
                   ZipExtractSummary* summary = nullptr) noexcept;
