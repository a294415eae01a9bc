/*
 * Feeds an encoder one row at a time through a single reused buffer. Each pass is opened, read by
 * the encoder and then judged by Outcome, with m_read carrying the row status between them.
 */
#include "engine/slimming/passes/image/image_row_passes.h"

// first must not be null: m_row is sized from m_rows, which the class declares earlier.
RowPasses::RowPasses(img::ByteSource& file, std::unique_ptr<img::DecodedRows> first, const CancelFlag* cancel)
    : m_file(file),
      m_rows(std::move(first)),
      m_cancel(cancel),
      m_row(size_t{m_rows->GetSize().width} * img::BytesPerPixel(m_rows->GetLayout()))
{}

img::Status RowPasses::Open(img::JpegRowSource& next)
{
    if (!m_unread) {
        const img::DecodeOptions options;  // the default limits, as the first opening had
        if (const img::Status status = img::OpenRows(m_file, options, m_rows); status != img::Status::Ok)
            return m_read = status;
    }
    m_unread = false;
    // Captures this and ignores the row number, so rows must be taken in order, each used before
    // the next call overwrites it.
    next = [this](uint32_t) -> const uint8_t* {
        if (m_cancel && m_cancel->load() != 0) {
            m_read = img::Status::Cancelled;
            return nullptr;
        }
        uint8_t* pointers[] = {m_row.data()};
        m_read = m_rows->Read(pointers);
        return m_read == img::Status::Ok ? m_row.data() : nullptr;
    };
    return img::Status::Ok;
}

img::Status RowPasses::Outcome(img::Status encoded)
{
    if (m_read == img::Status::Ok && encoded == img::Status::Ok)
        m_read = m_rows->Finish();
    return m_read;
}
