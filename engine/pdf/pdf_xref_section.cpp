// The cross-reference section: reading, writing and relocation.
#include "engine/pdf/pdf_xref_section.h"

#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_util.h"
#include "platform/debug_output.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_value.h"

namespace {

constexpr std::string_view kXRefWord = "xref";
constexpr std::string_view kStartXRefWord = "startxref";
constexpr std::string_view kEofWord = "%%EOF";
constexpr int kMaxFieldWidth = 8;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Just after the next line end at or after p, or end.
const char* PastLineEnd(const char* p, const char* end) noexcept
{
    while (p < end && !IsPdfLineEndByte(static_cast<unsigned char>(*p)))
        ++p;
    return p + PdfLineEndLengthAt(p, end);
}

// Bytes needed to write value big-endian (0 for 0).
int BytesFor(uint64_t value) noexcept
{
    int n = 0;
    while (value) {
        ++n;
        value >>= 8;
    }
    return n;
}

bool StartsWith(const char* p, const char* end, std::string_view word) noexcept
{
    return static_cast<size_t>(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0;
}

const char* Find(const char* p, const char* end, std::string_view what) noexcept
{
    if (p >= end)
        return nullptr;
    const std::string_view haystack(p, static_cast<size_t>(end - p));
    const size_t at = haystack.find(what);
    return at == std::string_view::npos ? nullptr : p + at;
}

// The number after "startxref" and its line end in [p, end); -1 when there is none.
INT64 StartXRefIn(const char* p, const char* end) noexcept
{
    const char* keyword = Find(p, end, kStartXRefWord);
    if (!keyword)
        return -1;
    const char* q = PdfSkipWhiteSpaceBytes(keyword + kStartXRefWord.size(), end);
    uint64_t value = 0;
    if (!PdfReadDecimal(q, end, static_cast<uint64_t>(std::numeric_limits<INT64>::max()), value))
        return -1;
    return static_cast<INT64>(value);
}

// Item integers of an array value of the dictionary, read in one walk; usedDefault entries
// are marked by the flags.
bool ArrayIntegers(IPdfDictionary* dictionary, const char* key, std::vector<INT64>& values,
                   std::vector<bool>& present, bool& found) noexcept
{
    values.clear();
    present.clear();
    found = false;
    ComPtr<IPdfPartBase> part;
    if (dictionary->GetValue(key, part.Put(), nullptr, 0, false) != S_OK || !part)
        return true;
    if (part->GetPartType() != PDF_PART_ARRAY)
        return false;
    found = true;
    ComPtr<IPdfPartCollection> items;
    if (FAILED(static_cast<IPdfArray*>(part.Get())->GetItems(items.Put(), 1)) || !items)
        return true;
    try {
        const int32_t count = items->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            ComPtr<IPdfValue> value;
            IPdfPartBase* item = items->GetItem(i);
            bool usedDefault = true;
            INT64 v = 0;
            if (item && SUCCEEDED(item->QueryInterface(IID_IPdfValue, value.PutVoid())) && value)
                v = value->GetInteger64(0, &usedDefault);
            values.push_back(v);
            present.push_back(!usedDefault);
        }
    } catch (...) {
        return false;
    }
    return true;
}

std::string NumberArrayText(std::initializer_list<INT64> numbers)
{
    std::string text = "[";
    for (INT64 n : numbers) {
        if (text.size() > 1)
            text += ' ';
        text += std::to_string(n);
    }
    return text + "]";
}

}  // namespace

CPdfXRef::CPdfXRef(IPdfDocument* document) noexcept : Base(document), m_entries(NewPdfXRefEntryCollection()) {}

