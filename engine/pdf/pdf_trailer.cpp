// The classic trailer.
#include "engine/pdf/pdf_trailer.h"

#include <cstring>
#include <new>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_util.h"

namespace {

constexpr std::string_view kTrailerWord = "trailer";
constexpr std::string_view kStartXRef = "startxref";
constexpr std::string_view kEofMarker = "%%EOF";

// The word must be a whole token: white space and comments before it are skipped, but a longer
// word that merely begins with "trailer" does not match.
bool StartsWithTrailerWord(const char* text, const char* end) noexcept
{
    if (!text)
        return false;
    const PdfToken first = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(text, end), end);
    return first.kind == PdfTokenKind::Regular && first.Text() == kTrailerWord;
}

// A table ("xref") or an object header ("12 0 obj") at p, after white space and comments.
bool NextPieceStartsAt(const char* p, const char* end) noexcept
{
    const PdfToken first = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(p, end), end);
    if (first.kind != PdfTokenKind::Regular)
        return false;
    if (first.Text() == "xref")
        return true;
    // Each token is looked for from the end of the one before, so comments and line breaks may
    // stand between the three parts of an object header.
    const PdfToken second = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(first.end, end), end);
    const PdfToken third = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(second.end, end), end);
    return second.kind == PdfTokenKind::Regular && third.kind == PdfTokenKind::Regular &&
           PdfDecimalWord(first.Text()) && PdfDecimalWord(second.Text()) && third.Text() == "obj";
}

}  // namespace

size_t PdfLengthThroughEof(const char* text, const char* end) noexcept
{
    // A null, empty or reversed range has length 0, which also keeps the subtraction below from
    // wrapping.
    if (!text || !end || end <= text)
        return 0;
    const std::string_view haystack(text, static_cast<size_t>(end - text));
    const size_t at = haystack.find(kEofMarker);
    if (at == std::string_view::npos)
        return haystack.size();
    // For "ab%%EOF" CR LF the marker is found at 2, so the length is 2 + 5 = 7, plus 2 for the
    // line end, 9 in all.
    const size_t length = at + kEofMarker.size();
    return length + PdfLineEndLengthAt(text + length, end);
}

size_t PdfTrailerLength(const char* text, const char* end) noexcept
{
    const PdfObjectCut cut = PdfCutObject(text, end);
    // The short form needs all of these: a header without an object number, a dictionary as value,
    // no keyword after it, and a table or object next. If one fails, the text is measured through
    // "%%EOF". Without this case a trailer followed directly by another table would swallow that
    // table and everything up to a later marker.
    const bool endsWithDictionary = !cut.header.empty() && cut.objectNumber < 0 && cut.hasValue &&
                                    cut.valueKind == kPdfValueDictionary && cut.keyword.empty() &&
                                    NextPieceStartsAt(text + cut.value.end, end);
    if (!endsWithDictionary)
        return PdfLengthThroughEof(text, end);
    // The value's end is an offset from text. With a dictionary ending at 30, two blanks and CR
    // LF, the length is 30 + 2 + 2 = 34.
    const char* p = text + cut.value.end;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return static_cast<size_t>(p - text) + PdfLineEndLengthAt(p, end);
}

HRESULT PdfRelocateDictionaryPosition(IPdfDictionary* dictionary, const char* key, INT64 oldPosition, INT64 newPosition,
                                      bool& done) noexcept
{
    if (done || !dictionary)
        return S_OK;
    // Starts as true, so the key counts as absent unless GetInteger clears it.
    bool usedDefault = true;
    const INT64 value = dictionary->GetInteger(key, 0, &usedDefault, nullptr, 0);
    // A stored 0 means no position and is left alone, even when oldPosition is 0 too.
    if (usedDefault || value == 0 || value != oldPosition)
        return S_OK;
    // Guards against chained moves: after 100 became 500, a later move from 500 to 900 concerns
    // other data and must not touch this key. The flag is set before the write, so it stays set
    // when the write fails.
    done = true;
    const HRESULT hr = dictionary->SetInteger(key, newPosition, PDF_SEPARATOR_VALUE);
    return FAILED(hr) ? hr : S_OK;
}

