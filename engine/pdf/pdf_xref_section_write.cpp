// Writing a cross-reference section: a classic table from its entries, the text padded to its reserve.
#include "engine/pdf/pdf_xref_section.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_xref_keywords.h"

using xref_section::kXRefWord;

// Turns a section back into bytes and makes them its own text. WriteText first lets
// PrepareStreamForWrite settle the dictionary and the reserve, then measures, fills a buffer
// through CopyText and attaches the section and its trailer to it. A changed table is produced by
// running WriteTable twice, once with a writer that only counts and once into the buffer, so
// nothing may change in between. An unchanged table is copied from its source bytes.
template <class Writer>
void CPdfXRef::WriteTable(Writer& w) noexcept
{
    const std::string_view eol = LineEnd();
    w.Put(kXRefWord);
    w.Put(eol);
    std::vector<PdfXRefNumberRun> runs;
    PdfXRefNumberRuns(m_entries.Get(), runs);
    char line[48];
    if (runs.empty()) {
        w.Put("0 0");
        w.Put(eol);
        return;
    }
    // Counts through the whole list and is not reset for each run. Numbers 0, 1, 2, 7, 8 give "0
    // 3" and "7 2", and the second run goes on at item 3.
    int32_t item = 0;
    for (const PdfXRefNumberRun& run : runs) {
        const int n = std::snprintf(line, sizeof line, "%d %d", run.first, run.count);
        if (n > 0)
            w.Put(line, static_cast<size_t>(n));
        w.Put(eol);
        for (int32_t k = 0; k < run.count; ++item) {
            IPdfXRefEntry* e = m_entries->GetItem(item);
            if (!e)
                continue;  // the runs skip null items too
            ++k;
            if (e->GetPosition() < 0) {
                // A position not known (yet): written as a free entry, never as a negative number.
                const int m = std::snprintf(line, sizeof line, "0000000000 %05d f\r\n", e->GetGeneration());
                if (m > 0)
                    w.Put(line, static_cast<size_t>(m));
                continue;
            }
            w.Put(PdfFormatClassicXRefLine(e, line));
        }
    }
}

// The length without padding. It has to choose between source bytes and new lines just as
// CopyContent does, or the buffer would not match the text.
UINT CPdfXRef::ContentLength() noexcept
{
    if (!m_classic)
        return Base::GetTextLength();
    size_t length = 0;
    if (TableFromSource()) {
        length = m_tableLength;
    } else {
        PdfBoundedWriter counter(nullptr, 0);
        WriteTable(counter);
        length = counter.Count();
    }
    if (m_trailer)
        length += m_trailer->GetTextLength();
    // A length beyond 32 bits is held at the largest UINT instead of wrapping to a small one.
    return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UINT>(length);
}

HRESULT CPdfXRef::CopyContent(char* buffer, UINT size, UINT* copied) noexcept
{
    *copied = 0;
    if (!m_classic)
        return Base::CopyText(buffer, size, copied);
    PdfBoundedWriter w(buffer, size);
    if (TableFromSource())
        w.Put(GetConstText(), m_tableLength);
    else
        WriteTable(w);
    if (m_trailer) {
        UINT n = 0;
        if (const HRESULT hr = m_trailer->CopyText(w.Cursor(), w.Room(), &n); FAILED(hr))
            return hr;
        // The trailer wrote straight to the cursor, so the writer must be told how many bytes it
        // added.
        w.Advance(n);
    }
    *copied = static_cast<UINT>(w.Count());
    return S_OK;
}

UINT CPdfXRef::GetLength() { return ContentLength(); }

// With a reserve this is the padded length, which stays the same while the content changes within
// it; GetLength gives the bare content.
UINT CPdfXRef::GetTextLength() { return m_reservedLength >= 0 ? static_cast<UINT>(m_reservedLength) : ContentLength(); }

HRESULT CPdfXRef::CopyText(char* buffer, UINT size, UINT* copied)
{
    if (m_inStreamWrite)
        return Base::CopyText(buffer, size, copied);
    if (copied)
        *copied = 0;
    const UINT content = ContentLength();
    // Without a buffer the call only reports the size needed, padding included.
    if (!buffer) {
        if (copied)
            *copied = GetTextLength();
        return S_OK;
    }
    if (content > size)
        return E_FAIL;
    UINT n = 0;
    if (const HRESULT hr = CopyContent(buffer, size, &n); FAILED(hr))
        return hr;
    if (m_reservedLength >= 0) {
        const UINT reserved = static_cast<UINT>(m_reservedLength);
        // Content longer than its reserve fails instead of being cut.
        if (n > reserved || reserved > size)
            return E_FAIL;
        const std::string_view eol = LineEnd();
        // One byte cannot hold a two-byte line end, so a single line feed is written and not half
        // of the pair.
        if (reserved - n == 1 && eol.size() == 2) {
            buffer[n++] = '\n';
        } else if (n < reserved) {
            // Spaces fill the gap up to a closing line end: with 200 bytes of content, a reserve
            // of 232 and a two-byte line end, 30 spaces run up to byte 230.
            const UINT fillEnd = reserved - n >= eol.size() ? reserved - static_cast<UINT>(eol.size()) : n;
            std::memset(buffer + n, ' ', fillEnd - n);
            n = fillEnd;
            const size_t take = std::min<size_t>(eol.size(), reserved - n);
            std::memcpy(buffer + n, eol.data(), take);
            n += static_cast<UINT>(take);
        }
    }
    if (copied)
        *copied = n;
    return S_OK;
}

