/*
 * Indexes a PDF held in memory and loads its objects on demand. Open follows the cross-reference
 * sections from newest to oldest, and AddSection keeps the first entry it meets for a number, so
 * the reading order alone decides which entry wins. GetObject then looks a number up in that index
 * and either cuts the object from the file's bytes or takes it out of its object stream, which is
 * itself fetched through GetObject. Outcomes, good and bad, are kept per object number. WindowOf
 * searches the boundaries that Open sorts near its end, so Open has to succeed before objects are
 * loaded.
 */
#include "corpus/support/corpus_document.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_object_factory.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_trailer.h"
#include "engine/pdf/pdf_util.h"
#include "engine/pdf/pdf_xref_section.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_xref_entry.h"
#include "trimora/result_codes.h"

namespace corpus {
namespace {

constexpr std::string_view kStartXRef = "startxref";
constexpr size_t kStartXRefSearch = 4096;  // bytes at the end of the file searched for it
// Streams of hybrid files count towards this as well, since the counting is done in AddSection.
constexpr int kMostSections = 4096;

// The number after the last "startxref" in the file's tail; -1 when there is none.
INT64 StartXRefOffset(const char* begin, const char* end) noexcept
{
    const size_t size = static_cast<size_t>(end - begin);
    // A file of 10000 bytes is searched from byte 5904, one of 3000 bytes from its start.
    const size_t from = size > kStartXRefSearch ? size - kStartXRefSearch : 0;
    const std::string_view tail(begin + from, size - from);
    // Searched backwards because each incremental update appends its own "startxref", and the last
    // one is current.
    const size_t at = tail.rfind(kStartXRef);
    if (at == std::string_view::npos)
        return -1;
    const char* p = PdfSkipWhiteSpaceBytes(tail.data() + at + kStartXRef.size(), end);
    uint64_t value = 0;
    return PdfReadDecimal(p, end, INT64_MAX, value) ? static_cast<INT64>(value) : -1;
}

}  // namespace

// Both ends are taken from m_file without a null check, so Open must have stored the file first.
const char* CorpusDocument::Begin() const noexcept { return static_cast<const char*>(m_file->GetConstData()); }
const char* CorpusDocument::End() const noexcept { return Begin() + m_file->GetSize(); }

HRESULT CorpusDocument::Open(IMemoryData* file) noexcept
{
    if (!file || !file->GetConstData())
        return E_INVALIDARG;
    m_file = ComPtr<IMemoryData>(file);
    const char* begin = Begin();
    const char* end = End();
    m_lineEnd = std::string(PdfDetectLineEnd(begin, std::min(end, begin + 4096)));
    const INT64 start = StartXRefOffset(begin, end);
    // 0 is refused along with -1: ReadChain takes 0 as the end of the chain and would report
    // success with an empty index.
    if (start <= 0)
        return TRIMORA_E_UNKNOWN_FORMAT;
    try {
        if (const HRESULT hr = ReadChain(start); FAILED(hr))
            return hr;
        // The file's size closes the window of the last object, and the section offsets keep an
        // object from running into the table behind it. With objects at 15 and 90, a table at 200
        // and a size of 400, the object at 90 gets the 110 bytes up to 200.
        m_boundaries.push_back(static_cast<INT64>(m_file->GetSize()));
        for (INT64 offset : m_sectionOffsets)
            m_boundaries.push_back(offset);
        std::sort(m_boundaries.begin(), m_boundaries.end());
        m_boundaries.erase(std::unique(m_boundaries.begin(), m_boundaries.end()), m_boundaries.end());
        for (const auto& [number, entry] : m_newest)
            if (entry.inUse)
                m_inUse.push_back(entry);
        // The map has no order of its own, so the order InUseEntries promises is made here.
        std::sort(m_inUse.begin(), m_inUse.end(),
                  [](const CorpusEntry& a, const CorpusEntry& b) { return a.number < b.number; });
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Newest section first; a hybrid table's /XRefStm entries before the table's own, so that the
// table's free entries for compressed objects do not hide them.
HRESULT CorpusDocument::ReadChain(INT64 offset)
{
    while (offset > 0) {
        if (m_sectionCount >= kMostSections)
            return TRIMORA_E_UNKNOWN_FORMAT;
        ComPtr<IPdfXRef> section;
        if (const HRESULT hr = ReadXRefSection(section.Put(), offset); FAILED(hr))
            return hr;
        // Tested before the section's entries are added, for each section of the /Prev chain.
        if (PdfHasEncryptKey(section.Get()))
            return TRIMORA_E_PASSWORD_PROTECTED;
        if (!section->IsXRefStream()) {
            const INT64 stream = PdfStoredPosition(section->GetDictionary(), "XRefStm");
            if (stream > 0) {
                ComPtr<IPdfXRef> hybrid;
                if (const HRESULT hr = ReadXRefSection(hybrid.Put(), stream); FAILED(hr))
                    return hr;
                // /XRefStm has to lead to a cross-reference stream; a classic table there rejects
                // the whole file.
                if (!hybrid->IsXRefStream())
                    return TRIMORA_E_UNKNOWN_FORMAT;
                if (const HRESULT hr = AddSection(hybrid.Get()); FAILED(hr))
                    return hr;
            }
        }
        if (const HRESULT hr = AddSection(section.Get()); FAILED(hr))
            return hr;
        // 0 ends the loop with success, while a negative position rejects the file.
        offset = PdfStoredPosition(section->GetDictionary(), "Prev");
        if (offset < 0)
            return TRIMORA_E_UNKNOWN_FORMAT;
    }
    return S_OK;
}

HRESULT CorpusDocument::AddSection(IPdfXRef* section)
{
    ++m_sectionCount;
    IPdfXRefEntryCollection* entries = section->GetEntries();
    const int32_t count = entries->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* e = entries->GetItem(i);
        if (!e || e->IsSectionEntry())
            continue;
        CorpusEntry entry;
        entry.number = e->GetObjectNumber();
        entry.generation = e->GetGeneration();
        entry.inUse = e->IsInUse();
        entry.streamNumber = e->GetStreamNumber();
        entry.streamIndex = e->GetStreamIndex();
        entry.offset = e->GetPosition();
        // Only entries with an offset of their own are tested and give a boundary; an object
        // inside a stream has no place in the file to mark. Entries of older sections add
        // boundaries too, so a window also stops at a superseded object.
        if (entry.inUse && entry.streamNumber < 0) {
            // The entry is turned into a free one rather than dropped, so it still hides an older
            // entry for the same number.
            if (entry.offset <= 0 || static_cast<uint64_t>(entry.offset) >= m_file->GetSize())
                entry.inUse = false;  // points at nothing of the file
            else
                m_boundaries.push_back(entry.offset);
        }
        // Object 0 heads the free list in a PDF and never names a real object.
        if (entry.number == 0)
            entry.inUse = false;
        // try_emplace leaves an existing entry alone. If object 7 is at 900 in the newest section
        // and at 120 in an older one, 900 stays.
        m_newest.try_emplace(entry.number, entry);
    }
    return S_OK;
}

HRESULT CorpusDocument::ReadXRefSection(IPdfXRef** out, INT64 offset)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!m_file || offset <= 0 || static_cast<uint64_t>(offset) >= m_file->GetSize())
        return TRIMORA_E_UNKNOWN_FORMAT;
    // The offset is recorded before parsing and never removed, so a section can be read once per
    // document, whoever asks. Open later takes its section boundaries from the same set.
    if (!m_sectionOffsets.insert(offset).second)
        return TRIMORA_E_UNKNOWN_FORMAT;  // a repeated section: a /Prev loop
    const char* text = Begin() + offset;
    const size_t length = PdfLengthThroughEof(text, End());
    // SetText takes the length as a signed 32-bit number, so a longer section cannot be passed on.
    if (length > 0x7FFFFFFF)
        return TRIMORA_E_UNKNOWN_FORMAT;
    ComPtr<CPdfXRef> section;
    if (const HRESULT hr = NewPdfXRef(this, section); FAILED(hr))
        return hr;
    const HRESULT hr = section->SetText(offset, text, static_cast<int32_t>(length), m_file.Get(), true);
    if (FAILED(hr))
        return hr;
    *out = section.Detach();
    return S_OK;
}

