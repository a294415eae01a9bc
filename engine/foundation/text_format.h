// printf-style formatting into a caller's buffer or into a new part buffer, narrow (UTF-8)
// and UTF-16. In UTF-16 formats "%s" takes a UTF-16 string.
//
// Buffer results: the length written when the text fits with its terminator, else -1; the
// buffer is always terminated (a text that does not fit keeps its first count - 1 units).
// With a NULL buffer the needed length is returned. -1 also means the format cannot be applied.
#pragma once

#include <cstdarg>

#include "engine/foundation/unknown_impl.h"
#include "platform/types.h"
#include "trimora/memory_data.h"

int FormatAnsiToBuffer(char* buffer, UINT count, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));
int FormatWideToBuffer(char16_t* buffer, UINT count, const char16_t* format, ...) noexcept;

// Return buffer; *result (when given) receives what FormatAnsiToBuffer would return.
char* FormatAnsiToBufferEx(char* buffer, UINT count, int* result, const char* format, ...) noexcept
    __attribute__((format(printf, 4, 5)));
char16_t* FormatWideToBufferEx(char16_t* buffer, UINT count, int* result, const char16_t* format, ...) noexcept;

// Return the needed length n (units, without terminator), or -1 with *out untouched. With out
// NULL only n is returned; otherwise *out receives a new buffer in the text shape (n bytes + a
// zero byte, or 2n bytes + a 16-bit zero), releasing what it held. -1 also when no memory.
int FormatAnsiToDataV(ComPtr<IMemoryPartData>* out, const char* format, va_list args) noexcept
    __attribute__((format(printf, 2, 0)));
int FormatWideToDataV(ComPtr<IMemoryPartData>* out, const char16_t* format, va_list args) noexcept;
int FormatAnsiToDataOut(ComPtr<IMemoryPartData>* out, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

// The formatted text in a new buffer of the text shape; null when the format cannot be applied.
ComPtr<IMemoryPartData> FormatAnsiToData(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
ComPtr<IMemoryPartData> FormatWideToData(const char16_t* format, ...) noexcept;

// A copy of the source's part in the narrow text shape; null for a NULL source.
ComPtr<IMemoryPartData> CopyAnsiTextData(IMemoryPartData* source) noexcept;
// The source's part as UTF-16 units in the wide text shape (an odd last byte is dropped).
ComPtr<IMemoryPartData> CopyWideTextData(IMemoryPartData* source) noexcept;
