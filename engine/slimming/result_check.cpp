#include "engine/slimming/result_check.h"

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/imaging/decoded_image.h"
#include "trimora/exports.h"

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

HRESULT CheckPdf(const std::u16string& path, const CancelFlag* cancel)
{
    ComPtr<IPdfDocument> document;
    if (FAILED(CreatePdfDocument(document.Put())))
        return E_OUTOFMEMORY;
    document->SetAbortFlag(cancel);
    // S_FALSE means the objects were only found by scanning: the cross-reference data is broken.
    const HRESULT hr = document->Load(path.c_str(), false, 0);
    if (hr == E_ABORT || hr == E_OUTOFMEMORY)
        return hr;
    return hr == S_OK && document->GetObjectCount() > 0 ? S_OK : TRIMORA_E_FILE_WRITE;
}

HRESULT CheckImage(const std::u16string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes))
        return TRIMORA_E_FILE_WRITE;
    img::DecodeOptions options;
    options.minimumSize = {1, 1};  // a JPEG decodes at its smallest scale: every scan is still read
    img::DecodedImage image;
    switch (img::Decode(bytes, options, image)) {
    case img::Status::Ok: return S_OK;
    case img::Status::OutOfMemory: return E_OUTOFMEMORY;
    default: return TRIMORA_E_FILE_WRITE;
    }
}

}  // namespace

HRESULT CheckSlimmingResult(const std::u16string& path, TrimoraDataType type, const CancelFlag* cancel) noexcept
try {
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
} catch (...) {
    return E_OUTOFMEMORY;
}
