#include "engine/foundation/attached_document.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "platform/fs.h"
#include "trimora/exports.h"

namespace {

constexpr UINT kDefaultStep = 4096;
constexpr uint64_t kMaxLength = 0xFFFFFFFF;

INT64 SaturatingAdd(INT64 a, INT64 b) noexcept
{
    INT64 sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// Difference of two positions as a 32-bit length: 0 below, 0xFFFFFFFF above.
UINT LengthBetween(INT64 from, INT64 to) noexcept
{
    const __int128 d = static_cast<__int128>(to) - from;
    return d <= 0 ? 0 : d >= static_cast<__int128>(kMaxLength) ? static_cast<UINT>(kMaxLength) : static_cast<UINT>(d);
}

// A pattern's length, -1 meaning its string length; a missing pattern has none.
UINT PatternLength(const char* pattern, UINT length) noexcept
{
    if (!pattern)
        return 0;
    if (length != kWholeText)
        return length;
    return static_cast<UINT>(std::min<size_t>(std::strlen(pattern), kMaxLength));
}

bool MatchesAt(const BYTE* data, uint64_t index, const char* pattern, UINT length) noexcept
{
    return data[index] == static_cast<BYTE>(pattern[0]) && std::memcmp(data + index, pattern, length) == 0;
}

}  // namespace

HRESULT CAttachedDocument::Open(const char16_t* path, bool writable)
{
    if (!path || !*path)
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        std::u16string newPath(path);
        Close();
        // On failure the previous path and size stay recorded, although nothing is open.
        if (!m_file.Open(newPath, writable) || !m_file.Identity(m_opened)) {
            m_file.Close();
            return plat::IsGone(newPath) ? TRIMORA_E_SOURCE_GONE : E_FAIL;
        }
        m_position = 0;
        m_path = std::move(newPath);
        m_fileSize = m_opened.size;
        m_writable = writable;
        return S_OK;
    });
}

bool CAttachedDocument::ReadAt(INT64 offset, BYTE* buffer, size_t size, size_t& read) const noexcept
{
    bool ok = false;
    read = m_file.ReadAt(offset, buffer, size, ok);
    return ok;
}

bool CAttachedDocument::IsAsOpened(INT64* sizeNow) const noexcept
{
    plat::FileIdentity now;
    const bool known = m_file.Identity(now);
    if (sizeNow)
        *sizeNow = known ? now.size : -1;
    return known && now == m_opened;
}

HRESULT CAttachedDocument::Close()
{
    ReleaseWindow(true);
    m_file.Close();
    return S_OK;
}

INT64 CAttachedDocument::ResolvePosition(INT64 offset, int32_t origin, bool* usedPosition, bool* clampedToStart)
{
    if (usedPosition)
        *usedPosition = false;
    if (clampedToStart)
        *clampedToStart = false;
    switch (origin) {
    case kOriginStart:
        if (offset >= 0)
            return offset;
        // A negative offset names the place where the last read ended.
        if (usedPosition)
            *usedPosition = true;
        return m_position;
    case kOriginPosition: return SaturatingAdd(m_position, offset);
    case kOriginEnd: {
        const INT64 position = SaturatingAdd(m_fileSize, offset);
        if (position >= 0)
            return position;
        if (clampedToStart)
            *clampedToStart = true;
        return 0;
    }
    default: return offset;
    }
}

bool CAttachedDocument::IsInWindow(INT64 position, UINT length)
{
    // Strictly less: a range ending exactly at the end of the valid bytes is read again.
    return m_bufferOffset <= position &&
           static_cast<__int128>(position) + length < static_cast<__int128>(m_bufferOffset) + m_validLength;
}

INT64 CAttachedDocument::WindowStart() noexcept
{
    return SaturatingAdd(m_bufferOffset, m_buffer ? m_buffer->GetOffset() : 0);
}

