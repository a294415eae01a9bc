/*
 * Decodes ASCII base-85 and hexadecimal text in two passes: the first counts the output bytes, the
 * second writes them into a buffer of exactly that size. The writing pass has no bounds check, so
 * both passes must accept and skip the same bytes. On failure out stays empty.
 */
#include "engine/pdf/pdf_ascii_filters.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "platform/digit_value.h"

namespace {

// Keeps every accepted count within UINT, so the cast in MakeOutput loses nothing.
constexpr UINT64 kBufferRange = 0xFFFFFFFE;

// Walks the base-85 groups of text and hands each group's bytes to emit(bytes, count).
template <class Emit>
void WalkAscii85(std::span<const BYTE> text, Emit&& emit)
{
    // Wider than 32 bits because five digits can reach 85^5 - 1 = 4437053124.
    UINT64 value = 0;
    int digits = 0;
    auto emitGroup = [&](int count) {
        const auto v = static_cast<uint32_t>(value);
        const BYTE bytes[4] = {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
        emit(bytes, count);
        value = 0;
        digits = 0;
    };
    // Missing digits of a group count as fill (0 for "z", 84 for a cut-short last group).
    auto padGroup = [&](UINT64 fill) {
        for (int i = digits; i < 5; ++i)
            value = value * 85 + fill;
    };

    for (const BYTE c : text) {
        if (c == '~')
            break;
        if (c == 'z') {
            padGroup(0);
            emitGroup(4);
            continue;
        }
        if (c < '!' || c > 'u')
            continue;
        // Digits count from "!" as 0: "87cUR" is 23, 22, 66, 52, 49, which gives 0x48656C6C, the
        // bytes of "Hell".
        value = value * 85 + (c - '!');
        if (++digits == 5)
            emitGroup(4);
    }
    // A last group of n digits yields n - 1 bytes, so a single digit yields none. "5l" filled with
    // 84 gives 1090685999, whose top byte is 65, "A".
    if (digits >= 2) {
        const int count = digits - 1;
        padGroup(84);
        emitGroup(count);
    }
}

// A buffer of exactly count bytes, or the failure that forbids it.
HRESULT MakeOutput(UINT64 count, UINT maxOutput, ComPtr<IMemoryPartData>& buffer) noexcept
{
    // A maxOutput of 0 means that the caller sets no limit.
    const UINT64 limit = maxOutput != 0 ? std::min<UINT64>(maxOutput, kBufferRange) : kBufferRange;
    if (count > limit)
        return E_FAIL;
    buffer = NewMemoryPartData(static_cast<UINT>(count), nullptr, 0, 0, false);
    return buffer ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT PdfAscii85Decode(std::span<const BYTE> text, ComPtr<IMemoryPartData>& out, UINT maxOutput) noexcept
{
    out.Reset();
    UINT64 count = 0;
    WalkAscii85(text, [&](const BYTE*, int n) { count += static_cast<UINT64>(n); });
    ComPtr<IMemoryPartData> buffer;
    if (const HRESULT hr = MakeOutput(count, maxOutput, buffer); FAILED(hr))
        return hr;
    BYTE* at = static_cast<BYTE*>(buffer->GetBuffer());
    WalkAscii85(text, [&](const BYTE* bytes, int n) {
        std::memcpy(at, bytes, static_cast<size_t>(n));
        at += n;
    });
    out = std::move(buffer);
    return S_OK;
}

HRESULT PdfAsciiHexDecode(std::span<const BYTE> text, ComPtr<IMemoryPartData>& out, UINT maxOutput) noexcept
{
    out.Reset();
    const auto end = std::find(text.begin(), text.end(), BYTE{'>'});
    const std::span<const BYTE> body(text.begin(), end);
    const UINT64 digits = static_cast<UINT64>(
        std::count_if(body.begin(), body.end(), [](BYTE c) { return plat::HexDigitValue(c) >= 0; }));
    ComPtr<IMemoryPartData> buffer;
    if (const HRESULT hr = MakeOutput((digits + 1) / 2, maxOutput, buffer); FAILED(hr))
        return hr;
    BYTE* at = static_cast<BYTE*>(buffer->GetBuffer());
    int high = -1;
    for (const BYTE c : body) {
        const int v = plat::HexDigitValue(c);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
            continue;
        }
        *at++ = static_cast<BYTE>(high << 4 | v);
        high = -1;
    }
    // An odd last digit is the high half of a final byte: "48656" gives 0x48, 0x65, 0x60, the
    // third byte being covered by (5 + 1) / 2.
    if (high >= 0)
        *at = static_cast<BYTE>(high << 4);
    out = std::move(buffer);
    return S_OK;
}
