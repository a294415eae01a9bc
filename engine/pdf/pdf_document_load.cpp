// Loading: header, linearization probe, the section chain from "startxref" (or the last
// trailer), the document-wide entry list and the check of every direct entry's offset; the
// recovery scan (pdf_document_scan.cpp) when the sections give no object to read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "engine/foundation/attached_document.h"
#include "engine/foundation/debug_trace.h"
#include "engine/foundation/failure_reason.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_object_factory.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_trailer.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "engine/pdf/pdf_xref_section.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

constexpr INT64 kMostFileSize = INT64{1} << 32;  // larger files are not supported yet
constexpr UINT kTailLength = 4096;
constexpr UINT kLinearizedOpenSearch = 1024;
constexpr UINT kLinearizedEndSearch = 2048;
constexpr UINT kFirstSectionWindow = 64 * 1024;
constexpr UINT kMostSectionLength = 32 * 1024 * 1024;
// An entry's header may follow white space and comments: it is looked for this far into the piece.
constexpr UINT kHeaderCheckLength = 1024;
constexpr UINT kCheckWindow = 1 << 20;
constexpr std::string_view kEof = "%%EOF";

// The unsigned number after white space at p; -1 when there are no digits or they overflow.
INT64 NumberAfter(const char* p, const char* end) noexcept
{
    p = PdfSkipWhiteSpaceBytes(p, end);
    uint64_t value = 0;
    return PdfReadDecimal(p, end, INT64_MAX, value) ? static_cast<INT64>(value) : -1;
}

// An in-use object entry stored directly: what a load must give for anything to be readable.
bool HasDirectObjectEntry(IPdfXRefEntryCollection* entries) noexcept
{
    const int32_t count = entries->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* entry = entries->GetItem(i);
        if (entry && entry->IsInUse() && !entry->IsSectionEntry() && entry->GetStreamNumber() < 0)
            return true;
    }
    return false;
}

// The cross-reference data gave nothing to read: the objects are looked for by walking the
// file. S_FALSE when the walk found an object (the document is then read-only), else failure.
HRESULT RecoverByScan(CPdfDocument& document, HRESULT failure)
{
    if (const HRESULT hr = document.ScanObjects(); hr == E_ABORT || hr == E_OUTOFMEMORY)
        return hr;
    return document.GetObjectCount() > 0 ? S_FALSE : failure;
}

// The object number of a cross-reference stream; -1 for a classic table.
int32_t SectionNumber(IPdfXRef* section) noexcept { return section->IsXRefStream() ? section->GetObjectNumber() : -1; }

// Failures after which nothing more is tried.
bool IsFinal(HRESULT hr) noexcept { return hr == E_ABORT || hr == E_OUTOFMEMORY; }

}  // namespace

HRESULT CPdfDocument::Load(const char16_t* path, bool writable, DWORD)
{
    if (m_loadCalled)
        return E_UNEXPECTED;  // one file per document
    m_loadCalled = true;
    if (!path)
        return E_INVALIDARG;
    m_loadRefusal = {};
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = LoadImpl(path, writable);
    } catch (...) {  // the refusal is noted for the trace line, so no plain guard
        NoteRefusal("loading", -1, -1);
    }
    m_loadFailed = FAILED(hr);
    if (m_loadFailed) {
        const LoadRefusal& at = m_loadRefusal;
        char object[32] = "no object";
        char offset[40] = "no offset";
        if (at.number >= 0)
            std::snprintf(object, sizeof object, "object %d", at.number);
        if (at.offset >= 0)
            std::snprintf(offset, sizeof offset, "offset %lld", static_cast<long long>(at.offset));
        DebugPrintA("CPdfDocument::Load failed at %s, %s, %s: 0x%08X\n", at.step ? at.step : "loading", object, offset,
                    static_cast<unsigned>(hr));
        // Past its header the file is a PDF whose tables are broken: the slimming pass says so in
        // its own words; where the load stopped is in the trace line.
        if (!IsFinal(hr) && hr != TRIMORA_E_SOURCE_GONE && !(hr == TRIMORA_E_UNKNOWN_FORMAT && m_hasPdfHeader)) {
            std::string where =
                std::string("the PDF file cannot be read: loading stopped at the ") + (at.step ? at.step : "loading");
            if (at.number >= 0)
                where += std::string(", ") + object;
            if (at.offset >= 0)
                where += std::string(", ") + offset;
            NoteFailureReason(where);
        }
    }
    return hr;
}

