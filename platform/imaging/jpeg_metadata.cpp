/*
 * Finds the EXIF orientation among a JPEG's saved markers and builds a payload that carries one.
 * The marker walk hands the first EXIF payload to the parser, which drops the prefix, settles the
 * byte order and scans the first directory. Offsets in that structure count from the TIFF header,
 * not from the prefix. The parser gives 0 for unusable data, which the walk turns into 1.
 */
#include "platform/imaging/jpeg_metadata.h"

#include <cstring>

namespace img::jpeg {

namespace {

constexpr uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

// Reads TIFF integers in the byte order of the structure.
struct TiffReader {
    std::span<const uint8_t> tiff;
    bool bigEndian = false;

    // Compares with the bytes left because offset + count could wrap. U16 and U32 check nothing,
    // so their bytes must be covered by a call to this first.
    bool Has(size_t offset, size_t count) const noexcept
    {
        return offset <= tiff.size() && count <= tiff.size() - offset;
    }
    uint16_t U16(size_t offset) const noexcept
    {
        const uint8_t a = tiff[offset], b = tiff[offset + 1];
        return static_cast<uint16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    uint32_t U32(size_t offset) const noexcept
    {
        const uint32_t high = U16(offset), low = U16(offset + 2);
        return bigEndian ? (high << 16) | low : (low << 16) | high;
    }
};

}  // namespace

uint8_t ReadExifOrientation(std::span<const uint8_t> payload) noexcept
{
    if (payload.size() < sizeof kExifPrefix || std::memcmp(payload.data(), kExifPrefix, sizeof kExifPrefix) != 0)
        return 0;
    TiffReader reader{payload.subspan(sizeof kExifPrefix)};
    if (!reader.Has(0, 8))
        return 0;
    if (reader.tiff[0] == 'M' && reader.tiff[1] == 'M')
        reader.bigEndian = true;
    else if (reader.tiff[0] != 'I' || reader.tiff[1] != 'I')
        return 0;
    if (reader.U16(2) != 42)
        return 0;
    const size_t ifd = reader.U32(4);
    if (!reader.Has(ifd, 2))
        return 0;
    const size_t entries = reader.U16(ifd);
    for (size_t i = 0; i < entries; ++i) {
        // Entries follow the 2-byte count: with ifd 8, entry 1 starts at 8 + 2 + 12 = 22.
        const size_t entry = ifd + 2 + i * 12;
        if (!reader.Has(entry, 12))
            return 0;
        if (reader.U16(entry) != kOrientationTag)
            continue;
        if (reader.U16(entry + 2) != kTypeShort || reader.U32(entry + 4) != 1)
            return 0;
        // A single SHORT sits in the first two bytes of the value field.
        const uint16_t value = reader.U16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<uint8_t>(value) : 0;
    }
    return 0;
}

uint8_t OrientationOfMarkers(jpeg_saved_marker_ptr markers) noexcept
{
    for (jpeg_saved_marker_ptr marker = markers; marker; marker = marker->next) {
        if (marker->marker != kExifMarker)
            continue;
        const std::span<const uint8_t> payload(marker->data, marker->data_length);
        // Tested here too, so that a 0 from the parser can only mean EXIF without a usable tag,
        // which ends the search.
        if (payload.size() < sizeof kExifPrefix || std::memcmp(payload.data(), kExifPrefix, sizeof kExifPrefix) != 0)
            continue;  // XMP and other APP1 users
        const uint8_t orientation = ReadExifOrientation(payload);
        return orientation ? orientation : 1;
    }
    return 1;
}

ExifOrientationPayload MakeExifOrientation(uint8_t orientation) noexcept
{
    // The 32 bytes are prefix 6, header 8, count 2, entry 12 and next offset 4. The orientation is
    // not range-checked: 9 would be written, and read back as 0.
    return {'E',  'x',         'i', 'f',        0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,  // TIFF header, IFD0 at 8
            0,    1,  // one entry
            0x01, 0x12,        0,   kTypeShort, 0, 0, 0,   1,  // orientation, SHORT, count 1
            0,    orientation, 0,   0,  // the value, left-justified
            0,    0,           0,   0};  // no next IFD
}

}  // namespace img::jpeg
