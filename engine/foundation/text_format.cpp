/*
 * Formats printf-style text, narrow or UTF-16, into a caller's buffer or into a newly allocated
 * part buffer. The variadic functions open and close the va_list and leave the work to two
 * templates shared by both character widths. The buffer path makes one formatting call and turns a
 * truncated result into -1. The data path runs the format twice, first to measure and then to
 * fill, and hands out the buffer only when both passes agree. The copy functions at the end
 * rebuild the text of an existing part in a fresh buffer.
 */
#include "engine/foundation/text_format.h"

#include "engine/foundation/memory_data.h"
#include "platform/format.h"

namespace {

// Formats into a caller's buffer: the length when the text fits with its terminator, else -1.
template <class Ch>
int FormatToBufferV(Ch* buffer, UINT count, const Ch* format, va_list args) noexcept
{
    if (!buffer)
        return plat::FormatV(static_cast<Ch*>(nullptr), 0, format, args);
    const int n = plat::FormatV(buffer, count, format, args);
    // n leaves out the terminator, so n == count is already too long: with a count of 8, seven
    // units fit and eight give -1.
    if (n < 0 || static_cast<UINT>(n) >= count)
        return -1;
    return n;
}

// The first parameter is only a tag: its type picks the overload, so the template below can use
// one name for both widths.
ComPtr<IMemoryPartData> NewTextData(char*, UINT n) noexcept { return MemoryPartDataFromAnsi(nullptr, n); }
ComPtr<IMemoryPartData> NewTextData(char16_t*, UINT n) noexcept { return MemoryPartDataFromWide(nullptr, n); }

template <class Ch>
int FormatToDataV(ComPtr<IMemoryPartData>* out, const Ch* format, va_list args) noexcept
{
    // A va_list is used up by the call that reads it, so each pass gets its own copy and args
    // stays unread for the second one.
    va_list measure;
    va_copy(measure, args);
    const int n = plat::FormatV(static_cast<Ch*>(nullptr), 0, format, measure);
    va_end(measure);
    if (n < 0 || !out)
        return n;

    ComPtr<IMemoryPartData> data = NewTextData(static_cast<Ch*>(nullptr), static_cast<UINT>(n));
    if (!data)
        return -1;
    va_list fill;
    va_copy(fill, args);
    // The extra unit is room for the terminator: "abc" measures 3 and is written with a size of 4.
    const int written = plat::FormatV(static_cast<Ch*>(data->GetBuffer()), static_cast<size_t>(n) + 1, format, fill);
    va_end(fill);
    // A length that differs from the measured one means the text is not the one the buffer was
    // sized for; the new buffer is released and *out keeps its old value.
    if (written != n)
        return -1;
    *out = std::move(data);
    return n;
}

}  // namespace

int FormatAnsiToBuffer(char* buffer, UINT count, const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = FormatToBufferV(buffer, count, format, args);
    va_end(args);
    return n;
}

int FormatWideToBuffer(char16_t* buffer, UINT count, const char16_t* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = FormatToBufferV(buffer, count, format, args);
    va_end(args);
    return n;
}

char* FormatAnsiToBufferEx(char* buffer, UINT count, int* result, const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = FormatToBufferV(buffer, count, format, args);
    va_end(args);
    if (result)
        *result = n;
    return buffer;
}

char16_t* FormatWideToBufferEx(char16_t* buffer, UINT count, int* result, const char16_t* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = FormatToBufferV(buffer, count, format, args);
    va_end(args);
    if (result)
        *result = n;
    return buffer;
}

int FormatAnsiToDataV(ComPtr<IMemoryPartData>* out, const char* format, va_list args) noexcept
{
    return FormatToDataV(out, format, args);
}

int FormatWideToDataV(ComPtr<IMemoryPartData>* out, const char16_t* format, va_list args) noexcept
{
    return FormatToDataV(out, format, args);
}

int FormatAnsiToDataOut(ComPtr<IMemoryPartData>* out, const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    const int n = FormatToDataV(out, format, args);
    va_end(args);
    return n;
}

// The buffer made by the V form already has the text shape, so it is handed out as it is.
ComPtr<IMemoryPartData> FormatAnsiToData(const char* format, ...) noexcept
{
    ComPtr<IMemoryPartData> data;
    va_list args;
    va_start(args, format);
    // The result can be ignored, because data is still null after a failure and that null is what
    // the caller receives.
    FormatToDataV(&data, format, args);
    va_end(args);
    return data;
}

ComPtr<IMemoryPartData> FormatWideToData(const char16_t* format, ...) noexcept
{
    ComPtr<IMemoryPartData> data;
    va_list args;
    va_start(args, format);
    FormatToDataV(&data, format, args);
    va_end(args);
    return data;
}

ComPtr<IMemoryPartData> CopyAnsiTextData(IMemoryPartData* source) noexcept
{
    // A size equal to kWholeText would mean "up to the terminator" instead of a byte count, so
    // such a part is refused.
    if (!source || source->GetSize() == kWholeText)
        return nullptr;
    return MemoryPartDataFromAnsi(static_cast<const char*>(source->GetConstData()), source->GetSize());
}

ComPtr<IMemoryPartData> CopyWideTextData(IMemoryPartData* source) noexcept
{
    // Halving the size keeps it clear of kWholeText, so the narrow form's second test is not
    // needed here. A part of 5 bytes gives 2 units.
    if (!source)
        return nullptr;
    // The part may start at an odd offset: the bytes are copied, never read as char16_t here.
    return MemoryPartDataFromWide(static_cast<const char16_t*>(source->GetConstData()), source->GetSize() / 2);
}
