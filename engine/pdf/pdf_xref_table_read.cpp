// Reading a classic cross-reference table: its subsections of entry lines and the trailer.
#include "engine/pdf/pdf_xref_section.h"

#include <limits>

#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_trailer.h"
#include "engine/pdf/pdf_xref_keywords.h"

using xref_section::kXRefWord;
using xref_section::StartsWith;

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

HRESULT CPdfXRef::ReadTable(INT64 offset, const char* source, int32_t length, IMemoryData* owner,
                            bool byReference) noexcept
{
    if (const HRESULT hr = CPdfPartBaseT<IPdfXRef>::SetText(offset, source, length, owner, byReference); FAILED(hr))
        return hr;
    Base::SetModified(false);
    const char* text = GetConstText();
    const char* end = TextEnd();
    m_tableLength = GetDataLength();
    const char* p = PdfSkipWhiteSpaceBytes(text, end);
    if (!StartsWith(p, end, kXRefWord))
        return TRIMORA_E_UNKNOWN_FORMAT;
    p = PdfSkipWhiteSpaceBytes(PdfRegularEnd(p, end), end);

    constexpr uint64_t kMaxNumber = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    while (p < end && IsDigit(*p)) {
        uint64_t firstNumber = 0;
        uint64_t count = 0;
        if (!PdfReadDecimal(p, end, kMaxNumber, firstNumber))
            return TRIMORA_E_UNKNOWN_FORMAT;
        p = PdfSkipWhiteSpaceBytes(PdfRegularEnd(p, end), end);
        if (!PdfReadDecimal(p, end, kMaxNumber, count))
            return TRIMORA_E_UNKNOWN_FORMAT;
        p = PdfSkipWhiteSpaceBytes(PdfRegularEnd(p, end), end);
        if (count == 0)
            break;  // "n 0" ends the table; the trailer must follow
        if (firstNumber + count - 1 > kMaxNumber)
            return TRIMORA_E_UNKNOWN_FORMAT;
        for (uint64_t i = 0; i < count; ++i) {
            const char* lineEnd = p;
            while (lineEnd < end && !IsPdfLineEndByte(static_cast<unsigned char>(*lineEnd)))
                ++lineEnd;
            ComPtr<IPdfXRefEntry> entry;
            if (const HRESULT hr = PdfReadClassicXRefLine(p, lineEnd, entry); FAILED(hr))
                return hr;
            entry->SetIndex(static_cast<int32_t>(i));
            entry->SetObjectNumber(static_cast<int32_t>(firstNumber + i));
            if (m_entries->InsertEntry(entry.Get(), -1, 0, nullptr) < 0)
                return E_OUTOFMEMORY;
            // The entry's line end; blank lines between entries are tolerated.
            p = lineEnd;
            while (p < end && IsPdfLineEndByte(static_cast<unsigned char>(*p)))
                ++p;
            if (p == end)
                return S_OK;  // the table ends with the text; no trailer
        }
    }
    p = PdfSkipWhiteSpaceBytes(p, end);
    if (p == end)
        return S_OK;  // no trailer: the section's dictionary counts as empty

    ComPtr<CPdfTrailer> trailer;
    if (const HRESULT hr = NewPdfTrailer(GetDocument(), trailer); FAILED(hr))
        return hr;
    const auto at = static_cast<size_t>(p - text);
    // A trailer without "startxref" ends the section at its dictionary: the bytes after it are
    // the next piece (a hybrid update's own table, an object), never this section's.
    if (const size_t sectionLength = at + PdfTrailerLength(p, end); sectionLength < GetDataLength()) {
        if (const HRESULT hr = CPdfPartBaseT<IPdfXRef>::SetText(offset, source, static_cast<int32_t>(sectionLength),
                                                                owner, byReference);
            FAILED(hr))
            return hr;
        Base::SetModified(false);
        p = GetConstText() + at;
        end = TextEnd();
    }
    const HRESULT hr =
        trailer->SetText(offset + static_cast<INT64>(at), p, static_cast<int32_t>(end - p), GetOwner(), true);
    if (FAILED(hr))
        return hr;
    m_trailer = std::move(trailer);
    m_tableLength = static_cast<UINT>(at);
    return S_OK;
}
