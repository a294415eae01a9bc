// One raw deflate stream (no zlib or gzip wrapper) at the default level, window 2^15 and
// memory level 8, reset for every entry it compresses.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <zlib.h>

class RawDeflater {
public:
    RawDeflater() = default;
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;
    ~RawDeflater();

    // Sets the stream up (once); false without memory.
    bool Init();
    // A new stream, for the next entry.
    bool Reset() noexcept;

    // Compresses input, and with finish ends the stream; every piece of output goes to
    // sink(std::string_view), which answers false to stop. False when zlib or the sink failed.
    template <class Sink>
    bool Deflate(std::span<const char> input, bool finish, Sink&& sink) noexcept;

private:
    z_stream m_stream{};
    bool m_ready = false;
    std::vector<unsigned char> m_output;
};

template <class Sink>
bool RawDeflater::Deflate(std::span<const char> input, bool finish, Sink&& sink) noexcept
{
    if (!m_ready)
        return false;
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_stream.avail_in = static_cast<uInt>(input.size());
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
        m_stream.next_out = m_output.data();
        m_stream.avail_out = static_cast<uInt>(m_output.size());
        const int result = deflate(&m_stream, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        const size_t produced = m_output.size() - m_stream.avail_out;
        if (produced > 0 && !sink(std::string_view(reinterpret_cast<const char*>(m_output.data()), produced)))
            return false;
        if (finish ? result == Z_STREAM_END : (m_stream.avail_out != 0 && m_stream.avail_in == 0))
            return true;
        if (result == Z_BUF_ERROR && m_stream.avail_out != 0)
            return false;  // no progress possible
    }
}
