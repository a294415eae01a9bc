// Reading a cross-reference section: its form told by the first word, then the forward check.
#include "engine/pdf/pdf_xref_section.h"

#include <cstring>

#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_xref_keywords.h"

using xref_section::kXRefWord;
using xref_section::StartsWith;

// Replaces a section's content with what a new text says. SetText clears the old state, picks the
// table or stream reader by the first word, then takes the snapshot that later tells whether
// entries changed. CheckForward comes last, because it needs the entries, the dictionary and the
// final length. While a stream section is being rewritten, SetText goes straight to the base class
// and the entries stay.
void CPdfXRef::ResetSection() noexcept
{
    if (m_entries)
        m_entries->Clear();
    m_trailer.Reset();
    m_reservedLength = -1;
    m_forward = false;
    m_exactReserve = false;
    m_classic = true;
    m_tableLength = 0;
    m_widths = {1, 2, 1};
    m_snapshot.clear();
    m_snapshotValid = false;
    // Both containers hold plain pointers to the entries just cleared; a new entry at a reused
    // address would pass for one already moved.
    m_relocated.clear();
    m_byPosition.clear();
    m_positionMapValid = false;
    m_prevRelocated = false;
    m_startXRefRelocated = false;
}

HRESULT CPdfXRef::SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference)
{
    if (m_inStreamWrite)
        return Base::SetText(offset, text, length, owner, byReference);
    if (!m_entries)
        return E_OUTOFMEMORY;
    ResetSection();
    // -1 means zero-terminated text; other negative lengths are refused below, after the section
    // was emptied.
    if (length == -1)
        length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (length < 0 || (!text && length > 0))
        return E_INVALIDARG;
    const char* end = text + length;
    const char* first = PdfSkipWhiteSpaceBytes(text, end);
    // Whatever does not begin with "xref", such as "12 0 obj" or an empty text, is tried as a
    // stream.
    m_classic = text && StartsWith(first, end, kXRefWord);
    const HRESULT hr = m_classic ? ReadTable(offset, text, length, owner, byReference)
                                 : ReadStream(offset, text, length, owner, byReference);
    // Taken even after a failure, since the entries read so far stay in the list.
    TakeSnapshot();
    if (FAILED(hr))
        return hr;
    CheckForward();
    return S_OK;
}

// Everything compared as unsigned: an entry, the startxref number, /Prev or /XRefStm at or
// after the section's end makes it a forward section with 32 bytes of room.
void CPdfXRef::CheckForward() noexcept
{
    const uint64_t end = static_cast<uint64_t>(GetOffset()) + GetDataLength();
    bool forward = false;
    const int32_t count = m_entries->GetCount();
    for (int32_t i = 0; i < count && !forward; ++i) {
        IPdfXRefEntry* e = m_entries->GetItem(i);
        // Free entries and those inside object streams have no object position to test. An unknown
        // -1 would become the largest unsigned number and look like a forward position.
        if (e && e->IsInUse() && e->GetStreamNumber() < 0 && e->GetPosition() != -1 &&
            static_cast<uint64_t>(e->GetPosition()) >= end)
            forward = true;
    }
    if (!forward && m_trailer) {
        const INT64 startxref = m_trailer->StartXRefNumber();
        forward = startxref >= 0 && static_cast<uint64_t>(startxref) >= end;
    }
    if (IPdfDictionary* dictionary = GetDictionary()) {
        for (const char* key : {"Prev", "XRefStm"}) {
            bool usedDefault = true;
            const INT64 value = dictionary->GetInteger(key, 0, &usedDefault, nullptr, 0);
            if (!forward && !usedDefault && static_cast<uint64_t>(value) >= end)
                forward = true;
        }
    }
    if (forward) {
        m_forward = true;
        // A section of 200 bytes reserves 232. The sum is made in 64 bits so that it cannot wrap
        // before the cap.
        const uint64_t reserved = uint64_t{GetDataLength()} + 32;
        m_reservedLength = reserved > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(reserved);
    }
}
