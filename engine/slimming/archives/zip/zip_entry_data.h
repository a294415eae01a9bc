// One entry's data, read from the archive (stored, or inflated) into the file made for it.
#pragma once

#include <cstdint>
#include <span>

#include "platform/confined_folder.h"
#include "trimora/data_types.h"

class RawInflater;
class ZipArchiveFile;
struct ZipDirectoryEntry;

// Copies the entry's data into file, reading blocks of buffer's size. Exactly its declared size
// must come out and its CRC-32 hold: E_FAIL otherwise, and for data that cannot be inflated or
// ends before its stream does; the write error's code when file cannot take them; E_ABORT once
// cancel is set (tested between blocks).
HRESULT CopyZipEntryData(ZipArchiveFile& archive, const ZipDirectoryEntry& entry, RawInflater& inflater,
                         std::span<char> buffer, const CancelFlag* cancel, plat::ConfinedFile& file, uint64_t& written);
