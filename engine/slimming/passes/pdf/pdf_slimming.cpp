// The PDF image pass. The document is not thread-safe, so one walk on the calling thread reads
// the objects, tests them and builds each candidate's image; decoding, resampling and encoding
// then run on a bounded pool; the replacements are applied back on the calling thread in
// object order. The output bytes are therefore the same for any number of threads.
#include "engine/slimming/passes/pdf/pdf_slimming.h"

#include <memory>
#include <string>

#include "engine/foundation/debug_trace.h"
#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/pdf_signature.h"
#include "engine/pdf/pdf_util.h"
#include "engine/slimming/passes/pdf/ordered_work_pool.h"
#include "engine/slimming/passes/pdf/pdf_image_candidates.h"
#include "engine/slimming/passes/pdf/pdf_image_encode.h"
#include "engine/slimming/passes/pdf/pdf_image_uses.h"
#include "engine/slimming/passes/pdf/slimming_threads.h"
#include "platform/fs.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_object.h"
#include "trimora/pdf_page.h"
#include "trimora/result_codes.h"

namespace {

// Pixels (source and target) of the images handed to the pool and not yet applied: with three
// bytes a pixel, a few hundred megabytes at most, whatever the thread count.
constexpr uint64_t kInFlightPixelBudget = uint64_t{1} << 26;

bool Cancelled(const CancelFlag* cancel) noexcept { return cancel && cancel->load() != 0; }

// One image on its way through the pool.
struct ImageJob {
    ComPtr<IPdfObject> object;
    std::unique_ptr<img::Image> image;
    ComPtr<IMemoryData> keepAlive;  // the pixel buffer of a sample image
    img::Size target;
    HRESULT result = E_FAIL;
    PdfJpeg jpeg;
};

void TraceObject(BlockTimer& timer, int32_t number, int32_t index, int32_t count)
{
    if (!DebugTraceOn())
        return;
    const std::string text =
        "Object[" + std::to_string(number) + "] (" + std::to_string(index) + "/" + std::to_string(count) + ")";
    const std::u16string label(text.begin(), text.end());  // ASCII only
    BlockTimerLap(&timer, label.c_str());
}

// The dictionary rewritten for RGB JPEG data of the encoded size, then the data stored.
HRESULT ReplaceWithJpeg(IPdfDocument* document, IPdfObject* object, const PdfJpeg& jpeg, bool reduced)
{
    IPdfDictionary* dictionary = object->GetDictionary();
    if (!dictionary)
        return E_FAIL;
    dictionary->RemoveKey("Filter", nullptr, -1, false);
    dictionary->RemoveKey("ColorSpace", nullptr, -1, false);
    dictionary->RemoveKey("Decode", nullptr, -1, false);
    // The old filters' parameters would be read as the new JPEG's (the store keeps parameters
    // that match the remaining filter), so they go before the data is stored.
    dictionary->RemoveKey("DecodeParms", nullptr, -1, false);
    HRESULT hr = dictionary->AddValueText("Filter", "DCTDecode", -1, PDF_SEPARATOR_NAME);
    if (SUCCEEDED(hr))
        hr = dictionary->SetValueText("ColorSpace", "DeviceRGB ", -1, PDF_SEPARATOR_NAME);
    // Smoothing stands in for the pixels a reduced image lost; an image that keeps its size is
    // drawn as it was.
    if (SUCCEEDED(hr) && reduced)
        hr = dictionary->SetValueText("Interpolate", "true", -1, PDF_SEPARATOR_VALUE);
    if (SUCCEEDED(hr))
        hr = dictionary->SetValueText("BitsPerComponent", "8", -1, PDF_SEPARATOR_VALUE);
    if (SUCCEEDED(hr))
        hr = dictionary->SetInteger("Width", jpeg.size.width, PDF_SEPARATOR_VALUE);
    if (SUCCEEDED(hr))
        hr = dictionary->SetInteger("Height", jpeg.size.height, PDF_SEPARATOR_VALUE);
    if (SUCCEEDED(hr))
        hr = object->SetStreamData(jpeg.bytes.data(), static_cast<int32_t>(jpeg.bytes.size()), "stream");
    if (SUCCEEDED(hr))
        hr = document->UpdateObject(object);
    return hr;
}

// Stream data read from the source file after the load found it shortened or written: what was
// read of it is not the file that was loaded (the item says so).
bool SourceChanged(CPdfDocument* document) noexcept
{
    const std::shared_ptr<const PdfSourceFile>& source = document->SourceFile();
    if (!source || !source->Changed())
        return false;
    DebugPrintA("PDF refused: the file was changed while it was read\n");
    return true;
}

class PdfImagePass {
public:
    PdfImagePass(CPdfDocument* document, const TrimoraParam* record, const CancelFlag* cancel)
        : m_document(document), m_cancel(cancel), m_options(JpegOptionsOf(record))
    {
        m_options.cancel = cancel;
        // The loss is measured for the trace alone: decoding every JPEG again is paid only then.
        m_options.measureLoss = DebugTraceOn();
    }