// Gives no window for an object held in a stream. The text points into the file's own buffer, not
// to a copy, and is usable only while that buffer lives.
bool CorpusDocument::WindowOf(const CorpusEntry& entry, const char*& text, int32_t& length) const noexcept
{
    if (entry.streamNumber >= 0 || entry.offset <= 0 || static_cast<uint64_t>(entry.offset) >= m_file->GetSize())
        return false;
    // The first boundary strictly above the offset is wanted, as the object's own start is in the
    // list too. The binary search needs the list sorted.
    const auto next = std::upper_bound(m_boundaries.begin(), m_boundaries.end(), entry.offset);
    const INT64 stop = next == m_boundaries.end() ? static_cast<INT64>(m_file->GetSize()) : *next;
    if (stop - entry.offset > 0x7FFFFFFF)
        return false;
    text = Begin() + entry.offset;
    length = static_cast<int32_t>(stop - entry.offset);
    return true;
}

HRESULT CorpusDocument::GetObject(int32_t number, IPdfObject** out, int32_t generation)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    const auto found = m_newest.find(number);
    if (found == m_newest.end() || !found->second.inUse)
        return TRIMORA_E_NOT_FOUND;
    const CorpusEntry& entry = found->second;
    // A negative generation accepts whatever the entry has. Entries in object streams are not
    // compared at all.
    if (generation >= 0 && entry.streamNumber < 0 && generation != entry.generation)
        return TRIMORA_E_NOT_FOUND;
    if (const auto cached = m_cache.find(number); cached != m_cache.end())
        return cached->second.CopyTo(out);
    // A failed load is not tried again: the same code comes back, and m_lastError is left as it
    // was.
    if (const auto failed = m_failed.find(number); failed != m_failed.end())
        return failed->second;
    // Stops endless recursion. If the entry of object 5 says it lies in stream 5, LoadFromStream
    // asks for 5 again and gets E_FAIL here.
    if (!m_loading.insert(number).second)
        return E_FAIL;  // asked for again while being loaded
    ComPtr<IPdfObject> object;
    // This value stands when LoadEntry throws, so an exception is recorded as a failure like the
    // others.
    HRESULT hr = E_OUTOFMEMORY;
    try {
        hr = LoadEntry(entry, object);
    } catch (...) {
    }
    // Must happen on success and failure alike, or later requests would be taken for recursion.
    m_loading.erase(number);
    if (FAILED(hr)) {
        m_failed[number] = hr;
        return hr;
    }
    m_cache[number] = object;
    return object.CopyTo(out);
}

