/*
 * Builds the sentence that explains a failed image from the decoder's status and the leading bytes
 * of its file. ImageFailureReason sniffs the codec first and consults the status only when a
 * signature was recognised; the header readers then supply the numbers. They check the length they
 * are given, so the image pass can hand in just the head of a file it read row by row.
 */
#include "engine/slimming/passes/image/image_failure_reason.h"

#include <optional>
#include <string>

#include "engine/foundation/failure_reason.h"
#include "platform/imaging/decoded_image.h"

namespace {

std::string CodecName(img::Codec codec)
{
    switch (codec) {
    case img::Codec::Jpeg: return "JPEG";
    case img::Codec::Png: return "PNG";
    case img::Codec::Bmp: return "BMP";
    case img::Codec::Gif: return "GIF";
    case img::Codec::Emf: return "EMF";
    case img::Codec::None: break;
    }
    return "image";
}

// These four readers check no bounds; their callers test the file's size first. The bytes 01 02
// read as 258 big-endian and 513 little-endian.
uint32_t Big16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at]} << 8 | b[at + 1]; }
uint32_t Big32(std::span<const uint8_t> b, size_t at) { return Big16(b, at) << 16 | Big16(b, at + 2); }
uint32_t Little16(std::span<const uint8_t> b, size_t at) { return uint32_t{b[at + 1]} << 8 | b[at]; }
uint32_t Little32(std::span<const uint8_t> b, size_t at) { return Little16(b, at + 2) << 16 | Little16(b, at); }

struct FrameHeader {
    uint32_t precision = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The first start-of-frame segment of JPEG data, walked segment by segment.
std::optional<FrameHeader> JpegFrame(std::span<const uint8_t> file)
{
    // Steps over the two-byte start-of-image marker, so the caller must already have recognised
    // JPEG data.
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t marker = file[at + 1];
        // A marker may be preceded by extra 0xFF fill bytes; moving one byte on lets the next one
        // be tried as the marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const uint32_t length = Big16(file, at + 2);
        // C4, C8 and CC lie inside the start-of-frame range but mean Huffman tables, a reserved
        // code and arithmetic conditioning, so their contents must not be read as a size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The segment stores height at +5 before width at +7, while FrameHeader takes width first,
        // hence the swapped offsets.
        if (frame && at + 9 <= file.size())
            return FrameHeader{file[at + 4], Big16(file, at + 7), Big16(file, at + 5)};
        // Compressed data follows the start of scan and cannot be walked as segments. A length
        // counts its own two bytes, so less than 2 is invalid.
        if (marker == 0xDA || length < 2)
            break;
        // The length leaves out the two marker bytes: a segment at 2 with length 16 is followed by
        // one at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

// The pixel size a file's header states, when it can be read without decoding.
std::optional<std::pair<uint64_t, uint64_t>> StatedSize(std::span<const uint8_t> file, img::Codec codec)
{
    switch (codec) {
    case img::Codec::Jpeg:
        if (const auto frame = JpegFrame(file))
            return std::pair<uint64_t, uint64_t>{frame->width, frame->height};
        break;
    case img::Codec::Png:
        // Width and height follow the 8-byte signature and the first chunk's 8 bytes of length and
        // type.
        if (file.size() >= 24)
            return std::pair<uint64_t, uint64_t>{Big32(file, 16), Big32(file, 20)};
        break;
    case img::Codec::Bmp:
        if (file.size() >= 26) {
            // Widened to 64 bits before the sign is dropped, because -2147483648 has no positive
            // counterpart in 32 bits.
            const int64_t height = static_cast<int32_t>(Little32(file, 22));  // negative: stored top-down
            return std::pair<uint64_t, uint64_t>{Little32(file, 18),
                                                 static_cast<uint64_t>(height < 0 ? -height : height)};
        }
        break;
    case img::Codec::Gif:
        if (file.size() >= 10)
            return std::pair<uint64_t, uint64_t>{Little16(file, 6), Little16(file, 8)};
        break;
    // An EMF lands here, so TooLargeReason falls back to the sentence without a size.
    default: break;
    }
    return std::nullopt;
}

std::string TooLargeReason(std::span<const uint8_t> file, img::Codec codec)
{
    const std::string cap = std::to_string(img::Limits{}.maxPixels);
    if (const auto size = StatedSize(file, codec))
        return "the image is " + std::to_string(size->first) + " x " + std::to_string(size->second) +
               " pixels, more than the " + cap + " pixels that are decoded";
    return "the image has more than the " + cap + " pixels that are decoded";
}

}  // namespace

std::string ImageFailureReason(std::span<const uint8_t> file, img::Status status)
{
    const img::Codec codec = img::Sniff(file);
    const std::string name = CodecName(codec);
    std::string reason;
    // Comes before the codec test so that an empty file is not described as having the wrong
    // signature; the status plays no part in either case.
    if (file.empty()) {
        reason = "the file is empty";
    } else if (codec == img::Codec::None) {
        reason = "the file is not a JPEG, PNG, BMP, GIF or EMF image (its content has none of their signatures)";
    } else {
        switch (status) {
        case img::Status::TooLarge: reason = TooLargeReason(file, codec); break;
        case img::Status::Unsupported:
            // Only a JPEG has its frame looked up. A precision of 12 is named in the text; 8 bits,
            // or no frame found, gives the general wording.
            if (const auto frame = codec == img::Codec::Jpeg ? JpegFrame(file) : std::nullopt;
                frame && frame->precision != 8)
                reason = "the JPEG stores " + std::to_string(frame->precision) +
                         "-bit samples; only 8-bit JPEG images are read";
            else
                reason = "the " + name + " file uses a variant that is not read";
            break;
        case img::Status::Corrupt: reason = "the " + name + " data is damaged or cut short"; break;
        case img::Status::UnknownFormat:
        case img::Status::InvalidArgument:
            reason = "the file begins as a " + name + " image but its header is not valid";
            break;
        default: reason = "the " + name + " image cannot be decoded"; break;
        }
    }
    return reason;
}

void NoteImageFailure(std::span<const uint8_t> file, img::Status status) noexcept
{
    if (status == img::Status::Ok || status == img::Status::Cancelled || status == img::Status::OutOfMemory)
        return;
    // Building the text can throw, and an exception leaving a noexcept function ends the process;
    // losing the reason costs only the explanation.
    try {
        NoteFailureReason(ImageFailureReason(file, status));
    } catch (...) {
    }
}
