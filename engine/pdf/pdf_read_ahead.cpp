/*
 * Serves small reads from a private copy of one stretch of the file and loads a new stretch when a
 * request is not wholly inside it. m_start is the file offset of the first byte in m_bytes, so the
 * two must change together.
 */
#include "engine/pdf/pdf_read_ahead.h"

#include <algorithm>

#include "engine/foundation/guarded_call.h"

std::string_view PdfReadAhead::Bytes(IAttachedDocument& reader, INT64 position, UINT length, UINT ahead) noexcept
{
    const auto held = static_cast<INT64>(m_bytes.size());
    // With m_start 100 and 50 bytes held, position 120 can be served up to length 30.
    if (position >= m_start && position - m_start <= held && INT64{length} <= held - (position - m_start))
        return {m_bytes.data() + (position - m_start), length};

    const INT64 fileSize = reader.GetFileSize();
    if (position < 0 || position >= fileSize || INT64{length} > fileSize - position)
        return {};
    const auto want = static_cast<UINT>(std::min<INT64>(std::max(ahead, length), fileSize - position));
    if (FAILED(reader.LoadWindow(position, want, kOriginStart)))
        return {};
    const auto* data = reinterpret_cast<const char*>(reader.GetWindowData());
    const UINT got = reader.GetWindowLength();
    if (!data || got < length)
        return {};
    const bool copied = GuardedCall(false, [&] {
        m_bytes.assign(data, data + got);
        return true;
    });
    if (!copied) {
        Clear();
        return {};
    }
    m_start = position;
    return {m_bytes.data(), length};
}

void PdfReadAhead::Clear() noexcept
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_start = 0;
}