HRESULT NewPdfXRef(IPdfDocument* document, ComPtr<CPdfXRef>& out) noexcept
{
    out = ComPtr<CPdfXRef>::Adopt(NewObject<CPdfXRef>(document));
    if (out && !out->GetEntries())
        out.Reset();
    return out ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------------------------------
// Reading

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
    if (length == -1)
        length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (length < 0 || (!text && length > 0))
        return E_INVALIDARG;
    const char* end = text + length;
    const char* first = PdfSkipWhiteSpaceBytes(text, end);
    m_classic = text && StartsWith(first, end, kXRefWord);
    const HRESULT hr = m_classic ? ReadTable(offset, text, length, owner, byReference)
                                 : ReadStream(offset, text, length, owner, byReference);
    TakeSnapshot();
    if (FAILED(hr))
        return hr;
    CheckForward();
    return S_OK;
}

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
    const HRESULT hr = trailer->SetText(offset + static_cast<INT64>(at), p, static_cast<int32_t>(end - p),
                                        GetOwner(), true);
    if (FAILED(hr))
        return hr;
    m_trailer = std::move(trailer);
    m_tableLength = static_cast<UINT>(at);
    return S_OK;
}

HRESULT CPdfXRef::ReadStream(INT64 offset, const char* text, int32_t length, IMemoryData* owner,
                             bool byReference) noexcept
{
    if (const HRESULT hr = Base::SetText(offset, text, length, owner, byReference); FAILED(hr))
        return hr;
    if (const HRESULT hr = TrimStreamTrailing(); FAILED(hr))
        return hr;
    const char* keyword = GetKeyword();
    if (!Base::GetDictionary() || !keyword || std::string_view(keyword) != "stream")
        return TRIMORA_E_UNKNOWN_FORMAT;
    return ReadRecords();
}

// The text after "endobj" keeps only "startxref", its number and "%%EOF" with one line end
// (or, without "startxref", only white space and comments): the rest is not the section's.
HRESULT CPdfXRef::TrimStreamTrailing() noexcept
{
    IMemoryData* trailing = GetTrailingData();
    const char* text = GetConstText();
    const char* end = TextEnd();
    if (!trailing || !text || trailing->GetSize() > GetDataLength())
        return S_OK;
    const char* start = end - trailing->GetSize();
    const char* p = PdfSkipWhiteSpaceAndCommentBytes(start, end);
    const char* keep = p;
    if (StartsWith(p, end, kStartXRefWord)) {
        if (const char* eof = Find(p + kStartXRefWord.size(), end, kEofWord)) {
            keep = eof + kEofWord.size();
            keep += PdfLineEndLengthAt(keep, end);
        } else {
            keep = PastLineEnd(PastLineEnd(p, end), end);
        }
    }
    if (keep == end)
        return S_OK;
    // Cut again over the shorter text, so that the pieces describe exactly the section.
    ComPtr<IMemoryData> owner(GetOwner());
    return Base::SetText(GetOffset(), text, static_cast<int32_t>(keep - text), owner.Get(), true);
}