HRESULT CorpusDocument::GetObjectByReference(const char* text, int32_t length, IPdfObject** out)
{
    if (!out || !text)
        return E_INVALIDARG;
    *out = nullptr;
    int generation = -1;
    const int number =
        CPdfUtil::PdfParseReference(text, length < 0 ? kWholeText : static_cast<UINT>(length), &generation);
    if (number < 0)
        return E_INVALIDARG;
    const HRESULT hr = GetObject(number, out, generation);
    // Callers can therefore get S_OK with a null object and have to test both.
    return hr == TRIMORA_E_NOT_FOUND ? S_OK : hr;  // a reference to no object is null
}

HRESULT CorpusDocument::LoadEntry(const CorpusEntry& entry, ComPtr<IPdfObject>& out)
{
    // Loading an object stream comes through here again and clears the text too, which is why
    // LoadFromStream sets its message after that call.
    m_lastError.clear();
    return entry.streamNumber >= 0 ? LoadFromStream(entry, out) : LoadDirect(entry, out);
}

HRESULT CorpusDocument::LoadDirect(const CorpusEntry& entry, ComPtr<IPdfObject>& out)
{
    const char* text = nullptr;
    int32_t length = 0;
    if (!WindowOf(entry, text, length)) {
        m_lastError = "offset outside the file";
        return E_FAIL;
    }
    const PdfObjectCut header = PdfCutObject(text, text + length, nullptr);
    const std::string_view keyword(text + header.headerKeyword.begin, header.headerKeyword.size());
    // A wrong offset may land on another object, so number, generation and keyword must all match
    // the entry before the text is parsed.
    if (header.objectNumber != entry.number || header.generation != entry.generation || keyword != "obj") {
        m_lastError = "no \"" + std::to_string(entry.number) + " " + std::to_string(entry.generation) +
                      " obj\" at offset " + std::to_string(entry.offset) + " (found \"" +
                      std::string(text, std::min<size_t>(header.header.end, 24)) + "\")";
        return E_FAIL;
    }
    const HRESULT hr = CreateObjectFromText(out.Put(), this, entry.offset, text, length, m_file.Get(), 1);
    if (FAILED(hr))
        m_lastError = "object parse failed";
    return hr;
}

HRESULT CorpusDocument::LoadFromStream(const CorpusEntry& entry, ComPtr<IPdfObject>& out)
{
    ComPtr<IPdfObject> holder;
    // The stream is asked for with -1 because the entry gives only its number.
    HRESULT hr = GetObject(entry.streamNumber, holder.Put(), -1);
    if (FAILED(hr) || !holder) {
        m_lastError = "object stream " + std::to_string(entry.streamNumber) + " not loaded";
        return FAILED(hr) ? hr : E_FAIL;
    }
    ComPtr<IPdfStreamObject> stream;
    if (FAILED(holder.As(stream)) || !stream) {
        m_lastError = "object " + std::to_string(entry.streamNumber) + " is no object stream";
        return E_FAIL;
    }
    ComPtr<IPdfPartCollection> members;
    hr = stream->GetObjects(members.Put());
    if (FAILED(hr) || !members) {
        m_lastError = "object stream " + std::to_string(entry.streamNumber) + " unreadable";
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Every member this stream holds by the newest entries goes into the cache at once.
    ComPtr<IPdfObject> wanted;
    const int32_t count = members->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        IPdfObject* member = members->GetObjectAt(i);
        if (!member)
            continue;
        const int32_t number = member->GetObjectNumber();
        const auto found = m_newest.find(number);
        // A copy superseded by an update is passed over: if object 9 was rewritten at an offset of
        // its own, its newest entry has streamNumber -1, which does not match this stream.
        if (found == m_newest.end() || found->second.streamNumber != entry.streamNumber)
            continue;
        if (number == entry.number) {
            // If the stream holds the number more than once, the first copy is kept until one at
            // the entry's index replaces it.
            if (!wanted || member->GetObjectStreamIndex() == entry.streamIndex)
                wanted = ComPtr<IPdfObject>(member);
        } else if (!m_cache.count(number) && !m_loading.count(number)) {
            // The wanted object is left for GetObject to cache. Members already cached stay, so a
            // number keeps giving the same object.
            m_cache[number] = ComPtr<IPdfObject>(member);
        }
    }
    if (!wanted) {
        m_lastError = "object stream " + std::to_string(entry.streamNumber) + " does not hold it";
        return E_FAIL;
    }
    out = wanted;
    return S_OK;
}

}  // namespace corpus