INT64 CAttachedDocument::GetWindowOffset()
{
    if (!m_buffer || m_buffer->GetSize() == 0)
        return 0;
    return WindowStart();
}

const BYTE* CAttachedDocument::GetWindowData()
{
    if (!m_buffer || m_validLength == 0)
        return nullptr;
    return static_cast<const BYTE*>(m_buffer->GetConstData());
}

HRESULT CAttachedDocument::PrepareBuffer(UINT capacity, UINT kept) noexcept
{
    const INT64 start = WindowStart();
    const BYTE* keptBytes = nullptr;
    UINT held = 0;
    if (m_buffer) {
        const UINT partOffset = m_buffer->GetOffset();
        held = m_validLength > partOffset ? m_validLength - partOffset : 0;
        keptBytes = static_cast<const BYTE*>(m_buffer->GetConstBuffer()) + partOffset;
    }
    kept = std::min({kept, held, capacity});

    // A buffer that somebody else holds is never written to; its bytes are only copied.
    const bool exclusive = m_buffer && m_buffer->GetRefCount() == 1;
    if (exclusive && m_buffer->GetCapacity() >= capacity) {
        BYTE* block = static_cast<BYTE*>(m_buffer->GetBuffer());
        if (kept != 0 && keptBytes != block)
            std::memmove(block, keptBytes, kept);
        m_buffer->SetOffset(0);
        m_buffer->SetSize(kept);
        m_bufferOffset = start;
        m_validLength = kept;
        return S_OK;
    }

    // Growth doubles the capacity, so that a search growing by small steps copies its bytes
    // only a logarithmic number of times; never beyond what the file holds from the start on.
    UINT allocate = capacity;
    if (m_buffer && capacity > m_buffer->GetCapacity()) {
        const UINT doubled = static_cast<UINT>(std::min<uint64_t>(uint64_t{m_buffer->GetCapacity()} * 2, kMaxLength));
        allocate = std::max(capacity, std::min(doubled, LengthBetween(start, m_fileSize)));
    }
    ComPtr<IMemoryPartData> fresh = NewMemoryPartData(allocate, keptBytes, kept, 0, false);
    if (!fresh)
        return E_OUTOFMEMORY;
    ++m_bufferAllocations;
    fresh->SetSize(kept);
    m_buffer = std::move(fresh);  // the old buffer goes only after its bytes were copied
    m_bufferOffset = start;
    m_validLength = kept;
    return S_OK;
}

HRESULT CAttachedDocument::SetWindow(UINT partOffset, UINT length) noexcept
{
    if (m_buffer->GetRefCount() > 1) {
        // Someone holds the current buffer: copy only the new window's bytes, so that walking
        // many objects of one large read-ahead costs their own sizes and not the buffer's each time.
        const UINT copied = partOffset < m_validLength ? std::min(length, m_validLength - partOffset) : 0;
        const BYTE* bytes = static_cast<const BYTE*>(m_buffer->GetConstBuffer()) + partOffset;
        ComPtr<IMemoryPartData> own = NewMemoryPartData(copied, copied ? bytes : nullptr, copied, 0, false);
        if (!own)
            return E_OUTOFMEMORY;
        ++m_bufferAllocations;
        m_buffer = std::move(own);
        m_bufferOffset = SaturatingAdd(m_bufferOffset, partOffset);
        m_validLength = copied;
        partOffset = 0;
    }
    m_buffer->SetOffset(partOffset);
    m_buffer->SetSize(length);
    return S_OK;
}

HRESULT CAttachedDocument::ReadResult() const noexcept
{
    if (m_file.AtEnd())
        return TRIMORA_S_END_OF_FILE;
    if (m_file.HasError())
        return E_FAIL;
    return S_OK;
}