    HRESULT Run()
    {
        if (const HRESULT hr = MeasureDisplayedImageSizes(m_document, m_cancel, m_sizes); FAILED(hr))
            return hr;
        const unsigned threads = SlimmingThreadCount();
        m_options.resampleThreads = threads;
        OrderedWorkPool pool(threads, kInFlightPixelBudget);
        BlockTimer timer;
        BlockTimerStart(&timer, u"TrimoraBlock");
        for (int32_t i = 0; i < m_document->GetObjectCount(); ++i) {
            if (Cancelled(m_cancel)) {
                pool.Abandon();
                return E_ABORT;
            }
            // Only a stream can be an image: the others are not even built.
            if (!m_document->MayHaveStreamData(i))
                continue;
            ComPtr<IPdfObject> object;
            if (FAILED(m_document->GetObjectByIndex(i, object.Put())) || !object || !object->GetDictionary())
                continue;
            TraceObject(timer, object->GetObjectNumber(), i, m_document->GetObjectCount());
            if (!IsSlimmableImage(m_document, object.Get()))
                continue;
            std::shared_ptr<ImageJob> job = Prepare(std::move(object));
            if (!job)
                continue;
            const img::Size own = job->image->GetSize();
            const uint64_t cost = uint64_t{own.width} * own.height + uint64_t{job->target.width} * job->target.height;
            pool.Submit(
                cost, [job, this] { job->result = EncodePdfImageJpeg(*job->image, job->target, m_options, job->jpeg); },
                [job, this] { Apply(*job); });
        }
        pool.FinishAll();
        BlockTimerEnd(&timer);
        if (Cancelled(m_cancel))
            return E_ABORT;
        return SourceChanged(m_document) ? TRIMORA_E_ORIGINAL_CHANGED : S_OK;
    }

    size_t Replaced() const noexcept { return m_replaced; }

private:
    // The stream decoded into an image, and its target size; none when the image is left.
    std::shared_ptr<ImageJob> Prepare(ComPtr<IPdfObject> object)
    {
        auto job = std::make_shared<ImageJob>();
        // RGB samples under FlateDecode alone are inflated as their rows are read, never whole.
        if (CPdfUtil::LoadImageRows(object.Get(), &job->image, m_document) != S_OK) {
            ComPtr<IMemoryData> data;
            if (FAILED(object->CopyStreamData(data.Put(), nullptr)) || !data)
                return nullptr;
            // The decoded copy is ours alone: sample rows are turned into the bitmap's where they lie.
            const HRESULT hr = CPdfUtil::LoadImageTakingData(data.Get(), &job->image, m_document,
                                                             object->GetDictionary(), job->keepAlive.Put());
            if (hr != S_OK)
                return nullptr;
        }
        if (!job->image)
            return nullptr;
        const auto found = m_sizes.find({object->GetObjectNumber(), object->GetGeneration()});
        job->target = CoverTarget(job->image->GetSize(), found == m_sizes.end() ? nullptr : &found->second);
        job->object = std::move(object);
        return job;
    }

