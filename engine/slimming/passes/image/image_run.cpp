// The image pass: read and decode the file within the imaging layer's limits, leave alone what
// it must not touch, bring the pixels upright and to their target size once, encode every
// selected format from them, and publish the smallest encoding.
#include "engine/slimming/passes/image/image_run.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "engine/foundation/failure_reason.h"
#include "engine/slimming/image_status_result.h"
#include "engine/slimming/passes/image/image_candidates.h"
#include "engine/slimming/passes/image/image_failure_reason.h"
#include "engine/slimming/passes/image/image_file_bytes.h"
#include "engine/slimming/passes/image/image_file_io.h"
#include "engine/slimming/passes/image/image_pixels.h"
#include "engine/slimming/passes/image/image_row_passes.h"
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
        // PNG and BMP rows are read from the file where they lie; anything else from its bytes.
        const bool fileOpen = m_file.Open(m_source);
        std::vector<Candidate> candidates;
        if (fileOpen) {
            if (const HRESULT streamed = EncodeOwnSizeRows(candidates); streamed != S_FALSE)
                return streamed == S_OK ? Publish(candidates, newType) : streamed;
        }
        img::Size stored;  // the size the file holds, whatever scale it was decoded at
        std::unique_ptr<img::DecodedRows> rows = fileOpen ? OpenShrunkRows(stored, true) : nullptr;
        if (!rows) {
            if (const HRESULT read = ReadImageFile(m_source, m_bytes); FAILED(read))
                return read;
            if (const HRESULT streamed = ReencodeJpegFile(candidates); streamed != S_FALSE)
                return streamed == S_OK ? Publish(candidates, newType) : streamed;
            rows = OpenShrunkRows(stored, false);
        }

        img::DecodedImage image;
        if (!rows) {
            if (const HRESULT loaded = Load(image, stored); loaded != S_OK)
                return loaded;
        }
        const img::DecodedImage& facts = rows ? rows->Facts() : image;
        if (Cancelled(m_cancel))
            return E_ABORT;
        // Only the first frame of an animation could be kept, and no metafile can be drawn here.
        if (facts.frames > 1 || facts.vectorMetafile)
            return TRIMORA_S_NOT_PROCESSED;
        if (m_settings.minPixels != 0 && uint64_t{stored.width} * stored.height < m_settings.minPixels)
            return TRIMORA_S_NOT_PROCESSED;

        const bool cmyk = (rows ? rows->GetLayout() : image.raster.GetLayout()) == img::Layout::Cmyk32;
        const CandidatePlan plan =
            PlanCandidates(OutputMask(m_settings.newDataType, facts.codec), facts.transparent, cmyk);
        if (plan.formats.empty()) {
            if (plan.jpegRefusedForAlpha)
                return TRIMORA_S_NOT_PROCESSED;
            NoteFailureReason("none of the formats the settings allow can be written for this image");
            return E_FAIL;
        }

        img::Raster pixels;
        bool resampled = true;
        const img::Status status =
            rows ? ResampleDecodedRows(*rows, ImageTargetSize(stored, m_settings), m_settings.dpi, m_cancel, pixels)
                 : Prepare(image, stored, pixels, resampled);
        if (rows)
            NoteDecodeFailure(status);  // the rows are decoded as they are resampled
        m_bytes = {};
        if (status != img::Status::Ok)
            return ResultOfImageStatus(status);

        CandidateSource source;
        source.raster = &pixels;
        source.icc = facts.icc;
        if (facts.indexed && !resampled)
            source.palette = facts.palette;
        source.jpegQuality = JpegQualityOf(m_settings);

        if (const HRESULT encoded = EncodeAll(plan, source, candidates); FAILED(encoded))
            return encoded;
        return Publish(candidates, newType);
    }

