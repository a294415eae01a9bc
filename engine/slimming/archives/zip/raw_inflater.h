// One raw inflate stream (no zlib or gzip wrapper, window 2^15), reset for every entry it
// inflates.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include <zlib.h>

class RawInflater {
public:
    enum class Step {
        NeedsInput,  // all of the input was taken and the stream goes on
        Ended,  // the stream's last block was inflated (input may be left over)
        Failed,  // damaged data, or the sink stopped
    };

    RawInflater() = default;
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;
    ~RawInflater();

    // Sets the stream up (once); false without memory.
    bool Init();
    // A new stream, for the next entry.
    bool Reset() noexcept;

    // Inflates input; every piece of output goes to sink(std::string_view), which answers false
    // to stop.
    template <class Sink>
    Step Inflate(std::span<const char> input, Sink&& sink) noexcept;

private:
    z_stream m_stream{};
    bool m_ready = false;
    std::vector<unsigned char> m_output;
};

template <class Sink>
RawInflater::Step RawInflater::Inflate(std::span<const char> input, Sink&& sink) noexcept
{
    if (!m_ready)
        return Step::Failed;
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    m_stream.avail_in = static_cast<uInt>(input.size());
    for (;;) {
        m_stream.next_out = m_output.data();
        m_stream.avail_out = static_cast<uInt>(m_output.size());
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return Step::Failed;
        const size_t produced = m_output.size() - m_stream.avail_out;
        if (produced > 0 && !sink(std::string_view(reinterpret_cast<const char*>(m_output.data()), produced)))
            return Step::Failed;
        if (result == Z_STREAM_END)
            return Step::Ended;
        if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
            return Step::NeedsInput;
        if (result == Z_BUF_ERROR && produced == 0)
            return Step::Failed;  // no progress possible
    }
}
