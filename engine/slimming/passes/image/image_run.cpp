// The image pass: read and decode the file within the imaging layer's limits, leave alone what
// it must not touch, bring the pixels upright and to their target size once, encode every
// selected format from them, and publish the smallest encoding.
#include "engine/slimming/passes/image/image_run.h"

#include <vector>

#include "engine/slimming/image_status_result.h"
#include "engine/slimming/passes/image/image_candidates.h"
#include "engine/slimming/passes/image/image_file_io.h"
#include "engine/slimming/passes/image/image_pixels.h"
#include "engine/slimming/passes/image/image_settings.h"
#include "engine/slimming/passes/image/image_target_size.h"

namespace {

bool Cancelled(const CancelFlag* cancel) noexcept { return cancel && cancel->load() != 0; }

class ImageRun {
public:
    ImageRun(std::u16string_view source, std::u16string_view destination, const TrimoraParam& record,
             const CancelFlag* cancel, const CandidateObserver& observer, ResultWrite write)
        : m_source(source),
          m_destination(destination),
          m_settings(ReadImageSettings(record)),
          m_cancel(cancel),
          m_observer(observer),
          m_write(write)
    {}

    HRESULT Execute(TrimoraDataType& newType)
    {
        img::DecodedImage image;
        if (const HRESULT loaded = Load(image); loaded != S_OK)
            return loaded;
        if (Cancelled(m_cancel))
            return E_ABORT;
        // Only the first frame of an animation could be kept, and no metafile can be drawn here.
        if (image.frames > 1 || image.vectorMetafile)
            return TRIMORA_S_NOT_PROCESSED;
        const img::Size size = image.raster.GetSize();
        if (m_settings.minPixels != 0 && uint64_t{size.width} * size.height < m_settings.minPixels)
            return TRIMORA_S_NOT_PROCESSED;

        const bool cmyk = image.raster.GetLayout() == img::Layout::Cmyk32;
        const CandidatePlan plan =
            PlanCandidates(OutputMask(m_settings.newDataType, image.codec), image.transparent, cmyk);
        if (plan.formats.empty())
            return plan.jpegRefusedForAlpha ? TRIMORA_S_NOT_PROCESSED : E_FAIL;

        img::Raster pixels;
        bool resampled = false;
        if (const img::Status status = Prepare(image, pixels, resampled); status != img::Status::Ok)
            return ResultOfImageStatus(status);

        CandidateSource source;
        source.raster = &pixels;
        source.icc = image.icc;
        if (image.indexed && !resampled)
            source.palette = image.palette;
        source.jpegQuality = JpegQualityOf(m_settings);

        std::vector<Candidate> candidates;
        if (const HRESULT encoded = EncodeAll(plan, source, candidates); FAILED(encoded))
            return encoded;
        const Candidate* chosen = ChooseCandidate(candidates);
        if (!chosen)
            return E_FAIL;
        if (Cancelled(m_cancel))
            return E_ABORT;
        const HRESULT written = m_write == ResultWrite::Scratch ? WriteScratchResult(m_destination, chosen->bytes)
                                                                : WriteImageResult(m_destination, m_source, chosen->bytes);
        if (FAILED(written))
            return written;
        newType = chosen->type;
        return S_OK;
    }

private:
    HRESULT Load(img::DecodedImage& image)
    {
        std::vector<uint8_t> bytes;
        if (const HRESULT read = ReadImageFile(m_source, bytes); FAILED(read))
            return read;
        img::DecodeOptions options;  // the default limits bound every allocation
        return ResultOfImageStatus(img::Decode(bytes, options, image));
    }

    // Every planned format; one that fails to encode leaves its candidate empty.
    HRESULT EncodeAll(const CandidatePlan& plan, const CandidateSource& source, std::vector<Candidate>& candidates)
    {
        for (const TrimoraDataType format : plan.formats) {
            if (Cancelled(m_cancel))
                return E_ABORT;
            Candidate candidate;
            candidate.type = format;
            if (EncodeCandidate(format, source, candidate.bytes) == img::Status::OutOfMemory)
                return E_OUTOFMEMORY;
            candidates.push_back(std::move(candidate));
            if (m_observer)
                m_observer(format);
        }
        return S_OK;
    }

    img::Status Prepare(img::DecodedImage& image, img::Raster& pixels, bool& resampled)
    {
        img::Raster upright;
        if (const img::Status status = UprightPixels(image, upright); status != img::Status::Ok)
            return status;
        const img::Size target = ImageTargetSize(upright.GetSize(), m_settings);
        resampled = target != upright.GetSize();
        if (!resampled) {
            pixels = std::move(upright);
            return img::Status::Ok;
        }
        return ResamplePixels(upright, target, m_settings.dpi, m_cancel, pixels);
    }

    std::u16string_view m_source;
    std::u16string_view m_destination;
    ImageSettings m_settings;
    const CancelFlag* m_cancel;
    const CandidateObserver& m_observer;
    ResultWrite m_write;
};

}  // namespace

HRESULT RunImageSlimming(std::u16string_view source, std::u16string_view destination, const TrimoraParam& record,
                         const CancelFlag* cancel, const CandidateObserver& observer, TrimoraDataType& newType,
                         ResultWrite write)
{
    newType = DataTypeUnsupported;
    TrimoraDataType chosen = DataTypeUnsupported;
    const HRESULT result = ImageRun(source, destination, record, cancel, observer, write).Execute(chosen);
    if (result == S_OK)
        newType = chosen;
    return result;
}