private:
    // Rows read from the file leave m_bytes empty: the reason is then told from the file's head,
    // which holds all that it looks at (signature, stated size).
    void NoteDecodeFailure(img::Status status) noexcept
    {
        if (!m_bytes.empty()) {
            NoteImageFailure(m_bytes, status);
            return;
        }
        std::array<uint8_t, 64> head{};
        const std::span<uint8_t> read = std::span(head).first(std::min<uint64_t>(m_file.Size(), head.size()));
        if (!read.empty() && m_file.ReadAt(0, read))
            NoteImageFailure(read, status);
    }

    // The smallest candidate written to the destination.
    HRESULT Publish(const std::vector<Candidate>& candidates, TrimoraDataType& newType)
    {
        const Candidate* chosen = ChooseCandidate(candidates);
        if (!chosen) {
            NoteFailureReason("every encoding of the image failed");
            return E_FAIL;
        }
        if (Cancelled(m_cancel))
            return E_ABORT;
        const HRESULT written = m_write == ResultWrite::Scratch
                                    ? WriteScratchResult(m_destination, chosen->bytes)
                                    : WriteImageResult(m_destination, m_source, chosen->bytes);
        if (FAILED(written))
            return written;
        newType = chosen->type;
        return S_OK;
    }

    // A JPEG file that keeps its size and becomes a JPEG alone goes from the decoder to the
    // encoder row by row, without a raster of the whole image: the same bytes. S_FALSE when the
    // file does not take that road (then nothing was decoded, or what was cannot be streamed).
    HRESULT ReencodeJpegFile(std::vector<Candidate>& candidates)
    {
        img::JpegInfo info;
        if (img::Sniff(m_bytes) != img::Codec::Jpeg || img::ReadJpegInfo(m_bytes, info) != img::Status::Ok ||
            LeastDecodedSize(info.size) != img::Size{} ||
            (m_settings.minPixels != 0 && uint64_t{info.size.width} * info.size.height < m_settings.minPixels))
            return S_FALSE;
        const CandidatePlan plan =
            PlanCandidates(OutputMask(m_settings.newDataType, img::Codec::Jpeg), false, info.cmyk);
        if (plan.formats.size() != 1 || plan.formats[0] != DataTypeJpeg)
            return S_FALSE;
        img::JpegReencodeOptions options;
        options.encode.quality = JpegQualityOf(m_settings);
        options.carryIcc = true;
        options.refuseTurned = true;
        Candidate candidate;
        candidate.type = DataTypeJpeg;
        const img::Status status = img::ReencodeJpeg(m_bytes, {}, {}, options, candidate.bytes);
        if (status == img::Status::Unsupported)
            return S_FALSE;  // CMYK or turned pixels: the whole raster is needed after all
        if (status != img::Status::Ok) {
            NoteImageFailure(m_bytes, status);
            return ResultOfImageStatus(status);
        }
        m_bytes = {};
        if (Cancelled(m_cancel))
            return E_ABORT;
        candidates.push_back(std::move(candidate));
        if (m_observer)
            m_observer(DataTypeJpeg);
        return S_OK;
    }

    // A PNG or BMP file that keeps its size, stands upright as stored (no alpha to drop) and
    // becomes JPEG or PNG goes from the file to each encoder row by row: neither the file nor its
    // raster is held whole, the rows are read afresh for each candidate (and twice for an indexed
    // PNG), and the bytes are those of the whole raster. S_FALSE when the file does not take that
    // road; then nothing was encoded, and the file is decoded whole, which reports its damage and
    // every refusal as before.
    HRESULT EncodeOwnSizeRows(std::vector<Candidate>& candidates)
    {
        const img::DecodeOptions options;  // the default limits bound every allocation
        std::unique_ptr<img::DecodedRows> rows;
        if (img::OpenRows(m_file, options, rows) != img::Status::Ok)
            return S_FALSE;
        // Kept apart from the rows, which are opened afresh for each pass.
        const img::DecodedImage& facts = rows->Facts();
        const std::vector<uint8_t> icc = facts.icc;
        const std::vector<uint32_t> palette = facts.indexed ? facts.palette : std::vector<uint32_t>{};
        const img::Size size = rows->GetSize();
        const img::Layout layout = rows->GetLayout();
        if (facts.orientation != 1 || (layout == img::Layout::Bgra32 && !facts.transparent) ||
            ImageTargetSize(size, m_settings) != size ||
            (m_settings.minPixels != 0 && uint64_t{size.width} * size.height < m_settings.minPixels))
            return S_FALSE;
        const CandidatePlan plan =
            PlanCandidates(OutputMask(m_settings.newDataType, facts.codec), facts.transparent, false);
        const auto streamable = [](TrimoraDataType format) { return format == DataTypeJpeg || format == DataTypePng; };
        if (plan.formats.empty() || !std::all_of(plan.formats.begin(), plan.formats.end(), streamable))
            return S_FALSE;
        const img::Resolution resolution = rows->GetResolution();

        RowPasses passes(m_file, std::move(rows), m_cancel);
        for (const TrimoraDataType format : plan.formats) {
            if (Cancelled(m_cancel))
                return E_ABORT;
            Candidate candidate;
            candidate.type = format;
            img::Status encoded = img::Status::Ok;
            if (format == DataTypeJpeg) {
                img::JpegEncodeOptions encode;
                encode.quality = JpegQualityOf(m_settings);
                encode.icc = icc;
                img::JpegRowSource next;
                encoded = passes.Open(next);
                if (encoded == img::Status::Ok)
                    encoded = img::EncodeJpegRows(size, layout, resolution, encode, next, candidate.bytes);
            } else {
                img::PngEncodeOptions encode;
                encode.palette = palette;
                encode.icc = icc;
                encoded = img::EncodePngRows(size, layout, resolution, encode, passes.Opener(), candidate.bytes);
            }
            // Damage the decoder finds fails the file as a whole decode would have.
            if (const img::Status read = passes.Outcome(encoded); read != img::Status::Ok) {
                NoteDecodeFailure(read);
                return ResultOfImageStatus(read);
            }
            if (encoded == img::Status::OutOfMemory)
                return E_OUTOFMEMORY;
            if (encoded != img::Status::Ok)
                candidate.bytes.clear();  // a format that fails to encode leaves its candidate empty
            candidates.push_back(std::move(candidate));
            if (m_observer)
                m_observer(format);
        }
        return S_OK;
    }

    // A shrunk JPEG, PNG or BMP file whose decoder gives its rows in order, upright as stored and
    // as they will be resampled (no alpha to drop), is resampled on the way: only a band of its
    // rows is held. JPEG data is decoded at the smallest DCT scale that still covers the target.
    // fromFile: a PNG or BMP file's rows read from the file (JPEG data is not), else from m_bytes.
    // Null when the file does not take that road; its bytes stay in m_bytes either way.
    std::unique_ptr<img::DecodedRows> OpenShrunkRows(img::Size& stored, bool fromFile)
    {
        img::DecodeOptions options;  // the default limits bound every allocation
        img::JpegInfo info;
        const bool jpeg =
            !fromFile && img::Sniff(m_bytes) == img::Codec::Jpeg && img::ReadJpegInfo(m_bytes, info) == img::Status::Ok;
        if (jpeg)
            options.minimumSize = LeastDecodedSize(info.size);
        std::unique_ptr<img::DecodedRows> rows;
        const img::Status opened =
            fromFile ? img::OpenRows(m_file, options, rows) : img::OpenRows(m_bytes, options, rows);
        if (opened != img::Status::Ok)
            return nullptr;  // decoded whole, which reports any damage of its own
        if (rows->Facts().orientation != 1 || (rows->GetLayout() == img::Layout::Bgra32 && !rows->Facts().transparent))
            return nullptr;
        const img::Size size = jpeg ? info.size : rows->GetSize();
        if (ImageTargetSize(size, m_settings) == size)
            return nullptr;
        stored = size;
        return rows;
    }

    // JPEG data is decoded at the smallest DCT scale that still covers the target size.
    HRESULT Load(img::DecodedImage& image, img::Size& stored)
    {
        const std::vector<uint8_t> bytes = std::move(m_bytes);
        img::DecodeOptions options;  // the default limits bound every allocation
        img::JpegInfo info;
        if (img::Sniff(bytes) == img::Codec::Jpeg && img::ReadJpegInfo(bytes, info) == img::Status::Ok)
            options.minimumSize = LeastDecodedSize(info.size);
        const img::Status status = img::Decode(bytes, options, image);
        NoteImageFailure(bytes, status);
        if (const HRESULT decoded = ResultOfImageStatus(status); decoded != S_OK)
            return decoded;
        stored = options.minimumSize == img::Size{} ? image.raster.GetSize() : info.size;
        return S_OK;
    }

    // What a decode of a stored image must cover so that the target of either upright form
    // (the EXIF orientation is read with the pixels) can be resampled from it; 0 x 0 (full
    // size) when the image keeps its size.
    img::Size LeastDecodedSize(img::Size stored) const noexcept
    {
        const img::Size asStored = ImageTargetSize(stored, m_settings);
        const img::Size turned = ImageTargetSize({stored.height, stored.width}, m_settings);
        if (asStored == stored && turned == img::Size{stored.height, stored.width})
            return {};
        return {std::max(asStored.width, turned.height), std::max(asStored.height, turned.width)};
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

    // The target follows from the size the file holds, not from a scaled decode of it.
    img::Status Prepare(img::DecodedImage& image, img::Size stored, img::Raster& pixels, bool& resampled)
    {
        const bool transposed = image.orientation >= 5 && image.orientation <= 8;
        const img::Size full = transposed ? img::Size{stored.height, stored.width} : stored;
        img::Raster upright;
        if (const img::Status status = UprightPixels(image, upright); status != img::Status::Ok)
            return status;
        const img::Size target = ImageTargetSize(full, m_settings);
        resampled = target != full;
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
    ImageFileBytes m_file;  // the file read where it lies, for PNG and BMP rows
    std::vector<uint8_t> m_bytes;  // the file, until it is decoded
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