HRESULT CPdfXRef::ReadRecords() noexcept
{
    IPdfDictionary* dictionary = Base::GetDictionary();
    std::vector<INT64> values;
    std::vector<bool> present;
    bool found = false;

    // /W: a missing array or element gives 1, 2, 1; a width of 0 leaves the field out.
    if (!ArrayIntegers(dictionary, "W", values, present, found))
        return TRIMORA_E_UNKNOWN_FORMAT;
    const PdfXRefWidths defaults{1, 2, 1};
    int recordWidth = 0;
    for (size_t i = 0; i < 3; ++i) {
        const INT64 w = i < values.size() && present[i] ? values[i] : defaults[i];
        if (w < 0 || w > kMaxFieldWidth)
            return TRIMORA_E_UNKNOWN_FORMAT;
        m_widths[i] = static_cast<int>(w);
        recordWidth += m_widths[i];
    }
    if (recordWidth == 0)
        return TRIMORA_E_UNKNOWN_FORMAT;

    // Ranges: /Index pairs up to the first pair without a first number, else 0 and /Size.
    std::vector<PdfXRefNumberRun> ranges;
    constexpr INT64 kMaxNumber = std::numeric_limits<int32_t>::max();
    try {
        if (!ArrayIntegers(dictionary, "Index", values, present, found))
            return TRIMORA_E_UNKNOWN_FORMAT;
        if (found) {
            for (size_t k = 0; k < values.size(); k += 2) {
                if (!present[k])
                    break;
                const INT64 first = values[k];
                const INT64 count = k + 1 < values.size() && present[k + 1] ? values[k + 1] : 0;
                if (first == -1)
                    break;
                if (count <= 0)
                    continue;
                if (first < 0 || first > kMaxNumber || count - 1 > kMaxNumber - first)
                    return TRIMORA_E_UNKNOWN_FORMAT;
                ranges.push_back({static_cast<int32_t>(first), static_cast<int32_t>(count)});
            }
        } else {
            bool usedDefault = true;
            const INT64 size = dictionary->GetInteger("Size", 1, &usedDefault, nullptr, 0);
            if (size > kMaxNumber + 1)
                return TRIMORA_E_UNKNOWN_FORMAT;
            if (size > 0)
                ranges.push_back({0, static_cast<int32_t>(size)});
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }

    // The records; data that cannot be decoded fails the section.
    ComPtr<IMemoryData> stored = NewMemoryDataByRef(const_cast<char*>(GetStreamPointer() ? GetStreamPointer() : ""),
                                                    Base::GetStreamLength());
    if (!stored)
        return E_OUTOFMEMORY;
    PdfDocumentResolver resolver(GetDocument(), GetObjectNumber());
    DecodeReport report;
    ComPtr<IMemoryData> decoded;
    const HRESULT decodeResult = PdfDecodeStream(stored.Get(), std::string_view(dictionary->GetConstText(), dictionary->GetDataLength()),
                                                 report, decoded, &resolver);
    if (decodeResult == E_OUTOFMEMORY)
        return decodeResult;
    if (FAILED(decodeResult) || !decoded || !report.complete) {
        plat::DebugOutput(std::string_view("XRef stream read error.\n"));
        return TRIMORA_E_UNKNOWN_FORMAT;
    }
    const auto* data = static_cast<const unsigned char*>(decoded->GetConstData());
    const size_t dataSize = decoded->GetSize();
    size_t at = 0;
    const auto field = [&](int width, uint64_t absent) {
        if (width == 0)
            return absent;
        uint64_t v = 0;
        for (int b = 0; b < width; ++b)
            v = (v << 8) | data[at++];
        return v;
    };
    for (const PdfXRefNumberRun& range : ranges) {
        for (int32_t j = 0; j < range.count; ++j) {
            if (dataSize - at < static_cast<size_t>(recordWidth)) {
                plat::DebugOutput(std::string_view("XRef stream read error.\n"));
                return TRIMORA_E_UNKNOWN_FORMAT;
            }
            const uint64_t type = field(m_widths[0], 1);
            const uint64_t f2 = field(m_widths[1], 0);
            uint64_t f3 = field(m_widths[2], 0);
            // A free record's generation beyond the largest a PDF allows marks the number as never
            // to be used again, which 65535 says as well.
            if (type == 0 && f3 > 65535)
                f3 = 65535;
            ComPtr<IPdfXRefEntry> entry = NewPdfXRefEntry();
            if (!entry)
                return E_OUTOFMEMORY;
            if (type > 2 || f2 > static_cast<uint64_t>(std::numeric_limits<INT64>::max()) ||
                f3 > static_cast<uint64_t>(kMaxNumber) || (type == 2 && f2 > static_cast<uint64_t>(kMaxNumber))) {
                plat::DebugOutput(std::string_view("XRefStream Unknown entry.\n"));
                return TRIMORA_E_UNKNOWN_FORMAT;
            }
            if (type == 2) {
                entry->SetStreamNumber(static_cast<int32_t>(f2));
                entry->SetStreamIndex(static_cast<int32_t>(f3));
            } else {
                // Free entries keep their next-free number in the position, as classic lines do.
                entry->SetOffset(static_cast<INT64>(f2));
                entry->SetPosition(static_cast<INT64>(f2));
                entry->SetGeneration(static_cast<int32_t>(f3));
                // An in-use entry at offset 0 points at the header, never at an object.
                entry->SetInUse(type == 1 && f2 != 0);
            }
            entry->SetIndex(j);
            entry->SetObjectNumber(range.first + j);
            if (m_entries->InsertEntry(entry.Get(), -1, 0, nullptr) < 0)
                return E_OUTOFMEMORY;
        }
    }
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
        const uint64_t reserved = uint64_t{GetDataLength()} + 32;
        m_reservedLength = reserved > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(reserved);
    }
}