HRESULT CPdfDocument::Refuse(HRESULT hr, const char* step, int32_t number, INT64 offset) noexcept
{
    if (FAILED(hr))
        NoteRefusal(step, number, offset);
    return hr;
}

void CPdfDocument::NoteRefusal(const char* step, int32_t number, INT64 offset) noexcept
{
    m_loadRefusal = {step, number, offset};
}

HRESULT CPdfDocument::LoadImpl(const char16_t* path, bool writable)
{
    m_readAhead.Clear();
    const auto reader = ComPtr<CAttachedDocument>::Adopt(NewObject<CAttachedDocument>());
    if (!reader)
        return E_OUTOFMEMORY;
    m_reader = ComPtr<IAttachedDocument>(reader.Get());
    if (const HRESULT hr = m_reader->Open(path, writable); FAILED(hr)) {
        // A file that is gone is no PDF matter: its item says so.
        if (hr != TRIMORA_E_SOURCE_GONE)
            NoteFailureReason("the file cannot be opened for reading");
        return Refuse(hr, "opening the file", -1, 0);
    }
    const INT64 size = m_reader->GetFileSize();
    if (size >= kMostFileSize || size < 8)
        return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "file size", -1, size);
    m_source = std::make_shared<const PdfSourceFile>(reader, size);

    if (const HRESULT hr = m_reader->LoadWindow(0, 16, kOriginStart); FAILED(hr))
        return Refuse(hr, "header", -1, 0);
    const char* header = reinterpret_cast<const char*>(m_reader->GetWindowData());
    const UINT headerLength = m_reader->GetWindowLength();
    if (!header || headerLength < 5 || std::memcmp(header, "%PDF-", 5) != 0)
        return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "header", -1, 0);
    m_hasPdfHeader = true;
    const std::string_view head(header, headerLength);
    m_lineEnd.clear();
    if (const size_t at = head.find_first_of("\r\n"); at != std::string_view::npos)
        m_lineEnd = head.substr(at, head.compare(at, 2, "\r\n") == 0 ? 2 : 1);

    ProbeLinearization();
    return ReadFirstXRef();
}

// A linearization dictionary in the first object: kept apart, never fatal when absent.
void CPdfDocument::ProbeLinearization()
{
    const INT64 size = m_reader->GetFileSize();
    const UINT length = static_cast<UINT>(std::min<INT64>(size, kLinearizedEndSearch));
    if (FAILED(m_reader->LoadWindow(0, length, kOriginStart)))
        return;
    const char* data = reinterpret_cast<const char*>(m_reader->GetWindowData());
    const std::string_view window(data, m_reader->GetWindowLength());
    const size_t open = window.substr(0, kLinearizedOpenSearch).find("<<");
    if (open == std::string_view::npos)
        return;
    const size_t close = window.find("endobj", open);
    if (close == std::string_view::npos)
        return;
    const size_t end = close + 6;
    if (window.substr(0, end).find("/Linearized") == std::string_view::npos)
        return;
    size_t start = open;
    while (start > 0 && IsPdfWhiteSpace(static_cast<unsigned char>(window[start - 1])))
        --start;
    while (start > 0 && window[start - 1] != '\r' && window[start - 1] != '\n')
        --start;
    ComPtr<IPdfObject> object;
    if (FAILED(CreateObjectFromText(object.Put(), this, static_cast<INT64>(start), data + start,
                                    static_cast<int32_t>(end - start), nullptr, 0)) ||
        !object)
        return;
    m_linearization = object;
    SetModifiedObject(object.Get(), true);
}

