#include "engine/pdf/pdf_flate_rows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/pdf/pdf_decode_limits.h"

#define ZLIB_CONST
#include <zlib.h>

namespace {

bool MessageIs(const z_stream& zs, const char* text) noexcept { return zs.msg && std::strcmp(zs.msg, text) == 0; }

class FlateRgbRows final : public img::DecodedRows {
public:
    FlateRgbRows(std::span<const BYTE> stored, img::Size size, std::shared_ptr<void> owner)
        : m_stored(stored),
          m_size(size),
          m_owner(std::move(owner)),
          m_cap(DecodeCapFor(static_cast<UINT>(std::min<size_t>(stored.size(), 0xFFFFFFFF)), DecodeLimits{}))
    {
        m_facts.codec = img::Codec::None;
    }
    FlateRgbRows(const FlateRgbRows&) = delete;
    FlateRgbRows& operator=(const FlateRgbRows&) = delete;
    ~FlateRgbRows() override
    {
        if (m_live)
            inflateEnd(&m_zs);
    }

    bool Start() noexcept
    {
        m_live = inflateInit2(&m_zs, 15 + 32) == Z_OK;
        m_zs.next_in = m_stored.data();
        m_zs.avail_in = static_cast<uInt>(m_stored.size());
        return m_live && m_stored.size() <= 0xFFFFFFFF;
    }

    img::Size GetSize() const noexcept override { return m_size; }
    img::Layout GetLayout() const noexcept override { return img::Layout::Bgr24; }

    img::Status Read(std::span<uint8_t* const> rows) noexcept override
    {
        if (m_status != img::Status::Ok)
            return m_status;
        if (rows.size() > m_size.height - m_next)
            return m_status = img::Status::InvalidArgument;
        const size_t rowBytes = size_t{m_size.width} * 3;
        for (uint8_t* row : rows) {
            if (!Inflate(row, rowBytes))
                return m_status = img::Status::Corrupt;
            for (size_t x = 0; x < rowBytes; x += 3)
                std::swap(row[x], row[x + 2]);
            ++m_next;
        }
        return img::Status::Ok;
    }

    img::Status Finish() noexcept override
    {
        if (m_status != img::Status::Ok)
            return m_status;
        if (m_next != m_size.height)
            return m_status = img::Status::InvalidArgument;
        // The rest of the stream, read as the whole decode would read it.
        BYTE scratch[16384];
        while (!m_ended && m_total <= m_cap)
            Inflate(scratch, sizeof scratch);
        if (m_failed || m_total > m_cap)
            return m_status = img::Status::Corrupt;
        return img::Status::Ok;
    }

private:
    // Fills length bytes of out; false when the stream ended (or failed) first.
    bool Inflate(BYTE* out, size_t length) noexcept
    {
        m_zs.next_out = out;
        m_zs.avail_out = static_cast<uInt>(length);
        while (m_zs.avail_out > 0 && !m_ended) {
            const uInt room = m_zs.avail_out;
            const int rc = inflate(&m_zs, Z_NO_FLUSH);
            m_total += room - m_zs.avail_out;
            if (rc == Z_STREAM_END) {
                m_ended = true;
            } else if (rc == Z_DATA_ERROR && m_total == 0 && !m_raw && IsHeaderFailure()) {
                if (inflateReset2(&m_zs, -15) != Z_OK)
                    return Fail();
                m_raw = true;
                m_zs.next_in = m_stored.data();
                m_zs.avail_in = static_cast<uInt>(m_stored.size());
            } else if (rc == Z_DATA_ERROR &&
                       (MessageIs(m_zs, "incorrect data check") || MessageIs(m_zs, "incorrect length check"))) {
                m_ended = true;  // every byte is out; only the trailer differs
            } else if (rc == Z_BUF_ERROR && m_zs.avail_in == 0) {
                m_ended = true;  // truncated: what came out is kept, as the whole decode keeps it
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                return Fail();
            }
        }
        return m_zs.avail_out == 0;
    }

    bool IsHeaderFailure() const noexcept
    {
        return MessageIs(m_zs, "incorrect header check") || MessageIs(m_zs, "unknown compression method") ||
               MessageIs(m_zs, "invalid window size");
    }

    bool Fail() noexcept
    {
        m_failed = true;
        m_ended = true;
        return false;
    }

    std::span<const BYTE> m_stored;
    img::Size m_size;
    std::shared_ptr<void> m_owner;
    uint64_t m_cap;
    z_stream m_zs{};
    bool m_live = false;
    bool m_raw = false;
    bool m_ended = false;
    bool m_failed = false;
    uint64_t m_total = 0;
    uint32_t m_next = 0;
    img::Status m_status = img::Status::Ok;
};

}  // namespace

std::unique_ptr<img::DecodedRows> OpenFlateRgbRows(std::span<const BYTE> stored, img::Size size,
                                                   std::shared_ptr<void> owner)
{
    auto rows = std::unique_ptr<FlateRgbRows>(new (std::nothrow) FlateRgbRows(stored, size, std::move(owner)));
    if (!rows || !rows->Start())
        return nullptr;
    return rows;
}
