#include "engine/pdf/pdf_flate.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/memory_data.h"

#define ZLIB_CONST
#include <zlib.h>

namespace {

constexpr UINT kMinimumBuffer = 256;
constexpr UINT kShrinkSlack = 64 * 1024;

// Owns a z_stream that init set up: End (inflateEnd or deflateEnd) runs on every path.
template <int (*End)(z_streamp)>
class ZStream {
public:
    template <class Init>
    explicit ZStream(Init init) noexcept
    {
        m_live = init(m_zs) == Z_OK;
    }
    ~ZStream()
    {
        if (m_live)
            End(&m_zs);
    }
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
    bool Live() const noexcept { return m_live; }
    z_stream& Get() noexcept { return m_zs; }

private:
    z_stream m_zs{};
    bool m_live = false;
};

using InflateStream = ZStream<inflateEnd>;
using DeflateStream = ZStream<deflateEnd>;

bool MessageIs(const z_stream& zs, const char* text) noexcept { return zs.msg && std::strcmp(zs.msg, text) == 0; }

// The trailer's Adler-32 (zlib) or CRC-32 / length (gzip) differs; everything before it is out.
bool IsChecksumFailure(const z_stream& zs) noexcept
{
    return MessageIs(zs, "incorrect data check") || MessageIs(zs, "incorrect length check");
}

bool IsHeaderFailure(const z_stream& zs) noexcept
{
    return MessageIs(zs, "incorrect header check") || MessageIs(zs, "unknown compression method") ||
           MessageIs(zs, "invalid window size");
}

// Doubles the buffer (at least by kMinimumBuffer), never beyond limit; the bytes are kept.
// S_FALSE when the buffer already has limit bytes.
HRESULT Grow(ComPtr<IMemoryPartData>& buffer, UINT limit) noexcept
{
    const UINT capacity = buffer->GetCapacity();
    if (capacity >= limit)
        return S_FALSE;
    const UINT64 doubled = std::max<UINT64>(UINT64{capacity} * 2, UINT64{capacity} + kMinimumBuffer);
    const UINT next = static_cast<UINT>(std::min<UINT64>(doubled, limit));
    ComPtr<IMemoryPartData> bigger;
    if (FAILED(buffer->Reallocate(next, bigger.Put())) || !bigger)
        return E_OUTOFMEMORY;
    buffer = std::move(bigger);
    return S_OK;
}

// The part becomes [0, total); a buffer with much unused room is replaced by a compact copy.
void Finish(ComPtr<IMemoryPartData>& buffer, UINT total, ComPtr<IMemoryPartData>& out) noexcept
{
    buffer->SetOffset(0);
    buffer->SetSize(total);
    const UINT slack = buffer->GetCapacity() - total;
    if (slack > kShrinkSlack && slack > total / 4) {
        ComPtr<IMemoryPartData> compact;
        if (SUCCEEDED(buffer->Extend(compact.Put(), 0, false)) && compact)
            buffer = std::move(compact);
    }
    out = std::move(buffer);
}

// One inflate or deflate call into the buffer's room after total; total becomes the bytes the
// stream has written so far. The call's result code.
template <class Call>
int RunInto(z_stream& zs, IMemoryPartData* buffer, UINT& total, Call call) noexcept
{
    const UINT capacity = buffer->GetCapacity();
    zs.next_out = static_cast<BYTE*>(buffer->GetBuffer()) + total;
    zs.avail_out = capacity - total;
    const int rc = call(zs);
    total = capacity - zs.avail_out;
    return rc;
}

UINT FirstCapacity(UINT sourceSize, UINT sizeHint, UINT limit) noexcept
{
    const UINT64 guess = sizeHint != 0 ? UINT64{sizeHint} : UINT64{sourceSize} * 2;
    return static_cast<UINT>(std::min<UINT64>(std::max<UINT64>(guess, kMinimumBuffer), limit));
}

}  // namespace