HRESULT CPdfXRef::WriteText(IMemoryData** out, DWORD flags)
{
    if (m_inStreamWrite || (flags & PDF_WRITE_AS_IS))
        return Base::WriteText(out, flags);
    if (out)
        *out = nullptr;
    ComPtr<IMemoryData> encoded;
    // Must come before any measuring, since it may change the dictionary, the encoded records and
    // the reserve.
    HRESULT hr = PrepareStreamForWrite(flags, encoded.Put());
    if (FAILED(hr))
        return hr;
    const UINT tableLength = m_classic ? (TableFromSource() ? m_tableLength : [this] {
        PdfBoundedWriter counter(nullptr, 0);
        WriteTable(counter);
        return static_cast<UINT>(counter.Count());
    }())
                                       : 0;
    // Measured without the padding, which belongs to the section's text but not to the trailer's.
    const UINT trailerLength = m_trailer ? m_trailer->GetTextLength() : 0;
    const UINT size = GetTextLength();
    ComPtr<IMemoryData> buffer;
    NewMemoryData(buffer, nullptr, 0, size);
    if (!buffer)
        return E_OUTOFMEMORY;
    UINT copied = 0;
    hr = CopyText(static_cast<char*>(buffer->GetData()), size, &copied);
    if (FAILED(hr))
        return hr;
    // The whole buffer becomes the section's text, so it may not end in bytes nobody wrote.
    if (copied != size)
        return E_FAIL;

    // Read before the new text is attached and put back afterwards, unless the caller asked for
    // the flag to be cleared.
    const bool keepModified = Base::IsModified() && !(flags & PDF_WRITE_CLEAR_MODIFIED);
    const char* text = static_cast<const char*>(buffer->GetConstData());
    const INT64 offset = GetOffset();
    if (m_classic) {
        hr = SetTextRange(offset, text, static_cast<int32_t>(size), buffer.Get(), true);
        // The trailer is read again from its place in the new buffer: a section at 1000 with a
        // table of 160 bytes has it at 1160. The entries are not read again and stay the same
        // objects.
        if (SUCCEEDED(hr) && m_trailer)
            hr = m_trailer->SetText(offset + tableLength, text + tableLength, static_cast<int32_t>(trailerLength),
                                    buffer.Get(), true);
        m_tableLength = tableLength;
    } else {
        // While this is set, SetText, CopyText, WriteText and PrepareStreamForWrite go to the base
        // class, so taking the new text does not clear the entries.
        m_inStreamWrite = true;
        hr = Base::SetText(offset, text, static_cast<int32_t>(size), buffer.Get(), true);
        m_inStreamWrite = false;
    }
    if (FAILED(hr))
        return hr;
    Base::SetModified(keepModified);
    // The new text now holds the entries as they are, so the next write compares against this
    // state.
    TakeSnapshot();
    m_positionMapValid = false;
    if (out)
        *out = buffer.Detach();
    return S_OK;
}

HRESULT CPdfXRef::RaiseSize(IPdfDictionary* dictionary) noexcept
{
    if (!dictionary)
        return S_OK;
    INT64 highest = -1;
    const int32_t count = m_entries->GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (IPdfXRefEntry* e = m_entries->GetItem(i); e && e->GetObjectNumber() > highest)
            highest = e->GetObjectNumber();
    bool usedDefault = true;
    const INT64 size = dictionary->GetInteger("Size", 0, &usedDefault, nullptr, 0);
    // /Size is only raised: with 12 as the highest number, 10 becomes 13 and 20 stays. An empty
    // list changes nothing.
    if (highest < 0 || (!usedDefault && size > highest))
        return S_OK;
    const HRESULT hr = dictionary->SetInteger("Size", highest + 1, PDF_SEPARATOR_VALUE);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CPdfXRef::PrepareTable() noexcept
{
    IPdfDictionary* dictionary = GetDictionary();
    if (!dictionary)
        return S_OK;
    if (const HRESULT hr = RaiseSize(dictionary); FAILED(hr))
        return hr;
    // Compared with S_OK because S_FALSE would pass a test for success.
    if (dictionary->HasKey("Length") == S_OK)
        if (const HRESULT hr = dictionary->RemoveKey("Length", nullptr, 0, false); FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CPdfXRef::PrepareStreamForWrite(DWORD flags, IMemoryData** encoded)
{
    if (m_inStreamWrite)
        return Base::PrepareStreamForWrite(flags, encoded);
    if (encoded)
        *encoded = nullptr;
    const HRESULT hr = m_classic ? PrepareTable() : PrepareStream(encoded);
    if (FAILED(hr))
        return hr;
    if (m_reservedLength >= 0 && m_exactReserve) {
        // Measured after the preparation above, which may have changed the length. In this mode
        // 240 bytes in a reserve of 232 make it exactly 240.
        const uint64_t length = ContentLength();
        if (length > static_cast<uint64_t>(m_reservedLength))
            m_reservedLength = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(length);
    } else if (m_reservedLength >= 0) {
        const uint64_t length = ContentLength();
        // Grows once the content passes about four fifths of the reserve, so later changes still
        // find room. With 232 reserved, 185 bytes give 231 and nothing happens; 190 give 237, and
        // the reserve becomes 253 + 20 = 273.
        if (5 * length / 4 > static_cast<uint64_t>(m_reservedLength)) {
            const uint64_t grown = 4 * length / 3 + 20;
            m_reservedLength = grown > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(grown);
        }
    }
    return S_OK;
}

UINT CPdfXRef::GetStreamLength() { return m_classic ? 0 : Base::GetStreamLength(); }

// A classic table has no stream, which counts as an empty read and not as an error.
HRESULT CPdfXRef::ReadStreamBytes(void* buffer, UINT size, UINT* read)
{
    if (!m_classic)
        return Base::ReadStreamBytes(buffer, size, read);
    if (read)
        *read = 0;
    return S_OK;
}