// The last bytes of the file, copied: later windows replace the reader's buffer.
bool CPdfDocument::ReadTail(std::string& tail, INT64& tailOffset)
{
    const INT64 size = m_reader->GetFileSize();
    tailOffset = size > kTailLength ? size - kTailLength : 0;
    if (FAILED(m_reader->LoadWindow(tailOffset, static_cast<UINT>(size - tailOffset), kOriginStart)))
        return false;
    const char* data = reinterpret_cast<const char*>(m_reader->GetWindowData());
    if (!data)
        return false;
    tail.assign(data, m_reader->GetWindowLength());
    return true;
}

HRESULT CPdfDocument::ReadFirstXRef()
{
    std::string tail;
    INT64 tailOffset = 0;
    if (!ReadTail(tail, tailOffset))
        return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "end of the file", -1, tailOffset);
    const char* tailEnd = tail.data() + tail.size();

    ComPtr<IPdfXRef> section;
    INT64 startOffset = -1;
    if (const size_t at = tail.rfind("startxr"); at != std::string::npos) {
        const char* p = tail.data() + at + 7;
        while (p < tailEnd && std::isalpha(static_cast<unsigned char>(*p)))
            ++p;  // the rest of the keyword
        startOffset = NumberAfter(p, tailEnd);
        if (startOffset > 0 && FAILED(ReadXRefSection(section.Put(), startOffset)))
            section.Reset();
    }
    if (IsAborted())
        return Refuse(E_ABORT, "section at startxref", -1, startOffset);

    // Without a section from "startxref" the last trailer names one; when neither gives a
    // section, the file is scanned and the failure stands only when the scan finds nothing.
    const size_t trailerAt = tail.rfind("trailer");
    const INT64 trailerOffset = trailerAt == std::string::npos ? -1 : tailOffset + static_cast<INT64>(trailerAt);
    if (!section && trailerAt == std::string::npos)
        return Refuse(RecoverByScan(*this, TRIMORA_E_UNKNOWN_FORMAT), "section at startxref, then the scan", -1,
                      startOffset);
    if (trailerAt != std::string::npos) {
        ComPtr<CPdfTrailer> trailer;
        if (const HRESULT hr = NewPdfTrailer(this, trailer); FAILED(hr))
            return Refuse(hr, "last trailer", -1, trailerOffset);
        // The copied tail bounds the text: it is never read past its end.
        if (const HRESULT hr =
                trailer->SetTextInWindow(trailerOffset, tail.data() + trailerAt, tailEnd, nullptr, false);
            FAILED(hr))
            return Refuse(section || IsFinal(hr) ? hr : RecoverByScan(*this, hr), "last trailer", -1, trailerOffset);
        if (!section)
            if (const HRESULT hr = trailer->LoadSection(nullptr, section.Put()); FAILED(hr))
                return Refuse(IsFinal(hr) ? hr : RecoverByScan(*this, hr), "section named by the last trailer", -1,
                              trailer->StartXRefNumber());
        m_lastTrailer = trailer;
    }
    if (!section)
        return Refuse(RecoverByScan(*this, TRIMORA_E_UNKNOWN_FORMAT), "section at startxref, then the scan", -1,
                      startOffset);
    if (IsAborted())
        return Refuse(E_ABORT, "section chain", -1, section->GetOffset());

    const HRESULT chain = ReadChain(section);
    if (IsFinal(chain))
        return chain;
    if (const HRESULT hr = BuildEntryList(); FAILED(hr))
        return Refuse(hr, "entry list", -1, -1);
    if (const HRESULT hr = FillEntryList(); FAILED(hr))
        return Refuse(hr, "entry sizes", -1, -1);
    if (!HasDirectObjectEntry(m_entries.Get())) {
        // Nothing the sections list can be read. A broken chain still fails the load.
        const HRESULT scanned = RecoverByScan(*this, TRIMORA_E_UNKNOWN_FORMAT);
        if (FAILED(chain) && !IsFinal(scanned))
            return chain;  // its step is noted
        return Refuse(scanned, "object entries (none stored directly), then the scan", -1, -1);
    }
    if (FAILED(chain))
        return chain;
    if (const HRESULT hr = ValidateEntries(); FAILED(hr))
        return hr;
    return chain;
}