HRESULT PdfFlateDecode(std::span<const BYTE> source, ComPtr<IMemoryPartData>& out, FlateDecodeStatus* status,
                       const FlateDecodeOptions& options) noexcept
{
    out.Reset();
    FlateDecodeStatus local;
    FlateDecodeStatus& st = status ? *status : local;
    st = {};
    if (source.size() > 0xFFFFFFFF)
        return E_FAIL;
    const UINT sourceSize = static_cast<UINT>(source.size());
    // No stored bytes stand for no data: writers store empty streams with /Length 0 under /FlateDecode.
    if (sourceSize == 0) {
        out = NewMemoryPartData(0, nullptr, 0, 0, false);
        return out ? S_OK : E_OUTOFMEMORY;
    }
    const UINT cap = options.maxOutput != 0 ? std::min<UINT>(options.maxOutput, 0xFFFFFFFE)
                                            : DecodeCapFor(sourceSize, DecodeLimits{});
    // One byte more than the cap: filling it shows that the data goes past the cap.
    const UINT limit = cap + 1;

    InflateStream stream([](z_stream& z) { return inflateInit2(&z, 15 + 32); });
    if (!stream.Live())
        return E_OUTOFMEMORY;
    z_stream& zs = stream.Get();
    zs.next_in = source.data();
    zs.avail_in = sourceSize;

    ComPtr<IMemoryPartData> buffer =
        NewMemoryPartData(FirstCapacity(sourceSize, options.sizeHint, limit), nullptr, 0, 0, false);
    if (!buffer)
        return E_OUTOFMEMORY;

    UINT total = 0;
    for (;;) {
        const int rc = RunInto(zs, buffer.Get(), total, [](z_stream& z) { return inflate(&z, Z_NO_FLUSH); });
        if (total > cap) {
            st.overCap = true;
            return E_FAIL;
        }
        if (rc == Z_STREAM_END)
            break;
        if ((rc == Z_OK || rc == Z_BUF_ERROR) && zs.avail_out == 0) {
            const HRESULT grown = Grow(buffer, limit);
            if (FAILED(grown))
                return grown;
            if (grown == S_FALSE) {
                st.overCap = true;
                return E_FAIL;
            }
            continue;
        }
        if (rc == Z_OK)
            continue;  // all input taken; the next call tells whether the stream is cut short
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            // No progress with room left: the input ran out before the end of the stream.
            st.truncated = true;
            break;
        }
        if (rc == Z_DATA_ERROR && IsChecksumFailure(zs)) {
            st.checksumOnly = true;
            break;
        }
        if (rc == Z_DATA_ERROR && options.rawDeflateRetry && !st.rawDeflate && total == 0 && IsHeaderFailure(zs)) {
            if (inflateReset2(&zs, -15) != Z_OK)
                return E_FAIL;
            zs.next_in = source.data();
            zs.avail_in = sourceSize;
            st.rawDeflate = true;
            continue;
        }
        return rc == Z_MEM_ERROR ? E_OUTOFMEMORY : E_FAIL;
    }

    if (st.truncated && total == 0)
        return E_FAIL;
    Finish(buffer, total, out);
    return st.truncated || st.checksumOnly ? S_FALSE : S_OK;
}

HRESULT PdfFlateEncode(std::span<const BYTE> source, ComPtr<IMemoryPartData>& out) noexcept
{
    out.Reset();
    if (source.size() > 0xFFFFFFFF)
        return E_FAIL;
    const UINT sourceSize = static_cast<UINT>(source.size());

    DeflateStream stream(
        [](z_stream& z) { return deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY); });
    if (!stream.Live())
        return E_OUTOFMEMORY;
    z_stream& zs = stream.Get();
    zs.next_in = source.data();
    zs.avail_in = sourceSize;

    // With Z_FINISH, a buffer of deflateBound bytes takes the whole stream in one call.
    const uLong bound = deflateBound(&zs, sourceSize);
    if (bound > 0xFFFFFFFF)
        return E_OUTOFMEMORY;
    ComPtr<IMemoryPartData> buffer = NewMemoryPartData(static_cast<UINT>(bound), nullptr, 0, 0, false);
    if (!buffer)
        return E_OUTOFMEMORY;

    UINT total = 0;
    for (;;) {
        const int rc = RunInto(zs, buffer.Get(), total, [](z_stream& z) { return deflate(&z, Z_FINISH); });
        if (rc == Z_STREAM_END)
            break;
        if ((rc == Z_OK || rc == Z_BUF_ERROR) && zs.avail_out == 0) {
            const HRESULT grown = Grow(buffer, 0xFFFFFFFF);
            if (grown != S_OK)
                return FAILED(grown) ? grown : E_FAIL;
            continue;
        }
        if (rc == Z_OK)
            continue;
        return E_FAIL;
    }
    Finish(buffer, total, out);
    return S_OK;
}