// ---------------------------------------------------------------------------------------
// Change tracking

bool CPdfXRef::TakeSnapshot() noexcept
{
    m_snapshotValid = false;
    try {
        m_snapshot.clear();
        const int32_t count = m_entries->GetCount();
        m_snapshot.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            IPdfXRefEntry* e = m_entries->GetItem(i);
            if (!e)
                return false;
            m_snapshot.push_back({e, e->GetPosition(), e->GetObjectNumber(), e->GetGeneration(), e->GetStreamNumber(),
                                  e->GetStreamIndex(), e->IsInUse()});
        }
    } catch (...) {
        return false;
    }
    m_snapshotValid = true;
    return true;
}

bool CPdfXRef::EntriesUnchanged() noexcept
{
    if (!m_snapshotValid || static_cast<size_t>(m_entries->GetCount()) != m_snapshot.size())
        return false;
    for (size_t i = 0; i < m_snapshot.size(); ++i) {
        const EntryState& s = m_snapshot[i];
        IPdfXRefEntry* e = m_entries->GetItem(static_cast<int32_t>(i));
        if (e != s.entry || e->GetPosition() != s.position || e->GetObjectNumber() != s.number ||
            e->GetGeneration() != s.generation || e->GetStreamNumber() != s.streamNumber ||
            e->GetStreamIndex() != s.streamIndex || e->IsInUse() != s.inUse)
            return false;
    }
    return true;
}

bool CPdfXRef::TableFromSource() noexcept { return GetConstText() && !Base::IsModified() && EntriesUnchanged(); }

bool CPdfXRef::IsModified()
{
    return Base::IsModified() || (m_trailer && m_trailer->IsModified()) || !EntriesUnchanged();
}

void CPdfXRef::SetModified(bool modified)
{
    Base::SetModified(modified);
    if (!modified && m_trailer)
        m_trailer->SetModified(false);
}

// ---------------------------------------------------------------------------------------
// Writing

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
        w.Advance(n);
    }
    *copied = static_cast<UINT>(w.Count());
    return S_OK;
}

UINT CPdfXRef::GetLength() { return ContentLength(); }

UINT CPdfXRef::GetTextLength() { return m_reservedLength >= 0 ? static_cast<UINT>(m_reservedLength) : ContentLength(); }

