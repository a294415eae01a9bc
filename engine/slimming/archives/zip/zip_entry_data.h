// One entry's data, inflated from the archive into the file made for it.
#pragma once

#include <cstdint>
#include <span>

#include "engine/slimming/archives/zip/unzip_handle.h"
#include "platform/confined_folder.h"
#include "trimora/data_types.h"

// Copies archive's current entry into file through buffer. Exactly declared bytes must come
// out and their CRC-32 be crc: E_FAIL otherwise, and for data that cannot be inflated; the write
// error's code when file cannot take them; E_ABORT once cancel is set (tested between blocks).
HRESULT CopyZipEntryData(unzFile archive, uint64_t declared, uint32_t crc, std::span<char> buffer,
                         const CancelFlag* cancel, plat::ConfinedFile& file, uint64_t& written);
