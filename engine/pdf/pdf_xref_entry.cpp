// The cross-reference entry and its comparison.
#include "engine/pdf/pdf_xref_entry.h"

#include <cstdio>
#include <limits>

#include "engine/pdf/pdf_tokenizer.h"

namespace {

// Holds the data of one object in a PDF cross-reference table, orders two such entries, and
// converts between an entry and its text line in a classic table. Comparison goes key by key as
// the flags ask, and the first difference decides. The setters for number, generation, position
// and in-use state go through ChangeKey, which has the indexing lists take the entry out under its
// old key and file it again under the new one. The line reader fills a fresh entry through these
// setters, and the formatter writes the line back from the getters.
template <class T>
int32_t Order(T a, T b) noexcept
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

HRESULT CPdfXRefEntry::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    if (iid == IID_IUnknown || iid == IID_IPdfXRefEntry) {
        *out = static_cast<IPdfXRefEntry*>(this);
    } else if (iid == IID_ICompareObject) {
        *out = static_cast<ICompareObject*>(this);
    } else {
        return E_NOTIMPL;  // the caller's pointer stays as it was
    }
    AddRef();
    return S_OK;
}

int32_t CPdfXRefEntry::Compare(IPdfXRefEntry* other, DWORD flags)
{
    if (!other)
        return 1;
    if (flags & PDF_XREF_COMPARE_INDEX) {
        if (const int32_t r = Order(m_index, other->GetIndex()))
            return r;
    }
    if (flags & PDF_XREF_COMPARE_NUMBER) {
        if (const int32_t r = Order(m_objectNumber, other->GetObjectNumber()))
            return r;
        if (const int32_t r = Order(m_generation, other->GetGeneration()))
            return r;
    }
    if (flags & PDF_XREF_COMPARE_LOCATION) {
        // A stream number of 0 or more marks an entry packed in an object stream; packed entries
        // sort after the others.
        const bool packed = m_streamNumber >= 0;
        const bool otherPacked = other->GetStreamNumber() >= 0;
        if (packed != otherPacked)
            return packed ? 1 : -1;
        if (packed) {
            if (const int32_t r = Order(m_streamIndex, other->GetStreamIndex()))
                return r;
        }
        // The cast makes an unset position of -1 the largest value, so it sorts behind every real
        // offset instead of before offset 0.
        if (const int32_t r = Order(static_cast<uint64_t>(m_position), static_cast<uint64_t>(other->GetPosition())))
            return r;
    }
    return 0;
}

int32_t CPdfXRefEntry::Compare(IUnknown* other, DWORD flags)
{
    ComPtr<IPdfXRefEntry> entry;
    if (!other || FAILED(other->QueryInterface(IID_IPdfXRefEntry, entry.PutVoid())) || !entry)
        return -1;
    return Compare(entry.Get(), flags);
}

// Every list that indexes this entry drops the slot under the old key and takes it again
// under the new one.
template <class T>
void CPdfXRefEntry::ChangeKey(T& field, T value) noexcept
{
    if (field == value)
        return;
    // This pass must come before the assignment: the lists find their records by the entry's
    // current fields. An entry held twice by one list has two memberships with different sequence
    // numbers.
    for (size_t i = 0; i < m_memberships.size(); ++i)
        m_memberships[i].list->OnKeyChanging(this, m_memberships[i].seq);
    field = value;
    for (size_t i = 0; i < m_memberships.size(); ++i)
        m_memberships[i].list->OnKeyChanged(this, m_memberships[i].seq);
}

void CPdfXRefEntry::SetObjectNumber(int32_t number) { ChangeKey(m_objectNumber, number); }
void CPdfXRefEntry::SetPosition(INT64 position) { ChangeKey(m_position, position); }
void CPdfXRefEntry::SetGeneration(int32_t generation) { ChangeKey(m_generation, generation); }
// The in-use state counts as a key because free entries are left out of the lists' by-number and
// by-position maps.
void CPdfXRefEntry::SetInUse(bool inUse) { ChangeKey(m_inUse, inUse); }

ComPtr<IPdfXRefEntry> NewPdfXRefEntry() noexcept { return ComPtr<IPdfXRefEntry>::Adopt(NewObject<CPdfXRefEntry>()); }

ComPtr<IPdfXRefEntry> NewPdfXRefEntry(INT64 offset, INT64 size, bool sectionEntry) noexcept
{
    return ComPtr<IPdfXRefEntry>::Adopt(NewObject<CPdfXRefEntry>(offset, size, sectionEntry));
}

namespace {

// Blanks inside one line: white space other than CR and LF.
bool IsLineBlank(unsigned char c) noexcept { return c == ' ' || c == '\t' || c == '\f' || c == '\0'; }

const char* SkipLineBlanks(const char* p, const char* end) noexcept
{
    while (p < end && IsLineBlank(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

}  // namespace

HRESULT PdfReadClassicXRefLine(const char* line, const char* end, ComPtr<IPdfXRefEntry>& out) noexcept
{
    out.Reset();
    if (!line || !end || end < line)
        return TRIMORA_E_UNKNOWN_FORMAT;
    const char* p = SkipLineBlanks(line, end);
    uint64_t offset = 0;
    if (!PdfReadDecimal(p, end, static_cast<uint64_t>(std::numeric_limits<INT64>::max()), offset))
        return TRIMORA_E_UNKNOWN_FORMAT;
    // At least one blank must part the two numbers, while none is needed before the letter.
    // "0000000017 00000 n" gives offset 17, generation 0 and in use; "17 0n" reads the same.
    if (p == end || !IsLineBlank(static_cast<unsigned char>(*p)))
        return TRIMORA_E_UNKNOWN_FORMAT;
    p = SkipLineBlanks(p, end);
    uint64_t generation = 0;
    if (!PdfReadDecimal(p, end, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()), generation))
        return TRIMORA_E_UNKNOWN_FORMAT;
    p = SkipLineBlanks(p, end);
    if (p == end || *p == '\r' || *p == '\n')
        return TRIMORA_E_UNKNOWN_FORMAT;
    const char letter = *p;

    ComPtr<IPdfXRefEntry> entry = NewPdfXRefEntry(static_cast<INT64>(offset), 0, false);
    if (!entry)
        return E_OUTOFMEMORY;
    entry->SetGeneration(static_cast<int32_t>(generation));
    // An in-use entry at offset 0 points at the header, never at an object.
    entry->SetInUse(letter == 'n' && offset != 0);
    out = std::move(entry);
    return S_OK;
}

std::string_view PdfFormatClassicXRefLine(IPdfXRefEntry* entry, char (&buffer)[48]) noexcept
{
    if (!entry)
        return {};
    const int n =
        std::snprintf(buffer, sizeof buffer, "%010lld %05d %c\r\n", static_cast<long long>(entry->GetPosition()),
                      entry->GetGeneration(), entry->IsInUse() ? 'n' : 'f');
    // snprintf returns the length it wanted, so a value of 48 or more would mean a cut line. The
    // returned view points into the caller's buffer and lives no longer than it.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return {};
    return {buffer, static_cast<size_t>(n)};
}
