// CPdfXRef's construction, empty sections, new entries and the chain of sections.
#include "engine/pdf/pdf_xref_section.h"

#include <limits>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_xref_keywords.h"

using xref_section::Find;
using xref_section::kStartXRefWord;

namespace {

// The number after "startxref" and its line end in [p, end); -1 when there is none.
INT64 StartXRefIn(const char* p, const char* end) noexcept
{
    const char* keyword = Find(p, end, kStartXRefWord);
    if (!keyword)
        return -1;
    // The number may stand on the next line, since line ends are skipped as white space. Digits
    // are read up to the largest INT64, which keeps the cast below from turning negative.
    const char* q = PdfSkipWhiteSpaceBytes(keyword + kStartXRefWord.size(), end);
    uint64_t value = 0;
    if (!PdfReadDecimal(q, end, static_cast<uint64_t>(std::numeric_limits<INT64>::max()), value))
        return -1;
    return static_cast<INT64>(value);
}

}  // namespace

// The collection may be null here. A constructor cannot report that, so NewPdfXRef checks it.
CPdfXRef::CPdfXRef(IPdfDocument* document) noexcept : Base(document), m_entries(NewPdfXRefEntryCollection()) {}

HRESULT NewPdfXRef(IPdfDocument* document, ComPtr<CPdfXRef>& out) noexcept
{
    out = ComPtr<CPdfXRef>::Adopt(NewObject<CPdfXRef>(document));
    // A section without an entry list is dropped, so callers that get S_OK can use GetEntries
    // without a test.
    if (out && !out->GetEntries())
        out.Reset();
    return out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CPdfXRef::InitEmpty()
{
    return GuardedCall(E_OUTOFMEMORY, [&] {
        const std::string_view eol = LineEnd();
        // No /Root: the document names its catalog when it adds the section.
        std::string text;
        text.append("xref\r\n0 0\r\ntrailer").append(eol).append(PdfNewTrailerDictionary());
        text.append("\r\nstartxref\r\n0").append(eol).append("%%EOF").append(eol);
        // The text goes through the ordinary reader, so entries, trailer and snapshot are set up
        // as for a section from a file. It is not passed by reference because the string ends with
        // this call.
        const HRESULT hr = SetText(0, text.data(), static_cast<int32_t>(text.size()), nullptr, false);
        if (SUCCEEDED(hr))
            Base::SetModified(true);
        return hr;
    });
}

HRESULT CPdfXRef::AddObjectEntry(IPdfObject* object, IPdfXRefEntry** out)
{
    if (out)
        *out = nullptr;
    if (!object)
        return E_INVALIDARG;
    // Only a classic table takes new entries this way; a cross-reference stream refuses them.
    if (!m_classic)
        return E_FAIL;
    ComPtr<IPdfXRefEntry> entry = NewPdfXRefEntry();
    if (!entry)
        return E_OUTOFMEMORY;
    // The numbers come from the object, but no position is set here. WriteTable puts an entry with
    // a negative position out as a free line.
    entry->SetObjectNumber(object->GetObjectNumber());
    entry->SetGeneration(object->GetGeneration());
    entry->SetIndex(object->GetIndex());
    entry->SetStreamNumber(object->GetObjectStreamNumber());
    entry->SetStreamIndex(object->GetObjectStreamIndex());
    if (m_entries->InsertEntry(entry.Get(), -1, 0, nullptr) < 0)
        return E_OUTOFMEMORY;
    // The map does not know the new entry. The next RelocatePosition rebuilds it and leaves out
    // entries already moved in this pass.
    m_positionMapValid = false;
    if (const HRESULT hr = RaiseSize(GetDictionary()); FAILED(hr))
        return hr;
    if (out)
        *out = entry.Detach();
    return S_OK;
}

// Returns S_FALSE at the end of the chain, which is a success code: callers must compare with S_OK
// before they use the section.
HRESULT CPdfXRef::LoadPrevSection(IUnknown*, IPdfXRef** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    IPdfDictionary* dictionary = GetDictionary();
    if (!dictionary)
        return S_FALSE;
    bool usedDefault = true;
    const INT64 prev = dictionary->GetInteger("Prev", 0, &usedDefault, nullptr, 0);
    // A missing /Prev and a /Prev of 0 both end the chain, as no section can start where the file
    // header stands.
    if (usedDefault || prev == 0)
        return S_FALSE;
    if (prev < 0)
        return TRIMORA_E_UNKNOWN_FORMAT;
    IPdfDocument* document = GetDocument();
    if (!document)
        return E_UNEXPECTED;
    return document->ReadXRefSection(out, prev);
}

IPdfDictionary* CPdfXRef::GetDictionary()
{
    if (m_classic)
        return m_trailer ? m_trailer->GetDictionary() : nullptr;
    return Base::GetDictionary();
}

// Returns -1 when there is no number. A stream section has no trailer, so its number is searched
// in the text after the object on each call.
INT64 CPdfXRef::GetStartXRef()
{
    if (m_classic)
        return m_trailer ? m_trailer->StartXRefNumber() : -1;
    IMemoryData* trailing = GetTrailingData();
    if (!trailing)
        return -1;
    const char* p = static_cast<const char*>(trailing->GetConstData());
    return StartXRefIn(p, p + trailing->GetSize());
}

void CPdfXRef::SetStartXRef(INT64 value)
{
    if (m_classic) {
        if (m_trailer)
            m_trailer->SetIntegerValue(value, 10, nullptr);
        return;
    }
    // An equal value leaves the trailing text alone, with whatever spacing and line ends it had.
    if (GetStartXRef() == value)
        return;
    try {
        // The trailing text is replaced as a whole, not patched, so the new number may have more
        // or fewer digits than the old one.
        const std::string text = "startxref\r\n" + std::to_string(value) + "\r\n%%EOF\r\n";
        ComPtr<IMemoryData> data;
        NewMemoryData(data, text.data(), static_cast<UINT>(text.size()), static_cast<UINT>(text.size()));
        if (data)
            SetTrailingData(data.Get());
    } catch (...) {
    }
}