HRESULT CAttachedDocument::LoadWindow(INT64 offset, UINT size, int32_t origin)
{
    if (!m_file.IsOpen())
        return E_FAIL;
    bool usedPosition = false;
    bool clampedToStart = false;
    const INT64 start = ResolvePosition(offset, origin, &usedPosition, &clampedToStart);
    if (IsInWindow(start, size))
        return SetWindow(static_cast<UINT>(start - m_bufferOffset), size);

    const UINT readLength = m_windowStep != 0 && size >= m_windowStep ? m_windowStep : size;
    const HRESULT prepared = PrepareBuffer(readLength, 0);
    if (FAILED(prepared))
        return prepared;
    m_bufferOffset = start;
    // Without a given place, reading continues where the file stands. A place the file cannot
    // stand at (before its start) reads nothing rather than bytes from elsewhere.
    if (!usedPosition && !m_file.Seek(start)) {
        m_validLength = 0;
        return E_FAIL;
    }
    m_validLength = static_cast<UINT>(m_file.Read(m_buffer->GetBuffer(), readLength));
    const UINT windowLength = std::min(size, m_validLength);
    m_buffer->SetSize(windowLength);

    const INT64 told = m_file.Tell();
    m_position = told < 0 || usedPosition ? SaturatingAdd(m_position, windowLength) : told;
    const HRESULT result = ReadResult();
    return result == S_OK && clampedToStart ? TRIMORA_S_END_OF_FILE : result;
}

HRESULT CAttachedDocument::ExtendWindow(UINT length)
{
    if (!m_file.IsOpen())
        return E_FAIL;
    if (m_buffer && IsInWindow(WindowStart(), length)) {
        const HRESULT hr = SetWindow(m_buffer->GetOffset(), length);
        return FAILED(hr) ? hr : S_FALSE;
    }
    UINT kept = 0;
    if (m_buffer) {
        const UINT partOffset = m_buffer->GetOffset();
        kept = m_validLength > partOffset ? std::min(m_validLength - partOffset, length) : 0;
    }
    const HRESULT prepared = PrepareBuffer(length, kept);
    if (FAILED(prepared))
        return prepared;
    // After a detached or released window the file no longer stands after the kept bytes.
    if (!m_file.Seek(SaturatingAdd(m_bufferOffset, kept)))
        return E_FAIL;
    BYTE* block = static_cast<BYTE*>(m_buffer->GetBuffer());
    const auto got = static_cast<UINT>(m_file.Read(block + kept, length - kept));
    m_validLength = kept + got;
    m_buffer->SetSize(m_validLength);
    m_position = SaturatingAdd(m_bufferOffset, m_validLength);
    return ReadResult();
}

