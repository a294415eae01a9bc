#include "engine/slimming/archives/zip/zip_check.h"

#include <minizip/unzip.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "platform/fs.h"

namespace {

struct ZipCloser {
    void operator()(void* handle) const noexcept { unzClose(handle); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

constexpr size_t kBlock = 1 << 20;

// Reads the current entry to its end; true when it gave its declared size and its CRC held.
bool EntryReadsBack(unzFile zip, std::vector<char>& buffer)
{
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    uint64_t total = 0;
    int read = 0;
    while ((read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
        total += static_cast<uint64_t>(read);
    const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
    return read == 0 && closed && total == info.uncompressed_size;
}

}  // namespace

HRESULT CheckZipArchive(std::u16string_view path) noexcept
{
    return GuardedCall([&] {
        std::string bytes;
        if (plat::PathToFs(path, bytes) != plat::FsError::Ok)
            return E_FAIL;
        const ZipHandle zip(unzOpen64(bytes.c_str()));
        if (!zip)
            return E_FAIL;
        unz_global_info64 global{};
        if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK)
            return E_FAIL;
        std::vector<char> buffer(kBlock);
        uint64_t entries = 0;
        for (int step = unzGoToFirstFile(zip.get()); step != UNZ_END_OF_LIST_OF_FILE;
             step = unzGoToNextFile(zip.get())) {
            if (step != UNZ_OK || !EntryReadsBack(zip.get(), buffer))
                return E_FAIL;
            ++entries;
        }
        return entries == global.number_entry ? S_OK : E_FAIL;
    });
}
