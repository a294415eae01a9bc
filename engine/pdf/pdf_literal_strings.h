// PdfLiteralStrings: the bodies of literal strings decoded, unit by unit or whole, as bytes or text.
#pragma once

#include "engine/foundation/memory_data.h"

class PdfLiteralStrings {
public:
    PdfLiteralStrings() = delete;

    // Literal-string bodies (the bytes between "(" and ")").
    // One unit at p: its value (-1 at or past end), produced 1 (a byte) or 2 (a UTF-16 code
    // unit, two decoded bytes in two-byte mode) and consumed bytes. A line continuation
    // (backslash + CR, LF or CR LF) produces nothing: value 0, produced 0, consumed 2 or 3. A
    // raw CR or CR LF reads as LF.
    static int PdfDecodeStringChar(const char* p, const char* end, int* produced, int* consumed, bool twoByte) noexcept;
    // The decoded body in a new buffer: bytes, or, when the decoded bytes begin FE FF, the
    // UTF-16BE code units after them in native order (an odd last byte is padded with a zero
    // low byte). One zero unit follows; the size counts the data bytes. Null on failure.
    static IMemoryPartData* PdfDecodeString(ComPtr<IMemoryPartData>& out, const char* p, const char* end,
                                            bool* twoByte = nullptr) noexcept;
    // Decoded body as UTF-8 (two-byte text converted, cut at a character boundary) into at
    // most size bytes, NUL-terminated when room is left. Returns the decoded data's length in
    // bytes (before any conversion), 0 when it cannot be decoded.
    static UINT PdfCopyStringA(const char* p, const char* end, char* buffer, UINT size) noexcept;
    // Decoded body as UTF-16 (one-byte text read as UTF-8) into at most size units.
    static UINT PdfCopyStringW(const char* p, const char* end, char16_t* buffer, UINT size) noexcept;
};