HRESULT CAttachedDocument::FindNested(INT64 offset, const char* pattern, UINT patternLength, UINT maxLength,
                                      int32_t origin, INT64 start, const char* openPattern, UINT openLength,
                                      int32_t nesting)
{
    if (!m_file.IsOpen())
        return E_FAIL;
    const UINT step = m_windowStep != 0 ? m_windowStep : kDefaultStep;
    const INT64 from = ResolvePosition(offset, origin, nullptr, nullptr);
    // A given start is kept within the bytes that can be read from the window start on.
    if (start != kNoSearchStart)
        start = std::clamp(start, from, SaturatingAdd(from, std::max<INT64>(0, m_fileSize - from)));

    uint64_t firstLength = step;
    if (start != kNoSearchStart)
        firstLength += static_cast<uint64_t>(start - from);
    if (maxLength != kWholeText)
        firstLength = std::min<uint64_t>(firstLength, maxLength);
    HRESULT hr = LoadWindow(offset, static_cast<UINT>(std::min(firstLength, kMaxLength)), origin);
    if (FAILED(hr))
        return hr;
    bool endReached = hr == TRIMORA_S_END_OF_FILE;

    patternLength = PatternLength(pattern, patternLength);
    openLength = PatternLength(openPattern, openLength);
    const INT64 windowStart = WindowStart();
    if (maxLength == kWholeText)
        maxLength = LengthBetween(windowStart, m_fileSize);

    const BYTE* data = GetWindowData();
    UINT length = GetWindowLength();
    // S_OK when the window grew, S_FALSE when it cannot, or the failure of the read.
    auto grow = [&]() -> HRESULT {
        if (endReached)
            return S_FALSE;
        const auto next = static_cast<UINT>(std::min<uint64_t>(uint64_t{length} + step, maxLength));
        if (next <= length)
            return S_FALSE;
        const HRESULT extended = ExtendWindow(next);
        if (FAILED(extended))
            return extended;
        endReached = extended == TRIMORA_S_END_OF_FILE;
        const UINT before = length;
        data = GetWindowData();
        length = GetWindowLength();
        return length > before ? S_OK : S_FALSE;
    };

    int64_t depth = nesting;  // 64 bits: openings in a 4 GiB window cannot overflow it
    uint64_t i = start != kNoSearchStart ? static_cast<uint64_t>(start - windowStart) : 0;
    for (;;) {
        if (openLength != 0) {
            if (i + openLength > length) {
                hr = grow();
                if (FAILED(hr))
                    return hr;
                if (hr == S_OK)
                    continue;
            } else if (MatchesAt(data, i, openPattern, openLength)) {
                ++depth;
                i += openLength;
                continue;
            }
        }
        if (patternLength != 0) {
            if (i + patternLength > length) {
                hr = grow();
                if (FAILED(hr))
                    return hr;
                if (hr == S_OK)
                    continue;
            } else if (MatchesAt(data, i, pattern, patternLength)) {
                if (--depth == 0) {
                    // The window ends right after the match.
                    return SetWindow(m_buffer->GetOffset(), static_cast<UINT>(i + patternLength));
                }
                i += patternLength;
                continue;
            }
        }
        if (i >= length) {
            if (endReached)
                return TRIMORA_S_END_OF_FILE;
            hr = grow();
            if (FAILED(hr))
                return hr;
            if (hr == S_OK)
                continue;
            return S_FALSE;
        }
        ++i;
    }
}

HRESULT CAttachedDocument::Find(const char* pattern, UINT patternLength, UINT maxLength, INT64 start,
                                const char* openPattern, UINT openLength, int32_t nesting)
{
    const INT64 windowStart = GetWindowOffset();
    return FindNested(windowStart, pattern, patternLength, maxLength, kOriginStart,
                      start == kNoSearchStart ? windowStart : start, openPattern, openLength, nesting);
}

// The flag does not change anything: what it was meant for was never settled, and true
// behaves like false.
HRESULT CAttachedDocument::MoveWindowStart(INT64 delta, bool /*flag*/)
{
    if (!m_file.IsOpen())
        return E_FAIL;
    const INT64 windowStart = WindowStart();
    const INT64 windowEnd = SaturatingAdd(windowStart, GetWindowLength());
    const INT64 newStart = std::max<INT64>(0, SaturatingAdd(windowStart, delta));
    // A start past the old end gives an empty window there.
    return LoadWindow(newStart, LengthBetween(newStart, windowEnd), kOriginStart);
}

HRESULT CAttachedDocument::DetachWindow(IMemoryPartData** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!m_buffer)
        return E_FAIL;
    *out = m_buffer.Detach();
    m_validLength = 0;
    return S_OK;
}

HRESULT CAttachedDocument::ReleaseWindow(bool free)
{
    // A buffer that a caller also holds is let go rather than emptied under the caller.
    if (free || (m_buffer && m_buffer->GetRefCount() > 1)) {
        m_buffer.Reset();
    } else if (m_buffer) {
        m_buffer->SetOffset(0);
        m_buffer->SetSize(0);
    }
    m_validLength = 0;
    return S_OK;
}

TRIMORA_API HRESULT CreateAttachedDocument(IAttachedDocument** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = NewObject<CAttachedDocument>();
    return *out ? S_OK : E_OUTOFMEMORY;
}