// Sections in look-up order: each classic table, then the stream its /XRefStm names, then
// its /Prev. A section met twice ends the load as damaged.
//
// A table whose /XRefStm names the same section as its /Prev (an update that adds only a
// trailer over a file of cross-reference streams) has no stream of its own: that stream is
// the previous revision, read once, through /Prev.
HRESULT CPdfDocument::ReadChain(ComPtr<IPdfXRef> section)
{
    for (bool streamExpected = false;;) {
        if (streamExpected && !section->IsXRefStream())
            return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "stream named by /XRefStm", -1, section->GetOffset());
        if (const HRESULT hr = AddSection(section.Get()); FAILED(hr))
            return Refuse(hr, "section chain (a section met twice)", SectionNumber(section.Get()),
                          section->GetOffset());
        const INT64 prev = PdfStoredPosition(section->GetDictionary(), "Prev");
        streamExpected = false;
        if (!section->IsXRefStream()) {
            const INT64 streamOffset = PdfStoredPosition(section->GetDictionary(), "XRefStm");
            streamExpected = streamOffset != 0 && streamOffset == prev;
            if (streamOffset != 0 && !streamExpected) {
                ComPtr<IPdfXRef> stream;
                if (streamOffset < 0 || FAILED(ReadXRefStream(stream.Put(), streamOffset)))
                    return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "stream named by /XRefStm", -1, streamOffset);
                if (const HRESULT hr = AddSection(stream.Get()); FAILED(hr))
                    return Refuse(hr, "stream named by /XRefStm (a section met twice)", stream->GetObjectNumber(),
                                  streamOffset);
                m_hybridStreams.insert(stream.Get());
            }
        }
        if (IsAborted())
            return Refuse(E_ABORT, "section chain", SectionNumber(section.Get()), section->GetOffset());
        if (prev != 0 && m_sectionOffsets.count(prev))
            return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "section named by /Prev (a /Prev loop)", -1, prev);
        ComPtr<IPdfXRef> previous;
        const HRESULT hr = section->LoadPrevSection(nullptr, previous.Put());
        if (hr != S_OK || !previous)
            return Refuse(hr == S_OK ? E_FAIL : hr, "section named by /Prev", -1, prev);
        section = previous;
    }
}

HRESULT CPdfDocument::AddSection(IPdfXRef* section)
{
    if (!m_sectionOffsets.insert(section->GetOffset()).second)
        return TRIMORA_E_UNKNOWN_FORMAT;
    m_sections.push_back(ComPtr<IPdfXRef>(section));
    return SetModifiedObject(section, true);
}

