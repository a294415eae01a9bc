// PdfLiteralStrings: literal-string bodies decoded by unit or whole, and copied out as UTF-8 or UTF-16.
#include "engine/pdf/pdf_literal_strings.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/foundation/text_format.h"
#include "engine/pdf/pdf_util.h"

namespace {

struct DecodedByte {
    int value = -1;  // -1: nothing produced
    int consumed = 0;
};

bool IsOctal(char c) noexcept { return c >= '0' && c <= '7'; }

// One byte of a literal-string body at p (p < end): an escape, a line continuation (value -1
// with consumed > 0), a normalised line end, or the byte itself.
DecodedByte DecodeByte(const char* p, const char* end) noexcept
{
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\r')
        return {'\n', p + 1 < end && p[1] == '\n' ? 2 : 1};
    if (c != '\\' || p + 1 >= end)
        return {c, 1};
    const unsigned char e = static_cast<unsigned char>(p[1]);
    switch (e) {
    case 'n': return {0x0A, 2};
    case 'r': return {0x0D, 2};
    case 't': return {0x09, 2};
    case 'b': return {0x08, 2};
    case 'f': return {0x0C, 2};
    case '\n': return {-1, 2};
    case '\r': return {-1, p + 2 < end && p[2] == '\n' ? 3 : 2};
    default: break;
    }
    if (!IsOctal(static_cast<char>(e)))
        return {e, 2};  // "(", ")", "\" and any other byte stand for themselves
    int value = 0;
    int digits = 0;
    for (const char* q = p + 1; q < end && digits < 3 && IsOctal(*q); ++q, ++digits)
        value = value * 8 + (*q - '0');
    return {value & 0xFF, 1 + digits};
}

// Decodes the body bytes into bytes (at most end - p of them); returns the number stored.
size_t DecodeBytes(const char* p, const char* end, BYTE* out) noexcept
{
    size_t n = 0;
    while (p < end) {
        const DecodedByte b = DecodeByte(p, end);
        p += b.consumed;
        if (b.value >= 0)
            out[n++] = static_cast<BYTE>(b.value);
    }
    return n;
}

// An empty range may be two null pointers.
bool ValidRange(const char* p, const char* end) noexcept
{
    return p == end || (p && end && p < end && static_cast<size_t>(end - p) < kWholeText - 2);
}

// Length of the longest prefix of at most size bytes that does not cut a UTF-8 sequence.
size_t Utf8Prefix(const char* text, size_t length, size_t size) noexcept
{
    if (length <= size)
        return length;
    size_t n = size;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

}  // namespace

int PdfLiteralStrings::PdfDecodeStringChar(const char* p, const char* end, int* produced, int* consumed,
                                           bool twoByte) noexcept
{
    int value = -1, made = 0, used = 0;
    if (p && end && p < end) {
        value = 0;
        int bytes[2] = {0, 0};
        const char* q = p;
        // One-byte mode hands a line continuation out as a unit of its own; two-byte mode
        // passes over continuations while it collects the two bytes of a code unit.
        while (q < end && made < (twoByte ? 2 : 1)) {
            const DecodedByte b = DecodeByte(q, end);
            q += b.consumed;
            if (b.value >= 0)
                bytes[made++] = b.value;
            else if (!twoByte)
                break;
        }
        used = static_cast<int>(q - p);
        if (made == 1)
            value = bytes[0];
        else if (made == 2)
            value = bytes[0] * 256 + bytes[1];
    }
    if (produced)
        *produced = made;
    if (consumed)
        *consumed = used;
    return value;
}

IMemoryPartData* PdfLiteralStrings::PdfDecodeString(ComPtr<IMemoryPartData>& out, const char* p, const char* end,
                                                    bool* twoByte) noexcept
{
    out = nullptr;
    if (twoByte)
        *twoByte = false;
    if (!ValidRange(p, end))
        return nullptr;
    const UINT length = static_cast<UINT>(end - p);
    ComPtr<IMemoryPartData> bytes = MemoryPartDataFromAnsiText(nullptr, length);
    if (!bytes)
        return nullptr;
    BYTE* data = static_cast<BYTE*>(bytes->GetData());
    const size_t n = DecodeBytes(p, end, data);
    data[n] = 0;
    bytes->SetSize(static_cast<UINT>(n));

    if (n < 2 || data[0] != 0xFE || data[1] != 0xFF) {
        out = std::move(bytes);
        return out.Get();
    }
    // UTF-16BE after the byte-order mark.
    const size_t units = (n - 2 + 1) / 2;
    ComPtr<IMemoryPartData> wide = MemoryPartDataFromWideText(nullptr, static_cast<UINT>(units), 1);
    if (!wide)
        return nullptr;
    char16_t* text = static_cast<char16_t*>(wide->GetData());
    for (size_t i = 0; i < units; ++i) {
        const size_t at = 2 + 2 * i;
        const BYTE low = at + 1 < n ? data[at + 1] : 0;
        text[i] = static_cast<char16_t>(data[at] << 8 | low);
    }
    if (twoByte)
        *twoByte = true;
    out = std::move(wide);
    return out.Get();
}

namespace {

// What PdfCopyStringA and PdfCopyStringW share: the body decoded, then convert (NarrowText or
// WideText) gives the text in Unit and how many of its units fit; those are copied,
// NUL-terminated when room is left. The decoded length in bytes, 0 when it cannot be decoded.
template <class Unit, class Convert>
UINT CopyDecodedString(const char* p, const char* end, Unit* buffer, UINT size, Convert convert) noexcept
{
    ComPtr<IMemoryPartData> decoded;
    bool twoByte = false;
    if (!CPdfUtil::PdfDecodeString(decoded, p, end, &twoByte)) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    const UINT decodedLength = decoded->GetSize();
    if (!buffer || size == 0)
        return decodedLength;

    ComPtr<IMemoryPartData> converted;
    const std::pair<const Unit*, size_t> text = convert(decoded.Get(), twoByte, converted, size);
    if (text.second)
        std::memcpy(buffer, text.first, text.second * sizeof(Unit));
    if (text.second < size)
        buffer[text.second] = 0;
    return decodedLength;
}

// The decoded body as UTF-8 and how many bytes of it fit in room (whole characters of
// converted two-byte text).
std::pair<const char*, size_t> NarrowText(IMemoryPartData* decoded, bool twoByte, ComPtr<IMemoryPartData>& narrow,
                                          UINT room) noexcept
{
    const UINT length = decoded->GetSize();
    if (!twoByte)
        return {static_cast<const char*>(decoded->GetConstData()), std::min<size_t>(length, room)};
    const char* text = WideToAnsiData(narrow, static_cast<const char16_t*>(decoded->GetConstData()), length / 2);
    return {text, text ? Utf8Prefix(text, narrow->GetSize(), room) : 0};
}

// The decoded body as UTF-16 (one-byte text read as UTF-8) and how many units of it fit in room.
std::pair<const char16_t*, size_t> WideText(IMemoryPartData* decoded, bool twoByte, ComPtr<IMemoryPartData>& wide,
                                            UINT room) noexcept
{
    const UINT length = decoded->GetSize();
    if (twoByte)
        return {static_cast<const char16_t*>(decoded->GetConstData()), std::min<size_t>(length / 2, room)};
    const char16_t* text = AnsiToWideData(wide, static_cast<const char*>(decoded->GetConstData()), length);
    return {text, text ? std::min<size_t>(wide->GetSize() / 2, room) : 0};
}

}  // namespace

UINT PdfLiteralStrings::PdfCopyStringA(const char* p, const char* end, char* buffer, UINT size) noexcept
{
    return CopyDecodedString(p, end, buffer, size, NarrowText);
}

UINT PdfLiteralStrings::PdfCopyStringW(const char* p, const char* end, char16_t* buffer, UINT size) noexcept
{
    return CopyDecodedString(p, end, buffer, size, WideText);
}