    // A JPEG no larger than the stored stream replaces it, at whatever quality the record asked
    // for; its PSNR only goes into the trace.
    void Apply(ImageJob& job)
    {
        const int32_t number = job.object->GetObjectNumber();
        const UINT stored = job.object->GetStreamSize();
        if (FAILED(job.result) || job.jpeg.bytes.empty() || Cancelled(m_cancel)) {
            DebugPrintA("Image[%d] not encoded (0x%08X)\n", number, static_cast<unsigned>(job.result));
        } else if (job.jpeg.bytes.size() > stored) {
            DebugPrintA("Image[%d] kept: %zu bytes as JPEG, %u stored\n", number, job.jpeg.bytes.size(), stored);
        } else if (const HRESULT hr =
                       ReplaceWithJpeg(m_document, job.object.Get(), job.jpeg, job.target != job.image->GetSize());
                   FAILED(hr)) {
            DebugPrintA("Image[%d] not replaced (0x%08X)\n", number, static_cast<unsigned>(hr));
        } else {
            ++m_replaced;
            DebugPrintA("Image[%d] replaced: %u x %u, %zu bytes (%.1f dB), %u stored before\n", number,
                        job.jpeg.size.width, job.jpeg.size.height, job.jpeg.bytes.size(), job.jpeg.psnr, stored);
        }
        // The image goes here, on the calling thread, together with its pixel buffer.
        job.image.reset();
        job.keepAlive.Reset();
        job.jpeg = {};
    }

    CPdfDocument* m_document;
    const CancelFlag* m_cancel;
    PdfJpegOptions m_options;
    DisplayedImageSizes m_sizes;
    size_t m_replaced = 0;
};

// A loaded document the pass does not slim: one trace line says why.
HRESULT RefusePdf(HRESULT code, const char* why) noexcept
{
    DebugPrintA("PDF refused: %s (0x%08X)\n", why, static_cast<unsigned>(code));
    return code;
}

HRESULT SlimOpenDocument(CPdfDocument* document, const char16_t* destination, const TrimoraParam* record,
                         const CancelFlag* cancel)
{
    if (document->GetEncrypt())
        return RefusePdf(TRIMORA_E_PASSWORD_PROTECTED, "it is encrypted");
    if (IsSignedPdf(document))
        return TRIMORA_S_NOT_PROCESSED;
    if (document->IsReadOnly())
        return RefusePdf(TRIMORA_E_PDF_DAMAGED,
                         "its objects were found only by walking the file, which is never rewritten");
    ComPtr<IPdfPagesObject> pages;
    if (const HRESULT hr = document->GetPagesRoot(pages.Put(), nullptr); FAILED(hr) || !pages)
        return hr == E_ABORT || hr == E_OUTOFMEMORY
                   ? hr
                   : RefusePdf(TRIMORA_E_PDF_NO_PAGE_TREE, "no catalog or page tree is reached from its trailer");
    PdfImagePass pass(document, record, cancel);
    if (const HRESULT hr = pass.Run(); FAILED(hr))
        return hr;
    if (Cancelled(cancel))
        return E_ABORT;
    // The document as it was would only be a copy of the file.
    if (pass.Replaced() == 0)
        return TRIMORA_S_NOT_PROCESSED;
    const bool existed = plat::EntryExists(destination);
    HRESULT hr = document->SaveToFile(destination, 1);
    if (FAILED(hr) && SourceChanged(document))
        hr = TRIMORA_E_ORIGINAL_CHANGED;
    if (FAILED(hr) && !existed)
        plat::DeleteFile(destination);  // a partial file is no result
    // The save's trace line names its step; what it could not lay out or serialise is the file's
    // own shape (a failed write keeps its file error).
    return hr == E_FAIL || hr == TRIMORA_E_UNKNOWN_FORMAT ? TRIMORA_E_PDF_NOT_REWRITABLE : hr;
}

}  // namespace

HRESULT SlimPdfFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                    const CancelFlag* cancel) noexcept
{
    if (!source || !*source || !destination || !*destination)
        return E_INVALIDARG;
    return GuardedCall([&] {
        ComPtr<CPdfDocument> document = NewPdfDocument();
        if (!document)
            return E_OUTOFMEMORY;
        document->SetAbortFlag(cancel);
        HRESULT hr = document->Load(source, false, 1);
        // Its own trace line names the step; past the header the file is a PDF that is damaged.
        if (hr == TRIMORA_E_UNKNOWN_FORMAT && document->HasPdfHeader())
            hr = TRIMORA_E_PDF_DAMAGED;
        if (SUCCEEDED(hr))
            hr = SlimOpenDocument(document.Get(), destination, record, cancel);
        document->SetAbortFlag(nullptr);
        return hr;
    });
}