// The newest definition of a number hides every older one, free or in use; a free entry takes
// no index. A classic table and the stream its /XRefStm names form one revision: the table
// marks the stream's objects free, so within a revision an in-use entry wins over a free one.
// Each classic table gets a section entry for its own bytes.
HRESULT CPdfDocument::BuildEntryList()
{
    m_entries->Clear();
    m_indexableValid = false;
    std::unordered_set<int32_t> seen;
    std::unordered_set<int32_t> revision;
    size_t i = 0;
    while (i < m_sections.size()) {
        const size_t groupEnd =
            i + 1 < m_sections.size() && m_hybridStreams.count(m_sections[i + 1].Get()) ? i + 2 : i + 1;
        revision.clear();
        for (int pass = 0; pass < 2; ++pass) {
            const bool inUsePass = pass == 0;
            for (size_t s = i; s < groupEnd; ++s) {
                if (IsAborted())
                    return E_ABORT;
                IPdfXRef* section = m_sections[s].Get();
                if (inUsePass && !section->IsXRefStream()) {
                    ComPtr<IPdfXRefEntry> own = NewPdfXRefEntry(section->GetOffset(), section->GetLength(), true);
                    if (!own || m_entries->InsertEntry(own.Get(), -1, 0, nullptr) < 0)
                        return E_OUTOFMEMORY;
                }
                IPdfXRefEntryCollection* entries = section->GetEntries();
                const int32_t count = entries ? entries->GetCount() : 0;
                for (int32_t e = 0; e < count; ++e) {
                    IPdfXRefEntry* entry = entries->GetItem(e);
                    if (!entry || entry->IsSectionEntry() || entry->IsInUse() != inUsePass)
                        continue;
                    const int32_t number = entry->GetObjectNumber();
                    if (seen.count(number) || !revision.insert(number).second)
                        continue;
                    if (inUsePass && number > 0 && m_entries->InsertEntry(entry, -1, 0, nullptr) < 0)
                        return E_OUTOFMEMORY;
                }
            }
        }
        seen.insert(revision.begin(), revision.end());
        i = groupEnd;
    }
    return S_OK;
}

// Direct entries in file order, then compressed ones; each direct piece reaches the next one.
HRESULT CPdfDocument::FillEntryList()
{
    if (m_entries->GetCount() == 0)
        return S_OK;
    // A cross-reference stream that lists no entry for itself still needs a piece of its own,
    // or saving would carry its old bytes inside the piece before it.
    std::unordered_set<INT64> unlisted;
    for (const ComPtr<IPdfXRef>& section : m_sections)
        if (section->IsXRefStream())
            unlisted.insert(section->GetOffset());
    for (int32_t i = 0, count = m_entries->GetCount(); i < count && !unlisted.empty(); ++i)
        if (IPdfXRefEntry* entry = m_entries->GetItem(i); entry->IsInUse() && entry->GetStreamNumber() < 0)
            unlisted.erase(entry->GetPosition());
    for (const ComPtr<IPdfXRef>& section : m_sections) {
        if (!section->IsXRefStream() || !unlisted.count(section->GetOffset()))
            continue;
        ComPtr<IPdfXRefEntry> own = NewPdfXRefEntry(section->GetOffset(), section->GetLength(), true);
        if (!own || m_entries->InsertEntry(own.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
    }
    m_entries->Sort(PDF_XREF_COMPARE_LOCATION);
    m_indexableValid = false;
    for (const ComPtr<IPdfXRef>& section : m_sections) {
        IPdfXRefEntry* own = m_entries->FindByPosition(section->GetOffset());
        if (!own || own->IsSectionEntry())
            continue;
        own->SetSize(section->GetLength());
    }
    const INT64 fileSize = m_reader->GetFileSize();
    const int32_t count = m_entries->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (IsAborted())
            return E_ABORT;
        IPdfXRefEntry* entry = m_entries->GetItem(i);
        if (entry->GetStreamNumber() >= 0)
            break;
        if (entry->GetSize() != 0)
            continue;
        IPdfXRefEntry* next = i + 1 < count ? m_entries->GetItem(i + 1) : nullptr;
        const INT64 stop = next && next->GetStreamNumber() < 0 ? next->GetPosition() : fileSize;
        entry->SetSize(std::max<INT64>(stop - entry->GetPosition(), 0));
    }
    return S_OK;
}

// Every direct object entry must point inside the file at "n g obj" with its own number and
// generation, and no piece may overlap the next; anything else is a damaged file, which the engine refuses rather than repairs.
HRESULT CPdfDocument::ValidateEntries()
{
    const INT64 fileSize = m_reader->GetFileSize();
    const int32_t count = m_entries->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (IsAborted())
            return Refuse(E_ABORT, "object check", -1, -1);
        IPdfXRefEntry* entry = m_entries->GetItem(i);
        if (entry->GetStreamNumber() >= 0)
            break;  // compressed entries follow the direct ones
        const int32_t number = entry->GetObjectNumber();
        const INT64 position = entry->GetPosition();
        // No piece may reach into the next one (a section over an object, two at one place).
        IPdfXRefEntry* next = i + 1 < count ? m_entries->GetItem(i + 1) : nullptr;
        if (next && next->GetStreamNumber() < 0 && position + entry->GetSize() > next->GetPosition())
            return Refuse(
                TRIMORA_E_UNKNOWN_FORMAT,
                entry->IsSectionEntry() ? "section overlapping the next piece" : "object overlapping the next piece",
                entry->IsSectionEntry() ? -1 : number, position);
        if (!entry->IsInUse() || entry->IsSectionEntry())
            continue;
        if (position < 5 || position >= fileSize || entry->GetSize() <= 0)
            return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "object offset outside the file", number, position);
        const UINT length =
            static_cast<UINT>(std::min<INT64>({kHeaderCheckLength, fileSize - position, entry->GetSize()}));
        // Entries come in file order: one read fills the copy for the headers that follow.
        const std::string_view header = m_readAhead.Bytes(*m_reader.Get(), position, length, kCheckWindow);
        if (header.empty())
            return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "object header (read)", number, position);
        const char* text = header.data();
        const size_t got = header.size();
        // The piece still starts at the offset, so what stands before the header is kept.
        if (!PdfHasObjectHeaderAfterComments(text, text + got, number, entry->GetGeneration()))
            return Refuse(TRIMORA_E_UNKNOWN_FORMAT, "object header", number, position);
    }
    return S_OK;
}

