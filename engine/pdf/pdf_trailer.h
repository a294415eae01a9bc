// CPdfTrailer: the trailer of a classic cross-reference table, cut like an indirect object:
// header "trailer", the dictionary as value, keyword "startxref", the offset digits as stream
// text and "%%EOF" with its line end as tail. The offset digits are stored as they are and
// never run through a filter.
#pragma once

#include <string>

#include "engine/pdf/pdf_object.h"
#include "trimora/pdf_xref.h"

class CPdfTrailer final : public CPdfObjectT<IPdfTrailer> {
    using Base = CPdfObjectT<IPdfTrailer>;

public:
    explicit CPdfTrailer(IPdfDocument* document) noexcept : Base(document) {}

    // "trailer" EOL "<</Size 0/ID[<id><id>]>>", without a "startxref" part.
    HRESULT InitEmpty() override;
    // length -1: a NUL-terminated text (C literals only), ended after "%%EOF" and one line end.
    // A first word other than "trailer" gives TRIMORA_E_UNKNOWN_FORMAT.
    HRESULT SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) override;
    HRESULT CopyText(char* buffer, UINT size, UINT* copied) override;
    // Rewrites /Prev, /XRefStm and the "startxref" number, each at most once until
    // ClearRelocations.
    HRESULT RelocatePosition(INT64 oldPosition, INT64 newPosition) override;
    void ClearRelocations() override;
    bool EncodesStreamOnWrite() override { return true; }
    // Adds the "startxref" part when the trailer has none.
    HRESULT SetIntegerValue(INT64 value, int32_t radix, const char* keyword) override;
    HRESULT LoadSection(IUnknown* unused, IPdfXRef** out) override;

    HRESULT PrepareStreamForWrite(DWORD flags, IMemoryData** encoded) override;
    // Stores the bytes unchanged.
    HRESULT EncodeStreamData(const void* data, UINT size, const char* keyword, IMemoryData** encoded) override;

    // The trailer text in a window [text, end), as PdfTrailerLength measures it (CR LF counted
    // as one line end), or the whole window when there is no "%%EOF".
    HRESULT SetTextInWindow(INT64 offset, const char* text, const char* end, IMemoryData* owner, bool byReference);

    // The "startxref" number; -1 when there is none.
    INT64 StartXRefNumber() noexcept;

private:
    bool m_prevRelocated = false;
    bool m_xrefStmRelocated = false;
    bool m_startXRefRelocated = false;
};

HRESULT NewPdfTrailer(IPdfDocument* document, ComPtr<CPdfTrailer>& out) noexcept;

// True when the dictionary of the trailer or section (a classic trailer's, or a
// cross-reference stream's) has /Encrypt, whatever its value: such files are not processed.
bool PdfHasEncryptKey(IPdfObject* trailerOrSection) noexcept;

// Rewrites the dictionary's position under key (/Prev, /XRefStm) from oldPosition to
// newPosition once: done is set when it does, and a set done leaves the key alone. S_OK when
// there is nothing to rewrite.
HRESULT PdfRelocateDictionaryPosition(IPdfDictionary* dictionary, const char* key, INT64 oldPosition, INT64 newPosition,
                                      bool& done) noexcept;

// The position a section's dictionary stores under key (/Prev, /XRefStm); 0 when the key is
// absent, and for a null dictionary.
INT64 PdfStoredPosition(IPdfDictionary* dictionary, const char* key) noexcept;

// The dictionary of a new trailer, "<</Size 0/ID[<id><id>]>>" with a new document ID. Throws
// std::bad_alloc when memory runs out (callers build their text inside a try).
std::string PdfNewTrailerDictionary();

// Length of [text, end) up to just after the first "%%EOF" and one line end; the whole range
// when there is none.
size_t PdfLengthThroughEof(const char* text, const char* end) noexcept;

// Length of the trailer that starts [text, end): through "%%EOF" and one line end, or, for a
// trailer whose dictionary is followed by something other than "startxref" (the next table
// of a hybrid update, an object), through the dictionary and the rest of its line.
size_t PdfTrailerLength(const char* text, const char* end) noexcept;
