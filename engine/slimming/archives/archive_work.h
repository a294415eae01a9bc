// The two halves of working on an archive: unpacking it into a private work folder, and
// packing a folder again into a temporary archive that the caller checks and puts in place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/slimming/archives/archive_repack.h"

#include "engine/slimming/archives/zip/zip_reader.h"
#include "platform/temp_entry.h"
#include "platform/types.h"
#include "trimora/data_types.h"

// What an archive read here is held to beside its own limits: the current archive nesting and
// the budget of its nest.
ZipExtractOptions NestedExtractOptions(const CancelFlag* cancel, bool requireEveryEntry) noexcept;

// Unpacks archivePath into a new folder (mode 0700, made exclusively in the temporary folder)
// with every entry required, under NestedExtractOptions. On S_OK, or S_FALSE for an archive
// without entries, folder holds it (and layout, when given, what a repack keeps of the archive);
// on failure it is removed and folder stays empty, and summary (when given) says what the
// extraction found (the room it lacked). Its files keep the time they were written (the
// entries' own times are in layout). checkLayout, with layout, refuses an archive before anything
// is written.
HRESULT UnpackIntoWorkFolder(std::u16string_view archivePath, const CancelFlag* cancel, plat::TempFolder& folder,
                             ZipExtractSummary* summary = nullptr, ZipLayout* layout = nullptr,
                             const ZipLayoutCheck& checkLayout = {}) noexcept;

// The reason an end event gives for an unpacking refused with TRIMORA_E_UNPACK_NO_ROOM: the
// temporary folder, how many bytes it needed and how many it had.
std::u16string UnpackRoomReason(const ZipExtractSummary& summary);

class ZipWriter;
struct ZipWriteOptions;

// Writes an archive into a new temporary file beside outputPath, its entries added by
// addEntries; on success the temporary is the caller's to check and put in place, on failure it
// is gone.
HRESULT PackIntoTemporary(std::u16string_view outputPath, const ZipWriteOptions& options,
                          const std::function<HRESULT(ZipWriter&)>& addEntries, plat::TempFile& packed) noexcept;

// result of adding the work folder's file at path to an archive: a failure once the file has left
// the work folder (taken between a check and the writer's reading of it) is TRIMORA_E_NOT_FOUND,
// as for a file missing before.
HRESULT MissingIfGone(HRESULT result, std::u16string_view path);

// Packs the work folder of a user's archive (unpacked from archive) as the archive was
// (archive_repack.h), with the children's replacements, into a new temporary file beside
// outputPath; on success the temporary is the caller's to check and put in place, on failure it
// is gone. An entry missing
// from the work folder is TRIMORA_E_NOT_FOUND, with its place in missing.
HRESULT PackUserArchive(std::u16string_view archive, std::u16string_view folder, const ZipLayout& layout,
                        const std::vector<ReplacedFile>& replaced, std::u16string_view outputPath,
                        const CancelFlag* cancel, plat::TempFile& packed, std::string* missing = nullptr) noexcept;
