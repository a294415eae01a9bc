// PdfTextServices: text conversions, formatting, new document identifiers and text insertion.
#include "engine/pdf/pdf_text_services.h"

#include <cstdarg>
#include <cstring>
#include <utility>

#include "engine/foundation/text_format.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "platform/format.h"
#include "platform/guid.h"

// Clearing out first means that a failed conversion cannot leave an earlier result there. The
// returned pointer is the one out holds and carries no reference of its own, so it is valid only
// while something keeps the buffer; the other functions here return theirs the same way.
IMemoryPartData* PdfTextServices::PdfAnsiToWide(ComPtr<IMemoryPartData>& out, const char* text, UINT length) noexcept
{
    out = nullptr;
    AnsiToWideData(out, text, length);
    return out.Get();
}

IMemoryPartData* PdfTextServices::PdfWideToAnsi(ComPtr<IMemoryPartData>& out, const char16_t* text,
                                                UINT length) noexcept
{
    out = nullptr;
    WideToAnsiData(out, text, length);
    return out.Get();
}

IMemoryPartData* PdfTextServices::PdfFormat(ComPtr<IMemoryPartData>& out, const char* format, ...) noexcept
{
    out = nullptr;
    if (!format)
        return nullptr;
    va_list args;
    va_start(args, format);
    FormatAnsiToDataV(&out, format, args);
    va_end(args);
    return out.Get();
}

IMemoryPartData* PdfTextServices::PdfNewDocumentId(ComPtr<IMemoryPartData>& out) noexcept
{
    out = nullptr;
    GUID guid;
    if (!plat::NewGuid(guid))
        return nullptr;
    // The digits are 8 + 4 + 4 + 8 × 2 = 32, without hyphens, and one byte is left for the
    // terminating NUL. Any other count means the formatting failed.
    char text[33];
    const int n = plat::Format(text, sizeof text, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid.Data1,
                               guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                               guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    if (n != 32)
        return nullptr;
    out = MemoryPartDataFromAnsi(text, 32);
    return out.Get();
}

// Builds head, room, insert and tail in one new buffer. With source "[1 2]", position 4, insert
// "3" and room 1, the size is 5 + 1 + 1 = 7 and the result "[1 2 3]".
IMemoryData* PdfTextServices::PdfInsertText(ComPtr<IMemoryData>& out, const char* source, UINT sourceLength,
                                            UINT position, const char* insert, UINT insertLength, UINT room) noexcept
{
    out = nullptr;
    if (sourceLength == kWholeText)
        sourceLength = source ? static_cast<UINT>(std::strlen(source)) : 0;
    if (!source)
        sourceLength = 0;
    // Resolved only after the source length is final, so that the end of a null source is position
    // 0; any other position in a null source is refused below.
    if (position == kWholeText)
        position = sourceLength;
    if (insertLength == kWholeText || position > sourceLength)
        return nullptr;
    UINT size;
    // Both additions are checked because a wrapped size would give a buffer too small for the
    // copies. A total equal to kWholeText is refused too, as that value is a marker in the length
    // arguments.
    if (__builtin_add_overflow(sourceLength, insertLength, &size) || __builtin_add_overflow(size, room, &size) ||
        size == kWholeText)
        return nullptr;

    ComPtr<IMemoryData> data;
    NewMemoryData(data, nullptr, 0, size);
    if (!data)
        return nullptr;
    BYTE* bytes = static_cast<BYTE*>(data->GetData());
    // Skipped for position 0, where source may be null; memcpy must not get a null pointer even
    // for zero bytes.
    if (position)
        std::memcpy(bytes, source, position);
    // Blanks in the room, so that a caller who leaves them never duplicates a delimiter.
    std::memset(bytes + position, ' ', room);
    if (insert && insertLength)
        std::memcpy(bytes + position + room, insert, insertLength);
    else
        std::memset(bytes + position + room, ' ', insertLength);
    if (sourceLength > position)
        std::memcpy(bytes + position + room + insertLength, source + position, sourceLength - position);
    out = std::move(data);
    return out.Get();
}

// The caller must keep position within the text, since only the byte before it is read. For "[1
// 2]" at 4 that byte is "2" and the result 1; for "[]" at 1 it is "[" and the result 0.
UINT PdfTextServices::PdfItemInsertRoom(const char* text, UINT position) noexcept
{
    if (!text || position == 0)
        return 0;
    const unsigned char before = static_cast<unsigned char>(text[position - 1]);
    return IsPdfWhiteSpace(before) || before == '[' ? 0 : 1;
}
