/*
 * Reads exact ranges of the opened file and detects when it is no longer the file that was loaded.
 * The range is checked first, then read, then the reader is asked whether the file is unchanged,
 * so the bytes in out count only with S_OK. Once set, m_changed is not cleared.
 */
#include "engine/pdf/pdf_source_file.h"

#include <string>

#include "engine/foundation/failure_reason.h"
#include "trimora/result_codes.h"

namespace {

std::string RangeText(INT64 offset, size_t size)
{
    return "bytes " + std::to_string(offset) + " to " + std::to_string(offset + static_cast<INT64>(size));
}

}  // namespace

HRESULT PdfSourceFile::ReadAt(INT64 offset, std::span<BYTE> out) const noexcept
{
    try {
        // The offset is checked first, so the subtraction cannot go negative: in a file of 100
        // bytes, offset 90 allows at most 10.
        if (offset < 0 || offset > m_size || out.size() > static_cast<uint64_t>(m_size - offset)) {
            m_changed.store(true, std::memory_order_relaxed);
            NoteFailureReason("the PDF file cannot be read: its stream data at " + RangeText(offset, out.size()) +
                              " lies past its end (" + std::to_string(m_size) + " bytes)");
            return TRIMORA_E_ORIGINAL_CHANGED;
        }
        size_t read = 0;
        // A plain read error proves no change, so m_changed stays as it is.
        if (!m_reader || !m_reader->ReadAt(offset, out.data(), out.size(), read)) {
            NoteFailureReason("the PDF file could not be read again at " + RangeText(offset, out.size()));
            return E_FAIL;
        }
        if (read != out.size()) {
            m_changed.store(true, std::memory_order_relaxed);
            NoteFailureReason("the PDF file was shortened while it was read: its stream data at " +
                              RangeText(offset, out.size()) + " is gone");
            return TRIMORA_E_ORIGINAL_CHANGED;
        }
        // Checked after the read, so that a write during it shows too; its item says why, but
        // for a file shortened meanwhile.
        if (INT64 sizeNow = -1; !m_reader->IsAsOpened(&sizeNow)) {
            m_changed.store(true, std::memory_order_relaxed);
            if (sizeNow >= 0 && sizeNow < m_size)
                NoteFailureReason("the PDF file was shortened while it was read: it now ends at byte " +
                                  std::to_string(sizeNow) + " of its " + std::to_string(m_size));
            return TRIMORA_E_ORIGINAL_CHANGED;
        }
        return S_OK;
    } catch (...) {
        // Building the reason texts can throw, and an exception must not leave a noexcept
        // function.
        return E_OUTOFMEMORY;
    }
}
