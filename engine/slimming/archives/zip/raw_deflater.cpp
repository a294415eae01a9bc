/*
 * Manages the life of the zlib state that Deflate runs on. Init must succeed first; Reset then
 * readies the same state for another entry, and the destructor frees it only if it was set up.
 */
#include "engine/slimming/archives/zip/raw_deflater.h"

namespace {

constexpr size_t kOutputChunk = size_t{256} << 10;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

}  // namespace

RawDeflater::~RawDeflater()
{
    if (m_ready)
        deflateEnd(&m_stream);
}

bool RawDeflater::Init()
{
    if (m_ready)
        return true;
    m_output.resize(kOutputChunk);
    m_stream = z_stream{};
    m_ready = deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                           Z_DEFAULT_STRATEGY) == Z_OK;
    return m_ready;
}

bool RawDeflater::Reset() noexcept { return m_ready && deflateReset(&m_stream) == Z_OK; }
