/*
 * Finds where an archive's central directory lies, starting from the end of the file.
 * FindZipEndRecord looks for the last classic end record, then for a Zip64 locator right before
 * it, and lets ReadZip64Record replace the classic values when the record it points to holds up.
 * The directory must end where the record after it begins, and from that comes prefix, the shift
 * between stated offsets and file positions.
 */
#include "engine/slimming/archives/zip/zip_end_record.h"

#include <algorithm>
#include <string>

#include "engine/slimming/archives/zip/zip_archive_file.h"
#include "engine/slimming/archives/zip/zip_format.h"

namespace {

constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64RecordSize = 56;  // without extensible data
constexpr uint32_t kLocatorSignature = 0x07064B50;
constexpr uint32_t kZip64RecordSignature = 0x06064B50;

uint64_t Little(std::string_view bytes, size_t at, size_t width) noexcept
{
    return zipformat::ReadLittleEndian(bytes, at, width);
}

// The Zip64 end record at position, when it is one that ends where the locator begins.
bool ReadZip64Record(ZipArchiveFile& file, uint64_t position, uint64_t locator, ZipEndRecord& record)
{
    if (position > locator || locator - position < kZip64RecordSize)
        return false;
    std::string bytes(kZip64RecordSize, '\0');
    if (!file.ReadAt(position, bytes.data(), bytes.size()) || Little(bytes, 0, 4) != kZip64RecordSignature)
        return false;
    // The size field leaves out the signature and itself, 12 bytes together: a record at 1,000
    // with its locator at 1,056 must state 44.
    if (Little(bytes, 4, 8) != locator - position - 12)
        return false;
    // The fields are set before the disks are tested, so record may be changed even when the
    // result is false; the caller passes a copy.
    record.zip64 = true;
    record.declaredEntries = Little(bytes, 32, 8);
    record.centralSize = Little(bytes, 40, 8);
    record.centralOffset = Little(bytes, 48, 8);
    // Disks: this one, and the one that holds the directory.
    return Little(bytes, 16, 4) == 0 && Little(bytes, 20, 4) == 0;
}

}  // namespace

ZipEndRecordFound FindZipEndRecord(ZipArchiveFile& file, ZipEndRecord& record, std::string* why)
{
    const auto damaged = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return ZipEndRecordFound::Damaged;
    };
    record = ZipEndRecord{};
    const uint64_t fileSize = file.Size();
    if (fileSize < zipformat::kEndRecordSize)
        return ZipEndRecordFound::Missing;
    const uint64_t tailSize = std::min<uint64_t>(fileSize, zipformat::kEndRecordSize + zipformat::kMostCommentBytes);
    const uint64_t tailStart = fileSize - tailSize;
    std::string tail(static_cast<size_t>(tailSize), '\0');
    if (!file.ReadAt(tailStart, tail.data(), tail.size()))
        return ZipEndRecordFound::Missing;
    const size_t at = tail.rfind(std::string_view("PK\x05\x06", 4));
    if (at == std::string::npos)
        return ZipEndRecordFound::Missing;
    if (tail.size() - at < zipformat::kEndRecordSize)
        return damaged("its end record is cut short");
    record.offset = tailStart + at;
    const uint64_t disk = Little(tail, at + 4, 2);
    const uint64_t directoryDisk = Little(tail, at + 6, 2);
    record.declaredEntries = Little(tail, at + 10, 2);
    record.centralSize = Little(tail, at + 12, 4);
    record.centralOffset = Little(tail, at + 16, 4);
    // As much of the stated comment as the file holds.
    const size_t commentAt = at + zipformat::kEndRecordSize;
    record.comment = tail.substr(commentAt, std::min<size_t>(Little(tail, at + 20, 2), tail.size() - commentAt));
    // A count of 0xFFFF needs no Zip64 record: the directory's size decides how many entries it
    // holds (65,535 without Zip64 is a count like any other).
    const bool needsZip64 = record.centralSize == 0xFFFFFFFF || record.centralOffset == 0xFFFFFFFF || disk == 0xFFFF ||
                            directoryDisk == 0xFFFF;

    uint64_t directoryEnd = record.offset;
    std::string locator(kLocatorSize, '\0');
    // The size test comes first because it keeps the subtraction in the next operand from
    // wrapping.
    const bool hasLocator = record.offset >= kLocatorSize &&
                            file.ReadAt(record.offset - kLocatorSize, locator.data(), locator.size()) &&
                            Little(locator, 0, 4) == kLocatorSignature;
    if (hasLocator) {
        if (Little(locator, 4, 4) != 0 || Little(locator, 16, 4) > 1)
            return damaged("it spans several disks");
        const uint64_t locatorAt = record.offset - kLocatorSize;
        // Where the locator says, else right before the locator, as it lies when bytes were put
        // before the archive without its offsets being moved.
        ZipEndRecord zip64 = record;
        // With 500 bytes put in front, a record stated at 10,000 lies at 10,500 and its locator at
        // 10,556: the first candidate fails and 10,556 - 56 finds it. With fewer than 56 bytes
        // before the locator the second candidate is 0, which ReadZip64Record refuses as too
        // short.
        for (const uint64_t candidate :
             {Little(locator, 8, 8), locatorAt - std::min<uint64_t>(locatorAt, kZip64RecordSize)}) {
            if (ReadZip64Record(file, candidate, locatorAt, zip64)) {
                record = zip64;
                // The Zip64 record now follows the directory, so the directory must end here and
                // not at the classic record.
                directoryEnd = candidate;
                break;
            }
        }
    }
    // 0xFFFF is not a disk number but a sign that the Zip64 record holds it, so that case is left
    // to the next test.
    if (!record.zip64 && (disk != 0 || directoryDisk != 0) && disk != 0xFFFF && directoryDisk != 0xFFFF)
        return damaged("it spans several disks");
    if (!record.zip64 && needsZip64)
        return damaged("its end record announces a Zip64 end record that is not there");
    // Testing the offset first keeps the subtraction from wrapping, and passing both tests means
    // that prefix below cannot wrap either.
    if (record.centralOffset > directoryEnd || record.centralSize > directoryEnd - record.centralOffset)
        return damaged("its end record places the central directory (" + std::to_string(record.centralSize) +
                       " bytes at offset " + std::to_string(record.centralOffset) +
                       ") past the end of the file, whose directory must end by offset " +
                       std::to_string(directoryEnd));
    // With directoryEnd 10,500, an offset of 9,000 and a size of 1,000, prefix is 500; an archive
    // with nothing before it gives 0.
    record.prefix = directoryEnd - record.centralOffset - record.centralSize;
    return ZipEndRecordFound::Found;
}
