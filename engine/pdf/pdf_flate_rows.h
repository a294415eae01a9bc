// The 8-bit RGB samples of a FlateDecode stream as BGR rows, inflated as they are read.
#pragma once

#include <memory>
#include <span>

#include "engine/pdf/pdf_source_file.h"
#include "platform/imaging/decoded_image.h"
#include "platform/types.h"

// Rows of size.width RGB samples each out of stored (zlib or gzip data, or raw deflate when its
// header is wrong, as PdfFlateDecode reads it); owner keeps stored alive. Finish drains the rest
// of the stream and fails where PdfFlateDecode would: corrupt data, or more than the decode cap.
// Reads fail with Corrupt when the data holds fewer rows.
std::unique_ptr<img::DecodedRows> OpenFlateRgbRows(std::span<const BYTE> stored, img::Size size,
                                                   std::shared_ptr<void> owner);
// The same rows out of stored data that lies in the source file, read a piece at a time from
// its descriptor as the rows need it. A read that fails (the file shortened meanwhile) fails
// the rows with Failed, its reason noted by the file.
std::unique_ptr<img::DecodedRows> OpenFlateRgbRows(const PdfStreamInFile& stored, img::Size size,
                                                   std::shared_ptr<void> owner);
