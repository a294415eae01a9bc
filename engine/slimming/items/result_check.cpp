#include "engine/slimming/items/result_check.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_document.h"
#include "engine/slimming/image_status_result.h"
#include "engine/slimming/passes/image/image_file_bytes.h"
#include "platform/file.h"
#include "platform/imaging/decoded_image.h"
#include "trimora/pdf_dictionary.h"

namespace {

// Larger image files are not read whole to be checked; no encoder writes such a file.
constexpr int64_t kMostImageFileSize = int64_t{1} << 31;

bool ReadWhole(const std::u16string& path, std::vector<uint8_t>& bytes)
{
    int64_t size = 0;
    if (!plat::FileSizeOf(path, size) || size <= 0 || size > kMostImageFileSize)
        return false;
    plat::File file;
    if (!file.Open(path, false))
        return false;
    bytes.resize(static_cast<size_t>(size));
    return file.Read(bytes.data(), bytes.size()) == bytes.size();
}

// The document must load through its cross-reference data (a load that had to find the
// objects by walking the file is read-only) and reach its catalog.
HRESULT CheckPdf(const std::u16string& path, const CancelFlag* cancel)
{
    ComPtr<CPdfDocument> document = NewPdfDocument();
    if (!document)
        return E_OUTOFMEMORY;
    document->SetAbortFlag(cancel);
    const HRESULT hr = document->Load(path.c_str(), false, 0);
    if (hr == E_ABORT || hr == E_OUTOFMEMORY)
        return hr;
    if (FAILED(hr) || document->IsReadOnly())
        return TRIMORA_E_FILE_WRITE;
    ComPtr<IPdfDictionary> catalog;
    return SUCCEEDED(document->GetRoot(catalog.Put(), nullptr, nullptr)) && catalog ? S_OK : TRIMORA_E_FILE_WRITE;
}

// A PNG or BMP result read a row at a time from the file, as a whole decode would read it, without
// its raster; S_FALSE for a file that has to be decoded whole.
HRESULT CheckImageRows(const std::u16string& path)
{
    ImageFileBytes file;
    if (!file.Open(path))
        return S_FALSE;
    std::unique_ptr<img::DecodedRows> rows;
    const img::Status opened = img::OpenRows(file, {}, rows);
    if (opened == img::Status::Unsupported || opened == img::Status::UnknownFormat)
        return S_FALSE;
    if (opened != img::Status::Ok)
        return ResultOfImageStatus(opened, TRIMORA_E_FILE_WRITE);
    std::vector<uint8_t> row(size_t{rows->GetSize().width} * img::BytesPerPixel(rows->GetLayout()));
    uint8_t* pointers[] = {row.data()};
    for (uint32_t y = 0; y < rows->GetSize().height; ++y) {
        if (const img::Status status = rows->Read(pointers); status != img::Status::Ok)
            return ResultOfImageStatus(status, TRIMORA_E_FILE_WRITE);
    }
    return ResultOfImageStatus(rows->Finish(), TRIMORA_E_FILE_WRITE);
}

HRESULT CheckImage(const std::u16string& path)
{
    if (const HRESULT checked = CheckImageRows(path); checked != S_FALSE)
        return checked;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes))
        return TRIMORA_E_FILE_WRITE;
    img::DecodeOptions options;
    options.minimumSize = {1, 1};  // a JPEG decodes at its smallest scale: every scan is still read
    img::DecodedImage image;
    return ResultOfImageStatus(img::Decode(bytes, options, image), TRIMORA_E_FILE_WRITE);
}

}  // namespace

HRESULT CheckSlimmingResult(const std::u16string& path, TrimoraDataType type, const CancelFlag* cancel) noexcept
{
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        int64_t size = 0;
        if (!plat::FileSizeOf(path, size) || size <= 0)
            return TRIMORA_E_FILE_WRITE;
        if (cancel && cancel->load())
            return E_ABORT;
        if (IsPdfDataType(type))
            return CheckPdf(path, cancel);
        if (IsImageDataType(type))
            return CheckImage(path);
        return S_OK;
    });
}
