// Passes over the rows of a PNG or BMP file read where it lies, each opened afresh, for the
// encoders that take rows: the file is re-read rather than its raster held.
#pragma once

#include <memory>
#include <vector>

#include "platform/imaging/decoded_image.h"
#include "trimora/data_types.h"

class RowPasses {
public:
    // first: the file's rows, opened and not read yet. file must outlive the passes.
    RowPasses(img::ByteSource& file, std::unique_ptr<img::DecodedRows> first, const CancelFlag* cancel);

    // An opener for EncodeJpegRows and EncodePngRows: the first pass reads first, every later one
    // the file's rows opened again. A row is null when the rows fail or cancel is set.
    img::Status Open(img::JpegRowSource& next);
    img::RowPassOpener Opener()
    {
        return [this](img::JpegRowSource& next) { return Open(next); };
    }
    // After an encoding that returned encoded: the rows' own failure (Cancelled for cancel), which
    // outranks the encoder's, or, when the encoding succeeded, the damage the decoder finds
    // after the last row; Ok when the rows did not fail.
    img::Status Outcome(img::Status encoded);

private:
    img::ByteSource& m_file;
    std::unique_ptr<img::DecodedRows> m_rows;
    const CancelFlag* m_cancel;
    std::vector<uint8_t> m_row;
    img::Status m_read = img::Status::Ok;
    bool m_unread = true;
};
