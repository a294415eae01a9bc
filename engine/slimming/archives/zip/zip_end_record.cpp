#include "engine/slimming/archives/zip/zip_end_record.h"

#include <algorithm>
#include <string>

#include "engine/slimming/archives/zip/zip_format.h"
#include "platform/file.h"

namespace {

constexpr uint64_t kMostCommentBytes = 0xFFFF;

uint32_t LittleEndian(std::string_view bytes, size_t at, size_t width) noexcept
{
    return static_cast<uint32_t>(zipformat::ReadLittleEndian(bytes, at, width));
}

}  // namespace

bool FindZipEndRecord(std::u16string_view path, uint64_t fileSize, ZipEndRecord& record)
{
    record = ZipEndRecord{};
    if (fileSize < zipformat::kEndRecordSize)
        return false;
    const uint64_t tailSize = std::min<uint64_t>(fileSize, zipformat::kEndRecordSize + kMostCommentBytes);
    const uint64_t tailStart = fileSize - tailSize;
    plat::File file;
    if (!file.Open(path, false) || !file.Seek(static_cast<int64_t>(tailStart)))
        return false;
    std::string tail(static_cast<size_t>(tailSize), '\0');
    if (file.Read(tail.data(), tail.size()) != tail.size())
        return false;
    const std::string_view signature("PK\x05\x06", 4);
    const size_t at = tail.rfind(signature);
    if (at == std::string::npos || tail.size() - at < zipformat::kEndRecordSize)
        return false;
    record.offset = tailStart + at;
    record.entries = static_cast<uint16_t>(LittleEndian(tail, at + 8, 2));
    record.centralSize = LittleEndian(tail, at + 12, 4);
    record.centralOffset = LittleEndian(tail, at + 16, 4);
    return true;
}
