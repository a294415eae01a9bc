// PdfTextServices: text conversions, formatting, new document identifiers and text insertion.
#pragma once

#include "engine/foundation/memory_data.h"

class PdfTextServices {
public:
    PdfTextServices() = delete;

    // Conversions and new text. Narrow text is UTF-8. Each stores a new buffer in out (null
    // on failure) and returns it.
    static IMemoryPartData* PdfAnsiToWide(ComPtr<IMemoryPartData>& out, const char* text, UINT length) noexcept;
    static IMemoryPartData* PdfWideToAnsi(ComPtr<IMemoryPartData>& out, const char16_t* text, UINT length) noexcept;
    static IMemoryPartData* PdfFormat(ComPtr<IMemoryPartData>& out, const char* format, ...) noexcept
        __attribute__((format(printf, 2, 3)));
    // 32 lowercase hexadecimal digits of a new GUID.
    static IMemoryPartData* PdfNewDocumentId(ComPtr<IMemoryPartData>& out) noexcept;
    // Copy of source with room bytes and then the insert text placed at position (kWholeText:
    // at the end). The room bytes (and an insert of null text) are blanks. Null when position
    // lies beyond the source, the insert length is kWholeText or the size overflows.
    static IMemoryData* PdfInsertText(ComPtr<IMemoryData>& out, const char* source, UINT sourceLength, UINT position,
                                      const char* insert, UINT insertLength, UINT room) noexcept;
    // Room for an item inserted at position (before an array's "]"): 1 when a blank must
    // separate it from the byte before (neither white space nor "["), else 0.
    static UINT PdfItemInsertRoom(const char* text, UINT position) noexcept;
};
