// Enhanced metafiles: a file whose only drawing is one bitmap copied whole yields that bitmap;
// any other drawing makes it a vector metafile, reported as such and not rasterised.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/imaging/dib.h"
#include "platform/imaging/emf_records.h"

namespace img {

namespace {

// Records that set state, create or select objects, or carry comments (EMF+ records among them,
// whose dual files repeat the drawing in plain records): none of them draws.
bool IsStateRecord(uint32_t type) noexcept
{
    switch (type) {
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:  // window and viewport, brush origin
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:  // mapper flags, map, background, fill, ROP2, stretch
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:  // text align, colour adjustment, colours, clip offset, move
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:  // meta region, clip rectangles, scaling
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:  // save, restore, transforms, select, pen
    case 39:
    case 40:  // brush, delete
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 58:  // palettes, miter limit
    case emf::kComment:
    case 75:
    case 82:  // comments, clip region, font
    case 93:
    case 94:
    case 95:  // brushes and pens
    case 98:
    case 99:
    case 100:
    case 101:  // colour management
    case 109:
    case 111:
    case 112:
    case 113:
    case 115:
    case 119:
    case 120:
    case 121:
    case 122: return true;
    default: return false;
    }
}

// Where a bitmap record keeps its DIB, and what it copies of it.
struct BitmapRecord {
    uint32_t infoOffset = 0, infoSize = 0, bitsOffset = 0, bitsSize = 0;
    uint32_t usage = emf::kDibRgbColours;
    uint32_t rasterOperation = emf::kSourceCopy;
    int32_t sourceX = 0, sourceY = 0;
    int64_t sourceWidth = -1, sourceHeight = -1;  // -1: the whole bitmap
    bool partialScans = false;
};

bool ParseBitmapRecord(std::span<const uint8_t> record, uint32_t type, BitmapRecord& out)
{
    const auto at = [&](size_t offset) { return ReadLe32(record, offset); };
    const auto signedAt = [&](size_t offset) { return static_cast<int32_t>(ReadLe32(record, offset)); };
    BitmapRecord r;
    switch (type) {
    case emf::kBitBlt:
    case emf::kStretchBlt:
        if (record.size() < (type == emf::kStretchBlt ? 108u : 100u))
            return false;
        r.rasterOperation = at(40);
        r.sourceX = signedAt(44);
        r.sourceY = signedAt(48);
        r.usage = at(80);
        r.infoOffset = at(84);
        r.infoSize = at(88);
        r.bitsOffset = at(92);
        r.bitsSize = at(96);
        r.sourceWidth = type == emf::kStretchBlt ? signedAt(100) : signedAt(32);
        r.sourceHeight = type == emf::kStretchBlt ? signedAt(104) : signedAt(36);
        break;
    case emf::kSetDiBitsToDevice:
    case emf::kStretchDiBits:
        if (record.size() < (type == emf::kStretchDiBits ? 80u : 76u))
            return false;
        r.sourceX = signedAt(32);
        r.sourceY = signedAt(36);
        r.sourceWidth = signedAt(40);
        r.sourceHeight = signedAt(44);
        r.infoOffset = at(48);
        r.infoSize = at(52);
        r.bitsOffset = at(56);
        r.bitsSize = at(60);
        r.usage = at(64);
        if (type == emf::kStretchDiBits)
            r.rasterOperation = at(68);
        else
            r.partialScans = at(68) != 0 || static_cast<int64_t>(at(72)) != r.sourceHeight;
        break;
    default: return false;
    }
    if (uint64_t{r.infoOffset} + r.infoSize > record.size() || uint64_t{r.bitsOffset} + r.bitsSize > record.size())
        return false;
    out = r;
    return true;
}

struct Walk {
    bool vector = false;
    std::span<const uint8_t> bitmapRecord;
    uint32_t bitmapType = 0;
};

// Visits every record once; each step advances by at least 8 bytes, within the declared size.
Status WalkRecords(std::span<const uint8_t> records, Walk& walk)
{
    size_t pos = 0;
    while (pos < records.size()) {
        if (records.size() - pos < 8)
            return Status::Corrupt;
        const uint32_t type = ReadLe32(records, pos);
        const uint32_t size = ReadLe32(records, pos + 4);
        if (size < 8 || size % 4 != 0 || size > records.size() - pos)
            return Status::Corrupt;
        const auto record = records.subspan(pos, size);
        pos += size;
        if (type == emf::kEndOfFile)
            return Status::Ok;
        if (IsStateRecord(type))
            continue;
        const bool bitmap = type == emf::kBitBlt || type == emf::kStretchBlt || type == emf::kSetDiBitsToDevice ||
                            type == emf::kStretchDiBits;
        if (!bitmap || !walk.bitmapRecord.empty())
            walk.vector = true;
        else {
            walk.bitmapRecord = record;
            walk.bitmapType = type;
        }
    }
    return Status::Corrupt;  // no end-of-file record
}

void ReportVector(DecodedImage& out)
{
    DecodedImage image;
    image.codec = Codec::Emf;
    image.vectorMetafile = true;
    out = std::move(image);
}

Status DecodeEmfUnchecked(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    const uint32_t headerSize = ReadLe32(file, 4);
    if (headerSize < emf::kMinimumHeaderSize || headerSize % 4 != 0 || headerSize > file.size())
        return Status::Corrupt;
    const uint32_t totalSize = ReadLe32(file, 48);
    if (totalSize < headerSize || totalSize > file.size())
        return Status::Corrupt;
    Walk walk;
    if (const Status status = WalkRecords(file.subspan(headerSize, totalSize - headerSize), walk); status != Status::Ok)
        return status;
    BitmapRecord bitmap;
    if (walk.vector || walk.bitmapRecord.empty()) {
        ReportVector(out);
        return Status::Ok;
    }
    if (!ParseBitmapRecord(walk.bitmapRecord, walk.bitmapType, bitmap))
        return Status::Corrupt;
    // Only a plain copy of a whole bitmap with its own colours is that bitmap; pattern fills
    // (no bitmap), palette-relative colours, other raster operations and crops are drawings.
    if (bitmap.infoSize == 0 || bitmap.usage != emf::kDibRgbColours || bitmap.rasterOperation != emf::kSourceCopy ||
        bitmap.partialScans) {
        ReportVector(out);
        return Status::Ok;
    }
    DecodedImage image;
    const Status status = DecodeDib(walk.bitmapRecord.subspan(bitmap.infoOffset, bitmap.infoSize),
                                    walk.bitmapRecord.subspan(bitmap.bitsOffset, bitmap.bitsSize), options, image);
    if (status == Status::Unsupported) {  // a DIB holding JPEG or PNG data, for one
        ReportVector(out);
        return Status::Ok;
    }
    if (status != Status::Ok)
        return status;
    if (bitmap.sourceX != 0 || bitmap.sourceY != 0 || bitmap.sourceWidth != image.raster.Width() ||
        bitmap.sourceHeight != image.raster.Height()) {
        ReportVector(out);
        return Status::Ok;
    }
    // The picture frame (hundredths of a millimetre) gives the bitmap's physical size.
    // The frame is inclusive at both ends. A resolution beyond any real device keeps the DIB's.
    const auto coordinate = [&](size_t offset) { return int64_t{static_cast<int32_t>(ReadLe32(file, offset))}; };
    const int64_t frameWidth = coordinate(32) - coordinate(24) + 1;
    const int64_t frameHeight = coordinate(36) - coordinate(28) + 1;
    if (frameWidth > 0 && frameHeight > 0) {
        constexpr double kHundredthsPerInch = 2540;
        const double dpiX = image.raster.Width() * kHundredthsPerInch / static_cast<double>(frameWidth);
        const double dpiY = image.raster.Height() * kHundredthsPerInch / static_cast<double>(frameHeight);
        if (dpiX >= 1 && dpiX <= 1e5 && dpiY >= 1 && dpiY <= 1e5)
            image.raster.SetResolution({dpiX, dpiY});
    }
    image.codec = Codec::Emf;
    out = std::move(image);
    return Status::Ok;
}

}  // namespace

Status DecodeEmf(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    if (file.size() < emf::kMinimumHeaderSize || ReadLe32(file, 0) != emf::kHeader ||
        ReadLe32(file, 40) != emf::kSignature)
        return Status::UnknownFormat;
    try {
        return DecodeEmfUnchecked(file, options, out);
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

}  // namespace img
