#include "engine/slimming/archives/zip/zip_check.h"

#include <minizip/unzip.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/zip/zip_archive_file.h"
#include "engine/slimming/archives/zip/zip_end_record.h"
#include "engine/slimming/archives/zip/zip_format.h"
#include "platform/fs.h"

namespace {

struct ZipCloser {
    void operator()(void* handle) const noexcept { unzClose(handle); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

constexpr size_t kBlock = 1 << 20;
// minizip looks for the end record in the file's last 65,535 bytes only.
constexpr uint64_t kMinizipSearch = 0xFFFF;

// The archive as minizip sees it: the file, but ending where end says (a seek to the end lands
// there).
struct FileView {
    zlib_filefunc64_def file{};
    uint64_t end = 0;
};

long SeekInView(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin)
{
    const FileView& view = *static_cast<const FileView*>(opaque);
    if (origin == ZLIB_FILEFUNC_SEEK_END)
        return view.file.zseek64_file(view.file.opaque, stream, view.end + offset, ZLIB_FILEFUNC_SEEK_SET);
    return view.file.zseek64_file(view.file.opaque, stream, offset, origin);
}

const zlib_filefunc64_def& Base(voidpf opaque) noexcept { return static_cast<FileView*>(opaque)->file; }

voidpf OpenInView(voidpf opaque, const void* name, int mode)
{
    return Base(opaque).zopen64_file(Base(opaque).opaque, name, mode);
}

uLong ReadInView(voidpf opaque, voidpf stream, void* buffer, uLong size)
{
    return Base(opaque).zread_file(Base(opaque).opaque, stream, buffer, size);
}

uLong WriteInView(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellInView(voidpf opaque, voidpf stream) { return Base(opaque).ztell64_file(Base(opaque).opaque, stream); }

int CloseInView(voidpf opaque, voidpf stream) { return Base(opaque).zclose_file(Base(opaque).opaque, stream); }

int ErrorInView(voidpf opaque, voidpf stream) { return Base(opaque).zerror_file(Base(opaque).opaque, stream); }

// Where minizip is to see the archive end: the file's end, unless the comment is too long for
// minizip's search, then the end record's fixed part, which must be followed by exactly the
// comment it states. False when the archive has no such end record.
bool VisibleEnd(std::u16string_view path, uint64_t& end)
{
    ZipArchiveFile archive;
    ZipEndRecord record;
    if (!archive.Open(path) || FindZipEndRecord(archive, record) != ZipEndRecordFound::Found)
        return false;
    const uint64_t recordEnd = record.offset + zipformat::kEndRecordSize;
    if (recordEnd + record.comment.size() != archive.Size())
        return false;
    end = archive.Size() - recordEnd > kMinizipSearch - zipformat::kEndRecordSize ? recordEnd : archive.Size();
    return true;
}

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
        FileView view;
        if (!VisibleEnd(path, view.end))
            return E_FAIL;
        fill_fopen64_filefunc(&view.file);
        zlib_filefunc64_def functions{OpenInView, ReadInView,  WriteInView, TellInView,
                                      SeekInView, CloseInView, ErrorInView, &view};
        const ZipHandle zip(unzOpen2_64(bytes.c_str(), &functions));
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
