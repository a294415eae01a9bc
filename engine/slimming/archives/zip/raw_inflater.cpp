/*
 * Manages the life of the zlib state that Inflate runs on: Init must succeed before Reset or
 * Inflate can, and m_ready decides whether there is anything to free.
 */
#include "engine/slimming/archives/zip/raw_inflater.h"

namespace {

constexpr size_t kOutputChunk = size_t{1} << 20;
constexpr int kRawWindowBits = -15;

}  // namespace

RawInflater::~RawInflater()
{
    if (m_ready)
        inflateEnd(&m_stream);
}

bool RawInflater::Init()
{
    if (m_ready)
        return true;
    m_output.resize(kOutputChunk);
    m_stream = z_stream{};
    m_ready = inflateInit2(&m_stream, kRawWindowBits) == Z_OK;
    return m_ready;
}

bool RawInflater::Reset() noexcept { return m_ready && inflateReset(&m_stream) == Z_OK; }
