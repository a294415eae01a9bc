// The 8-bit RGB samples of a FlateDecode stream as BGR rows, inflated as they are read.
#pragma once

#include <memory>
#include <span>

#include "platform/imaging/decoded_image.h"
#include "platform/types.h"

// Rows of size.width RGB samples each out of stored (zlib or gzip data, or raw deflate when its
// header is wrong, as PdfFlateDecode reads it); owner keeps stored alive. Finish drains the rest
// of the stream and fails where PdfFlateDecode would: corrupt data, or more than the decode cap.
// Reads fail with Corrupt when the data holds fewer rows.
std::unique_ptr<img::DecodedRows> OpenFlateRgbRows(std::span<const BYTE> stored, img::Size size,
                                                   std::shared_ptr<void> owner);
