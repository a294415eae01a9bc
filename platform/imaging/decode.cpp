/*
 * Picks a codec from the leading bytes of the data and hands the work to that codec's decoder or
 * row reader. Sniff is the single place where signatures are tested; Decode and both OpenRows
 * overloads clear their output first, then switch on its result. Data with no known signature
 * gives UnknownFormat, while a recognised codec that cannot be read by rows gives Unsupported.
 */
#include <algorithm>
#include <cstring>

#include "platform/imaging/decoded_image.h"

namespace img {

namespace {

bool StartsWith(std::span<const uint8_t> file, std::span<const uint8_t> magic) noexcept
{
    // The length test must come first: it stops memcmp from reading past the end of data shorter
    // than the signature.
    return file.size() >= magic.size() && std::memcmp(file.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

Codec Sniff(std::span<const uint8_t> file) noexcept
{
    static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr uint8_t kGif87[] = {'G', 'I', 'F', '8', '7', 'a'};
    static constexpr uint8_t kGif89[] = {'G', 'I', 'F', '8', '9', 'a'};
    static constexpr uint8_t kBmp[] = {'B', 'M'};
    if (StartsWith(file, kJpeg))
        return Codec::Jpeg;
    if (StartsWith(file, kPng))
        return Codec::Png;
    if (StartsWith(file, kGif87) || StartsWith(file, kGif89))
        return Codec::Gif;
    if (StartsWith(file, kBmp))
        return Codec::Bmp;
    // EMF: an EMR_HEADER record (type 1) whose signature at offset 40 is " EMF".
    if (file.size() >= 44 && file[0] == 1 && file[1] == 0 && file[2] == 0 && file[3] == 0 &&
        std::memcmp(file.data() + 40, " EMF", 4) == 0)
        return Codec::Emf;
    return Codec::None;
}

Status Decode(std::span<const uint8_t> file, const DecodeOptions& options, DecodedImage& out)
{
    // Clearing first means that unrecognised data cannot leave an earlier image in out.
    out = DecodedImage();
    switch (Sniff(file)) {
    case Codec::Jpeg: return DecodeJpeg(file, options, out);
    case Codec::Png: return DecodePng(file, options, out);
    case Codec::Bmp: return DecodeBmp(file, options, out);
    case Codec::Gif: return DecodeGif(file, options, out);
    case Codec::Emf: return DecodeEmf(file, options, out);
    case Codec::None: break;
    }
    return Status::UnknownFormat;
}

Status OpenRows(std::span<const uint8_t> file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out)
{
    out.reset();
    switch (Sniff(file)) {
    // Default colour options leave componentsAreRgb false; a caller that knows otherwise has to
    // call OpenJpegRows directly.
    case Codec::Jpeg: return OpenJpegRows(file, options, JpegColorOptions{}, out);
    case Codec::Png: return OpenPngRows(file, options, out);
    case Codec::Bmp: return OpenBmpRows(file, options, out);
    case Codec::Gif:
    case Codec::Emf: return Status::Unsupported;
    case Codec::None: break;
    }
    return Status::UnknownFormat;
}

Status OpenRows(ByteSource& file, const DecodeOptions& options, std::unique_ptr<DecodedRows>& out)
{
    out.reset();
    uint8_t head[44] = {};  // as much as Sniff reads
    // Clamped to the file's size because ReadAt fails unless it can fill the whole span: a 30-byte
    // file yields a 30-byte span, which Sniff can still match against the shorter signatures. An
    // empty span matches nothing.
    const std::span<uint8_t> start(head, static_cast<size_t>(std::min<uint64_t>(sizeof head, file.Size())));
    if (!file.ReadAt(0, start))
        return Status::Failed;
    switch (Sniff(start)) {
    case Codec::Png: return OpenPngRows(file, options, out);
    case Codec::Bmp: return OpenBmpRows(file, options, out);
    case Codec::None: return Status::UnknownFormat;
    // JPEG lands here too, unlike in the overload above, because its row reader takes only a span
    // of the whole file.
    default: return Status::Unsupported;
    }
}

}  // namespace img