// The section from offset to "%%EOF" and one line end (or to the end of the window when there
// is none within the limit). A stream section cuts away what follows its object itself.
HRESULT CPdfDocument::ReadXRefSection(IPdfXRef** out, INT64 offset)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!m_reader)
        return E_UNEXPECTED;
    const INT64 fileSize = m_reader->GetFileSize();
    if (offset <= 0 || offset >= fileSize)
        return TRIMORA_E_UNKNOWN_FORMAT;
    const INT64 left = fileSize - offset;
    UINT length = static_cast<UINT>(std::min<INT64>(left, kFirstSectionWindow));
    const char* text = nullptr;
    UINT windowLength = 0;
    for (;;) {
        if (const HRESULT hr = m_reader->LoadWindow(offset, length, kOriginStart); FAILED(hr))
            return hr;
        text = reinterpret_cast<const char*>(m_reader->GetWindowData());
        windowLength = m_reader->GetWindowLength();
        if (!text || windowLength == 0)
            return TRIMORA_E_UNKNOWN_FORMAT;
        const std::string_view window(text, windowLength);
        // The last bytes may hold "%%EOF" without its line end yet: grow once more then.
        const size_t eof = window.find(kEof);
        const bool complete = eof != std::string_view::npos && eof + kEof.size() + 2 <= window.size();
        if (complete || windowLength >= left || length >= kMostSectionLength)
            break;
        length = static_cast<UINT>(std::min<INT64>({left, INT64{length} * 2, kMostSectionLength}));
    }
    const size_t sectionLength = PdfLengthThroughEof(text, text + windowLength);
    ComPtr<CPdfXRef> section;
    if (const HRESULT hr = NewPdfXRef(this, section); FAILED(hr))
        return hr;
    const ComPtr<IMemoryPartData> window(m_reader->GetWindow());
    if (const HRESULT hr = section->SetText(offset, text, static_cast<int32_t>(sectionLength), window.Get(), true);
        FAILED(hr))
        return hr;
    *out = section.Detach();
    return S_OK;
}

HRESULT CPdfDocument::ReadXRefStream(IPdfXRef** out, INT64 offset)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<IPdfXRef> section;
    const HRESULT hr = ReadXRefSection(section.Put(), offset);
    if (hr == E_ABORT || hr == E_OUTOFMEMORY)
        return hr;
    if (FAILED(hr) || !section || !section->IsXRefStream())
        return TRIMORA_E_UNKNOWN_FORMAT;
    *out = section.Detach();
    return S_OK;
}