INT64 PdfStoredPosition(IPdfDictionary* dictionary, const char* key) noexcept
{
    if (!dictionary)
        return 0;
    bool usedDefault = true;
    const INT64 value = dictionary->GetInteger(key, 0, &usedDefault, nullptr, 0);
    return usedDefault ? 0 : value;
}

std::string PdfNewTrailerDictionary()
{
    ComPtr<IMemoryPartData> id;
    if (!CPdfUtil::PdfNewDocumentId(id))
        throw std::bad_alloc();
    // The ID's characters go between the angle brackets unchanged, and the same ID fills both
    // places of the array.
    const std::string hex(static_cast<const char*>(id->GetConstData()), id->GetSize());
    return "<</Size 0/ID[<" + hex + "><" + hex + ">]>>";
}

HRESULT CPdfTrailer::InitEmpty()
{
    // Building the strings can throw std::bad_alloc, as can PdfNewTrailerDictionary; E_OUTOFMEMORY
    // is the result given for that case.
    return GuardedCall(E_OUTOFMEMORY, [&] {
        const std::string text = std::string(kTrailerWord).append(LineEnd()).append(PdfNewTrailerDictionary());
        // The text is a local string, so it is handed over with byReference false.
        const HRESULT hr = SetText(0, text.data(), static_cast<int32_t>(text.size()), nullptr, false);
        if (SUCCEEDED(hr))
            SetModified(true);  // new content: the saver writes it
        return hr;
    });
}

HRESULT CPdfTrailer::SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference)
{
    if (length == -1) {
        if (!text)
            return E_INVALIDARG;
        // SetTextInWindow measures the trailer and calls back into this method with a length of 0
        // or more, so the recursion ends after one step.
        return SetTextInWindow(offset, text, text + std::strlen(text), owner, byReference);
    }
    const HRESULT hr = Base::SetText(offset, text, length, owner, byReference);
    if (FAILED(hr))
        return hr;
    // The check reads the stored text, so it can run only after the base class has taken it.
    return StartsWithTrailerWord(GetConstText(), TextEnd()) ? S_OK : TRIMORA_E_UNKNOWN_FORMAT;
}

HRESULT CPdfTrailer::SetTextInWindow(INT64 offset, const char* text, const char* end, IMemoryData* owner,
                                     bool byReference)
{
    if (!text || !end || end < text)
        return E_INVALIDARG;
    const size_t length = PdfTrailerLength(text, end);
    // The length has to fit int32_t. A larger one could turn negative in the cast, and 0xFFFFFFFF
    // would become -1, the mark for a NUL-terminated text.
    if (length > 0x7FFFFFFF)
        return E_INVALIDARG;
    return SetText(offset, text, static_cast<int32_t>(length), owner, byReference);
}

HRESULT CPdfTrailer::CopyText(char* buffer, UINT size, UINT* copied)
{
    if (copied)
        *copied = 0;
    return Base::CopyText(buffer, size, copied);
}

INT64 CPdfTrailer::StartXRefNumber() noexcept
{
    const char* keyword = GetKeyword();
    // The string_view comparison compares characters, not pointers, and needs the null check
    // before it.
    if (!keyword || kStartXRef != keyword)
        return -1;
    int32_t consumed = 0;
    const INT64 value = GetIntegerValue(-1, &consumed);
    // The consumed count tells a number that was read from the default; a keyword without digits
    // gives -1 like a missing keyword.
    return consumed > 0 ? value : -1;
}