HRESULT CPdfXRef::CopyText(char* buffer, UINT size, UINT* copied)
{
    if (m_inStreamWrite)
        return Base::CopyText(buffer, size, copied);
    if (copied)
        *copied = 0;
    const UINT content = ContentLength();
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
        if (n > reserved || reserved > size)
            return E_FAIL;
        const std::string_view eol = LineEnd();
        if (reserved - n == 1 && eol.size() == 2) {
            buffer[n++] = '\n';
        } else if (n < reserved) {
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
    HRESULT hr = PrepareStreamForWrite(flags, encoded.Put());
    if (FAILED(hr))
        return hr;
    const UINT tableLength = m_classic ? (TableFromSource() ? m_tableLength : [this] {
        PdfBoundedWriter counter(nullptr, 0);
        WriteTable(counter);
        return static_cast<UINT>(counter.Count());
    }())
                                       : 0;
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
    if (copied != size)
        return E_FAIL;

    const bool keepModified = Base::IsModified() && !(flags & PDF_WRITE_CLEAR_MODIFIED);
    const char* text = static_cast<const char*>(buffer->GetConstData());
    const INT64 offset = GetOffset();
    if (m_classic) {
        hr = SetTextRange(offset, text, static_cast<int32_t>(size), buffer.Get(), true);
        if (SUCCEEDED(hr) && m_trailer)
            hr = m_trailer->SetText(offset + tableLength, text + tableLength, static_cast<int32_t>(trailerLength),
                                    buffer.Get(), true);
        m_tableLength = tableLength;
    } else {
        m_inStreamWrite = true;
        hr = Base::SetText(offset, text, static_cast<int32_t>(size), buffer.Get(), true);
        m_inStreamWrite = false;
    }
    if (FAILED(hr))
        return hr;
    Base::SetModified(keepModified);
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
    if (dictionary->HasKey("Length") == S_OK)
        if (const HRESULT hr = dictionary->RemoveKey("Length", nullptr, 0, false); FAILED(hr))
            return hr;
    return S_OK;
}

// Widths that hold every value of the list, never narrower than the source's.
bool CPdfXRef::WidthsFor(PdfXRefWidths& widths) noexcept
{
    int needed[3] = {0, 0, 0};
    const int32_t count = m_entries->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* e = m_entries->GetItem(i);
        if (!e)
            continue;
        uint64_t f2 = 0;
        uint64_t f3 = 0;
        if (!e->IsInUse()) {
            needed[0] = std::max(needed[0], 1);
            f2 = e->GetPosition() > 0 ? static_cast<uint64_t>(e->GetPosition()) : 0;
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        } else if (e->GetStreamNumber() >= 0) {
            needed[0] = std::max(needed[0], 1);
            f2 = static_cast<uint64_t>(e->GetStreamNumber());
            f3 = static_cast<uint64_t>(std::max(e->GetStreamIndex(), 0));
        } else {
            if (e->GetPosition() < 0)
                return false;  // an object without a place cannot be listed
            f2 = static_cast<uint64_t>(e->GetPosition());
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        }
        needed[1] = std::max(needed[1], BytesFor(f2));
        needed[2] = std::max(needed[2], BytesFor(f3));
    }
    for (size_t i = 0; i < 3; ++i)
        widths[i] = std::max(m_widths[i], needed[i]);
    return true;
}

HRESULT CPdfXRef::EncodeEntries(void* buffer, UINT size, UINT* written) noexcept
{
    if (written)
        *written = 0;
    const size_t recordWidth = static_cast<size_t>(m_widths[0] + m_widths[1] + m_widths[2]);
    const int32_t count = m_entries->GetCount();
    if (uint64_t{static_cast<uint32_t>(count)} * recordWidth > size || (!buffer && count > 0))
        return E_FAIL;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t at = 0;
    const auto put = [&](int width, uint64_t value) {
        if (width < 8 && (value >> (8 * width)) != 0)
            return false;  // never truncated
        for (int b = width - 1; b >= 0; --b)
            out[at++] = static_cast<unsigned char>(value >> (8 * b));
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* e = m_entries->GetItem(i);
        if (!e)
            return E_FAIL;
        uint64_t type = 1;
        uint64_t f2 = 0;
        uint64_t f3 = 0;
        if (!e->IsInUse()) {
            type = 0;
            f2 = e->GetPosition() > 0 ? static_cast<uint64_t>(e->GetPosition()) : 0;
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        } else if (e->GetStreamNumber() >= 0) {
            type = 2;
            f2 = static_cast<uint64_t>(e->GetStreamNumber());
            f3 = static_cast<uint64_t>(std::max(e->GetStreamIndex(), 0));
        } else {
            if (e->GetPosition() < 0)
                return E_FAIL;
            f2 = static_cast<uint64_t>(e->GetPosition());
            f3 = static_cast<uint64_t>(std::max(e->GetGeneration(), 0));
        }
        // A type field of width 0 means type 1 for every record.
        if (m_widths[0] == 0 && type != 1)
            return E_FAIL;
        if ((m_widths[0] > 0 && !put(m_widths[0], type)) || !put(m_widths[1], f2) || !put(m_widths[2], f3))
            return E_FAIL;
    }
    if (written)
        *written = static_cast<UINT>(at);
    return S_OK;
}

