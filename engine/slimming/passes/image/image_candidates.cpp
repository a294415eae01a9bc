/*
 * Turns a record's format mask into finished encodings and picks one of them. The image pass
 * resolves the mask with OutputMask, passes it to PlanCandidates, encodes each planned format and
 * hands the results to ChooseCandidate. Nothing is kept between calls, so the order of the plan is
 * what later settles a tie.
 */
#include "engine/slimming/passes/image/image_candidates.h"

#include "platform/imaging/encoders.h"

TrimoraDataType DataTypeOfCodec(img::Codec codec) noexcept
{
    switch (codec) {
    case img::Codec::Jpeg: return DataTypeJpeg;
    case img::Codec::Png: return DataTypePng;
    case img::Codec::Bmp: return DataTypeBmp;
    case img::Codec::Gif: return DataTypeGif;
    case img::Codec::Emf: return DataTypeEmf;
    case img::Codec::None: break;
    }
    return DataTypeUnsupported;
}

TrimoraDataType OutputMask(TrimoraDataType newDataType, img::Codec source) noexcept
{
    if (newDataType == DataTypeUnsupported || newDataType == DataTypeAny)
        return DataTypeOfCodec(source);
    return newDataType;
}

CandidatePlan PlanCandidates(TrimoraDataType mask, bool transparent, bool cmyk)
{
    CandidatePlan plan;
    for (const TrimoraDataType format : kImageOutputOrder) {
        if ((mask & format) != format)
            continue;
        // Tested before the CMYK rule and noted even when other formats remain; the image pass
        // reads the flag only when the plan is empty.
        if (format == DataTypeJpeg && transparent) {
            plan.jpegRefusedForAlpha = true;
            continue;
        }
        if (cmyk && format != DataTypeJpeg)
            continue;
        plan.formats.push_back(format);
    }
    return plan;
}

img::Status EncodeCandidate(TrimoraDataType format, const CandidateSource& source, std::vector<uint8_t>& out)
{
    // Cleared first so that the early returns below leave an empty result, which ChooseCandidate
    // skips.
    out.clear();
    if (!source.raster)
        return img::Status::InvalidArgument;
    const img::Raster& raster = *source.raster;
    switch (format) {
    case DataTypeJpeg: {
        img::JpegEncodeOptions options;
        options.quality = source.jpegQuality;
        options.icc = source.icc;
        return img::EncodeJpeg(raster, options, out);
    }
    case DataTypePng: {
        img::PngEncodeOptions options;
        options.palette = source.palette;
        options.icc = source.icc;
        return img::EncodePng(raster, options, out);
    }
    case DataTypeEmf: return img::EncodeEmf(raster, out);
    case DataTypeBmp: return img::EncodeBmp(raster, out);
    default: return img::Status::InvalidArgument;
    }
}

const Candidate* ChooseCandidate(std::span<const Candidate> candidates) noexcept
{
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates) {
        // Empty bytes mark a failed encoding; without this test its size of 0 would win.
        if (candidate.bytes.empty())
            continue;
        // With JPEG 900, PNG 700 and EMF 700 bytes, PNG wins. The pointer refers into the caller's
        // candidates.
        if (!best || candidate.bytes.size() < best->bytes.size())
            best = &candidate;
    }
    return best;
}
