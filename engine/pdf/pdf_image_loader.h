// PdfImageLoader: an image XObject's stream data loaded as an image of the imaging layer.
#pragma once

#include <memory>

#include "engine/foundation/memory_data.h"

namespace img {
class Image;
}
struct IPdfDictionary;
struct IPdfDocument;
struct IPdfObject;

class PdfImageLoader {
public:
    PdfImageLoader() = delete;

    // An image XObject's decoded stream data as an image: JPEG data when DCTDecode is the last
    // filter, else a 24-bit BGR bitmap of its RGB or Indexed-over-RGB samples (rows padded to
    // 4 pixels) that holds its own reference on the pixel buffer; keepAlive (optional) receives
    // that buffer too, and nothing for JPEG data. S_OK; TRIMORA_S_IMAGE_SKIPPED for one-bit or
    // small images; E_INVALIDARG without a dictionary; E_FAIL without /ColorSpace;
    // TRIMORA_E_UNKNOWN_FORMAT for a colour space, filter, depth, /Decode or data length the
    // bitmap cannot be made of; TRIMORA_E_IMAGE_NOT_LOADABLE when the image cannot be made
    // (corrupt JPEG data, sizes out of range); E_OUTOFMEMORY. The outs stay empty on failure.
    static HRESULT LoadImage(const BYTE* data, UINT size, std::unique_ptr<img::Image>* out, IPdfDocument* document,
                             IPdfDictionary* dictionary, IMemoryData** keepAlive) noexcept;
    // As LoadImage, over data the caller hands over: its own copy of the decoded stream, which
    // no one else reads or writes afterwards. RGB samples become the bitmap's rows where they
    // lie (BGR, rows of 3 × Width bytes), without a second buffer, and keepAlive receives data;
    // data may be changed also when the load fails.
    // An image XObject of 8-bit RGB samples under FlateDecode alone (no parameters) as an image
    // of rows inflated from the stored stream each time they are read, never decoded whole; the
    // image holds a reference on object, whose stream must not change while it lives. S_OK;
    // S_FALSE for any other image (LoadImage takes it, and says why it cannot); E_INVALIDARG.
    static HRESULT LoadImageRows(IPdfObject* object, std::unique_ptr<img::Image>* out, IPdfDocument* document) noexcept;
    static HRESULT LoadImageTakingData(IMemoryData* data, std::unique_ptr<img::Image>* out, IPdfDocument* document,
                                       IPdfDictionary* dictionary, IMemoryData** keepAlive) noexcept;
};
