#include "engine/slimming/archives/zip/zip_entry_data.h"

#include <zlib.h>

#include <string_view>

#include "engine/foundation/file_helpers.h"

HRESULT CopyZipEntryData(unzFile archive, uint64_t declared, uint32_t crc, std::span<char> buffer,
                         const CancelFlag* cancel, plat::ConfinedFile& file, uint64_t& written)
{
    written = 0;
    uLong computed = crc32(0, nullptr, 0);
    OpenZipEntry current(archive);
    if (!current.Open())
        return E_FAIL;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed) != 0)
            return E_ABORT;
        const int read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read < 0)
            return E_FAIL;
        if (read == 0)
            break;
        written += static_cast<uint64_t>(read);
        if (written > declared)
            return E_FAIL;
        computed = crc32(computed, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(read));
        const plat::FsError error = file.Write(std::string_view(buffer.data(), static_cast<size_t>(read)));
        if (error != plat::FsError::Ok)
            return ResultOfFsError(error, TRIMORA_E_FILE_WRITE);
    }
    // minizip stops early at the end of a short deflate stream and checks the CRC only once the
    // size it read from the directory was reached (which is not the real size of every Zip64
    // entry), so the count and the CRC are checked here.
    if (written != declared || static_cast<uint32_t>(computed) != crc)
        return E_FAIL;
    if (current.Close() != UNZ_OK)
        return E_FAIL;
    return S_OK;
}