HRESULT CPdfXRef::PrepareStream(IMemoryData** encoded) noexcept
{
    if (EntriesUnchanged())
        return S_OK;  // the records as read still hold
    IPdfDictionary* dictionary = GetDictionary();
    if (!dictionary)
        return E_FAIL;
    m_entries->RemoveDuplicates(false, 0);  // sorted by number; the newest of a number kept
    PdfXRefWidths widths{};
    if (!WidthsFor(widths))
        return E_FAIL;
    m_widths = widths;
    const uint64_t recordWidth = static_cast<uint64_t>(widths[0] + widths[1] + widths[2]);
    const uint64_t total = recordWidth * static_cast<uint64_t>(m_entries->GetCount());
    if (total > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    ComPtr<IMemoryData> records;
    NewMemoryData(records, nullptr, 0, static_cast<UINT>(total));
    if (!records)
        return E_OUTOFMEMORY;
    UINT written = 0;
    if (const HRESULT hr = EncodeEntries(records->GetData(), records->GetSize(), &written); FAILED(hr))
        return hr;

    std::vector<PdfXRefNumberRun> runs;
    if (!PdfXRefNumberRuns(m_entries.Get(), runs))
        return E_OUTOFMEMORY;
    try {
        const std::string w = NumberArrayText({widths[0], widths[1], widths[2]});
        if (const HRESULT hr = dictionary->SetValueText("W", w.data(), static_cast<int32_t>(w.size()), nullptr); FAILED(hr))
            return hr;
        if (runs.empty()) {
            if (const HRESULT hr = dictionary->RemoveKey("Index", nullptr, 0, false); FAILED(hr))
                return hr;
        } else {
            std::string index = "[";
            for (const PdfXRefNumberRun& run : runs) {
                if (index.size() > 1)
                    index += ' ';
                index += std::to_string(run.first) + " " + std::to_string(run.count);
            }
            index += "]";
            if (const HRESULT hr = dictionary->SetValueText("Index", index.data(), static_cast<int32_t>(index.size()), nullptr);
                FAILED(hr))
                return hr;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (const HRESULT hr = RaiseSize(dictionary); FAILED(hr))
        return hr;

    // Encoded by /Filter (without a predictor) with /Length set, through the template.
    m_inStreamWrite = true;
    const HRESULT hr = Base::SetStreamData(records->GetConstData(), static_cast<int32_t>(written), nullptr);
    m_inStreamWrite = false;
    if (FAILED(hr))
        return hr;
    TakeSnapshot();
    if (encoded) {
        ComPtr<IMemoryData> stored;
        NewMemoryData(stored, GetStreamPointer(), Base::GetStreamLength(), Base::GetStreamLength());
        if (!stored)
            return E_OUTOFMEMORY;
        *encoded = stored.Detach();
    }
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
        const uint64_t length = ContentLength();
        if (length > static_cast<uint64_t>(m_reservedLength))
            m_reservedLength = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(length);
    } else if (m_reservedLength >= 0) {
        const uint64_t length = ContentLength();
        if (5 * length / 4 > static_cast<uint64_t>(m_reservedLength)) {
            const uint64_t grown = 4 * length / 3 + 20;
            m_reservedLength = grown > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(grown);
        }
    }
    return S_OK;
}

UINT CPdfXRef::GetStreamLength() { return m_classic ? 0 : Base::GetStreamLength(); }

HRESULT CPdfXRef::ReadStreamBytes(void* buffer, UINT size, UINT* read)
{
    if (!m_classic)
        return Base::ReadStreamBytes(buffer, size, read);
    if (read)
        *read = 0;
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Empty sections, new entries, the chain

HRESULT CPdfXRef::InitEmpty()
{
    return GuardedCall(E_OUTOFMEMORY, [&] {
        const std::string_view eol = LineEnd();
        // No /Root: the document names its catalog when it adds the section.
        std::string text;
        text.append("xref\r\n0 0\r\ntrailer").append(eol).append(PdfNewTrailerDictionary());
        text.append("\r\nstartxref\r\n0").append(eol).append("%%EOF").append(eol);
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
    if (!m_classic)
        return E_FAIL;
    ComPtr<IPdfXRefEntry> entry = NewPdfXRefEntry();
    if (!entry)
        return E_OUTOFMEMORY;
    entry->SetObjectNumber(object->GetObjectNumber());
    entry->SetGeneration(object->GetGeneration());
    entry->SetIndex(object->GetIndex());
    entry->SetStreamNumber(object->GetObjectStreamNumber());
    entry->SetStreamIndex(object->GetObjectStreamIndex());
    if (m_entries->InsertEntry(entry.Get(), -1, 0, nullptr) < 0)
        return E_OUTOFMEMORY;
    m_positionMapValid = false;
    if (const HRESULT hr = RaiseSize(GetDictionary()); FAILED(hr))
        return hr;
    if (out)
        *out = entry.Detach();
    return S_OK;
}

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
    if (GetStartXRef() == value)
        return;
    try {
        const std::string text = "startxref\r\n" + std::to_string(value) + "\r\n%%EOF\r\n";
        ComPtr<IMemoryData> data;
        NewMemoryData(data, text.data(), static_cast<UINT>(text.size()), static_cast<UINT>(text.size()));
        if (data)
            SetTrailingData(data.Get());
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------
// Relocation

bool CPdfXRef::BuildPositionMap() noexcept
{
    try {
        m_byPosition.clear();
        const int32_t count = m_entries->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            IPdfXRefEntry* e = m_entries->GetItem(i);
            if (e && e->IsInUse() && e->GetStreamNumber() < 0 && !m_relocated.count(e))
                m_byPosition[e->GetPosition()].push_back(e);
        }
    } catch (...) {
        m_byPosition.clear();
        return false;
    }
    m_positionMapValid = true;
    return true;
}

bool CPdfXRef::IsRelocated(IPdfXRefEntry* entry) const noexcept { return m_relocated.count(entry) != 0; }

HRESULT CPdfXRef::RelocateValue(const char* key, INT64 oldPosition, INT64 newPosition, bool& done) noexcept
{
    return PdfRelocateDictionaryPosition(GetDictionary(), key, oldPosition, newPosition, done);
}

HRESULT CPdfXRef::RelocatePosition(INT64 oldPosition, INT64 newPosition)
{
    if (!m_positionMapValid && !BuildPositionMap())
        return E_OUTOFMEMORY;
    if (const auto found = m_byPosition.find(oldPosition); found != m_byPosition.end()) {
        try {
            for (IPdfXRefEntry* e : found->second) {
                if (!e->IsInUse() || e->GetStreamNumber() >= 0 || e->GetPosition() != oldPosition)
                    continue;
                m_relocated.insert(e);
                e->SetPosition(newPosition);
            }
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        m_byPosition.erase(found);
    }
    if (m_classic)
        return m_trailer ? m_trailer->RelocatePosition(oldPosition, newPosition) : S_OK;
    if (!m_startXRefRelocated) {
        const INT64 startxref = GetStartXRef();
        if (startxref > 0 && startxref == oldPosition) {
            m_startXRefRelocated = true;
            SetStartXRef(newPosition);
        }
    }
    return RelocateValue("Prev", oldPosition, newPosition, m_prevRelocated);
}

void CPdfXRef::ReserveLength(UINT length) noexcept
{
    const UINT capped = std::min<UINT>(length, 0x7FFFFFFF);
    if (m_reservedLength < 0 || static_cast<UINT>(m_reservedLength) < capped)
        m_reservedLength = static_cast<int32_t>(capped);
    m_exactReserve = true;
}

void CPdfXRef::ClearRelocations()
{
    m_relocated.clear();
    m_byPosition.clear();
    m_positionMapValid = false;
    m_prevRelocated = false;
    m_startXRefRelocated = false;
    if (m_trailer)
        m_trailer->ClearRelocations();
}