// The three places are checked independently, so one call can rewrite several that hold the same
// position. The first failure ends the call and leaves the later places unvisited.
HRESULT CPdfTrailer::RelocatePosition(INT64 oldPosition, INT64 newPosition)
{
    IPdfDictionary* dictionary = GetDictionary();
    if (const HRESULT hr = PdfRelocateDictionaryPosition(dictionary, "Prev", oldPosition, newPosition, m_prevRelocated);
        FAILED(hr))
        return hr;
    if (const HRESULT hr =
            PdfRelocateDictionaryPosition(dictionary, "XRefStm", oldPosition, newPosition, m_xrefStmRelocated);
        FAILED(hr))
        return hr;
    if (!m_startXRefRelocated) {
        const INT64 value = StartXRefNumber();
        // Requiring a positive value keeps the -1 of a missing number from matching an oldPosition
        // of -1.
        if (value > 0 && value == oldPosition) {
            m_startXRefRelocated = true;
            // A positive number implies that the keyword exists, so this call takes the base class
            // path in SetIntegerValue and does not append a second part.
            const HRESULT hr = SetIntegerValue(newPosition, 10, nullptr);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Call this before a new round of moves; until then, places already rewritten ignore further
// calls.
void CPdfTrailer::ClearRelocations()
{
    m_prevRelocated = false;
    m_xrefStmRelocated = false;
    m_startXRefRelocated = false;
}

HRESULT CPdfTrailer::SetIntegerValue(INT64 value, int32_t radix, const char* keyword)
{
    if ((keyword && *keyword) || GetKeyword())
        return Base::SetIntegerValue(value, radix, keyword);
    // No "startxref" part yet: append one to the current text.
    return GuardedCall(E_OUTOFMEMORY, [&] {
        const std::string digits = PdfIntegerText(value, radix);
        if (digits.empty())
            return E_INVALIDARG;
        ComPtr<IMemoryData> current;
        if (const HRESULT hr = GetTextData(current.Put()); FAILED(hr))
            return hr;
        // Works on a copy, because SetText below replaces the text being extended.
        std::string text(static_cast<const char*>(current->GetConstData()), current->GetSize());
        const std::string_view eol = LineEnd();
        // The keyword must begin a line, but a text that already ends with a line end gets no
        // second one. The empty test comes first because back() needs a character.
        if (text.empty() || !IsPdfLineEndByte(static_cast<unsigned char>(text.back())))
            text.append(eol);
        // With 1234 in radix 10, this adds four lines: "startxref", "1234", "%%EOF" and their line
        // ends, with nothing after the last.
        text.append(kStartXRef).append(eol).append(digits).append(eol).append(kEofMarker).append(eol);
        if (const HRESULT hr = SetText(GetOffset(), text.data(), static_cast<int32_t>(text.size()), nullptr, false);
            FAILED(hr))
            return hr;
        SetModified(true);
        return S_OK;
    });
}

HRESULT CPdfTrailer::LoadSection(IUnknown*, IPdfXRef** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    const INT64 offset = StartXRefNumber();
    // Covers both -1 for no number and a stored 0, neither of which can locate a section.
    if (offset <= 0)
        return TRIMORA_E_UNKNOWN_FORMAT;
    IPdfDocument* document = GetDocument();
    if (!document)
        return E_UNEXPECTED;
    return document->ReadXRefSection(out, offset);
}

HRESULT CPdfTrailer::PrepareStreamForWrite(DWORD, IMemoryData** encoded)
{
    if (encoded)
        *encoded = nullptr;
    return S_OK;
}

HRESULT CPdfTrailer::EncodeStreamData(const void* data, UINT size, const char*, IMemoryData** encoded)
{
    if (!encoded)
        return E_INVALIDARG;
    ComPtr<IMemoryData> source;
    // The parameter works both ways: a buffer passed in is taken over here and handed back as the
    // result, and only a null one leads to a copy of data. Callers must therefore initialize it.
    // If the copy fails, it is left null.
    source.Attach(*encoded);
    *encoded = nullptr;
    if (source) {
        *encoded = source.Detach();
        return S_OK;
    }
    ComPtr<IMemoryData> copy;
    NewMemoryData(copy, data, size, size);
    if (!copy)
        return E_OUTOFMEMORY;
    *encoded = copy.Detach();
    return S_OK;
}

HRESULT NewPdfTrailer(IPdfDocument* document, ComPtr<CPdfTrailer>& out) noexcept
{
    // Adopt takes over the new object's first reference without adding another.
    out = ComPtr<CPdfTrailer>::Adopt(NewObject<CPdfTrailer>(document));
    return out ? S_OK : E_OUTOFMEMORY;
}

bool PdfHasEncryptKey(IPdfObject* trailerOrSection) noexcept
{
    if (!trailerOrSection)
        return false;
    IPdfDictionary* dictionary = trailerOrSection->GetDictionary();
    // Compared with S_OK because SUCCEEDED would also accept S_FALSE.
    return dictionary && dictionary->HasKey("Encrypt") == S_OK;
}
