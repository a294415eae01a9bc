// The output formats of the image pass: which ones a record selects for a source, how each is
// encoded, and which encoding wins.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/imaging/decoded_image.h"
#include "trimora/data_types.h"

// The order in which the formats are tried; equal sizes keep the earlier one. GIF is read but
// never written.
inline constexpr TrimoraDataType kImageOutputOrder[] = {DataTypeJpeg, DataTypePng, DataTypeEmf, DataTypeBmp};

// The data type of the codec's files; DataTypeUnsupported for none.
TrimoraDataType DataTypeOfCodec(img::Codec codec) noexcept;

// The record's mask of output formats; 0 and DataTypeAny stand for the source's own type,
// found by the file's content.
TrimoraDataType OutputMask(TrimoraDataType newDataType, img::Codec source) noexcept;

struct CandidatePlan {
    std::vector<TrimoraDataType> formats;  // to encode, in order
    bool jpegRefusedForAlpha = false;  // JPEG was selected but the source has transparency
};

// A format is selected when the mask holds all of its bits. JPEG would drop transparency, so a
// transparent source gets none; a CMYK source gets only JPEG, the one format that keeps its inks.
CandidatePlan PlanCandidates(TrimoraDataType mask, bool transparent, bool cmyk);

struct CandidateSource {
    const img::Raster* raster = nullptr;  // upright, at the size to encode
    std::span<const uint8_t> icc;  // carried into JPEG and PNG
    std::span<const uint32_t> palette;  // lets PNG stay indexed while the pixels are the file's own
    int jpegQuality = 75;
};

// One encoded file of format from source; a failure leaves out empty.
img::Status EncodeCandidate(TrimoraDataType format, const CandidateSource& source, std::vector<uint8_t>& out);

struct Candidate {
    TrimoraDataType type = DataTypeUnsupported;
    std::vector<uint8_t> bytes;
};

// The smallest candidate; a later one wins only when strictly smaller. NULL for none.
const Candidate* ChooseCandidate(std::span<const Candidate> candidates) noexcept;
