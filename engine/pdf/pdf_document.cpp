/*
 * Finds and loads a document's indirect objects by number, index or reference text, and keeps a
 * list of objects that were changed, handed in or cached. A look-up goes from a cross-reference
 * entry to LoadObject, which prefers a listed copy and otherwise reads the source file or expands
 * the object stream that holds the object. The list is a vector of slots, with one map by position
 * and one by number that store slot indices; a removed slot is emptied and stays, so these indices
 * remain valid. Loads return S_OK for a listed object and S_FALSE for one just built, so callers
 * need SUCCEEDED.
 */
#include "engine/pdf/pdf_document.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_object_factory.h"
#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_util.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "trimora/exports.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

// Larger objects are not read through one window.
constexpr INT64 kMostObjectSize = 0x7FFFFFFF;
// The bytes of an object looked through for its stream keyword; a larger object counts as one
// that may be a stream. One read of the file fills a window of this size for the objects after it.
constexpr INT64 kStreamKeywordWindow = 1 << 20;

// Gives an owned reference, or null when the part is null or is not an object.
ComPtr<IPdfObject> ObjectOf(IPdfPartBase* part) noexcept
{
    ComPtr<IPdfObject> object;
    if (part && FAILED(part->QueryInterface(IID_IPdfObject, object.PutVoid())))
        object.Reset();
    return object;
}

// Accepts null, so the result of FindEntry can be passed in directly.
bool IsObjectEntry(IPdfXRefEntry* entry) noexcept { return entry && entry->IsInUse() && !entry->IsSectionEntry(); }

}  // namespace

CPdfDocument::CPdfDocument() noexcept : m_entries(NewPdfXRefEntryCollection()) {}

CPdfDocument::~CPdfDocument()
{
    // The reader goes first; the parts hold their own references on the windows they use.
    m_readAhead.Clear();
    if (m_reader)
        m_reader->Close();
    m_reader.Reset();
}

ComPtr<CPdfDocument> NewPdfDocument() noexcept
{
    auto document = ComPtr<CPdfDocument>::Adopt(NewObject<CPdfDocument>());
    // The constructor cannot report that the entry collection is missing, and the methods use
    // m_entries without a check, so such a document is never handed out.
    if (document && !document->GetEntries())
        document.Reset();
    return document;
}

// --- the modified-object list ---

int64_t CPdfDocument::FindModified(int32_t number, int32_t generation, int32_t stream,
                                   int32_t streamIndex) const noexcept
{
    // A negative generation or stream matches any, and streamIndex counts only when a stream is
    // given. The slot lists are kept ascending, so the earliest matching slot wins.
    const auto found = m_modifiedByNumber.find(number);
    if (found == m_modifiedByNumber.end())
        return -1;
    for (size_t slot : found->second) {
        IPdfObject* object = m_modified[slot].object;
        // The map is keyed by the number noted when the part was listed; the object's present
        // number has to agree as well.
        if (!object || object->GetObjectNumber() != number)
            continue;
        if (generation >= 0 && object->GetGeneration() != generation)
            continue;
        if (stream >= 0 && (!object->IsInObjectStream() || object->GetObjectStreamNumber() != stream ||
                            object->GetObjectStreamIndex() != streamIndex))
            continue;
        return static_cast<int64_t>(slot);
    }
    return -1;
}

int64_t CPdfDocument::FindModifiedByPosition(INT64 position) const noexcept
{
    // Position 0 stands for "no position" and is shared by unrelated parts, so it never identifies
    // one.
    if (position == 0)
        return -1;
    const auto found = m_modifiedByPosition.find(position);
    if (found == m_modifiedByPosition.end())
        return -1;
    for (size_t slot : found->second)
        if (m_modified[slot].part && m_modified[slot].part->GetOffset() == position)
            return static_cast<int64_t>(slot);
    return -1;
}

HRESULT CPdfDocument::AppendModified(IPdfPartBase* part)
{
    ModifiedSlot slot;
    slot.part = ComPtr<IPdfPartBase>(part);
    const ComPtr<IPdfObject> object = ObjectOf(part);
    // A plain pointer is enough, because slot.part holds a reference on the same part for as long
    // as the slot is filled.
    slot.object = object.Get();
    slot.position = part->GetOffset();
    slot.number = object ? object->GetObjectNumber() : -1;
    const size_t index = m_modified.size();
    m_modified.push_back(slot);
    try {
        if (slot.position != 0)
            m_modifiedByPosition[slot.position].push_back(index);
        if (slot.object)
            m_modifiedByNumber[slot.number].push_back(index);
    } catch (...) {
        // The slot is already in the vector at this point. It is emptied again so that no part
        // stays listed that only one of the maps can find; the exception then goes on to the
        // GuardedCall in SetModifiedObject.
        RemoveModifiedSlot(index);
        throw;
    }
    return S_OK;
}

void CPdfDocument::ReplaceModified(size_t index, IPdfPartBase* part)
{
    ModifiedSlot& slot = m_modified[index];
    if (slot.part.Get() == part)
        return;
    const ComPtr<IPdfObject> object = ObjectOf(part);
    const int32_t number = object ? object->GetObjectNumber() : -1;
    // A part with another number must move to that number's list, or FindModified would look for
    // it in the wrong place.
    if (slot.object && number != slot.number) {
        auto& slots = m_modifiedByNumber[slot.number];
        std::erase(slots, index);
    }
    if (object && (!slot.object || number != slot.number)) {
        auto& slots = m_modifiedByNumber[number];
        // Inserted in order rather than at the end: slot 3 goes into {1, 5} as {1, 3, 5}, which
        // keeps the earliest slot first for FindModified.
        slots.insert(std::upper_bound(slots.begin(), slots.end(), index), index);
    }
    slot.part = ComPtr<IPdfPartBase>(part);
    slot.object = object.Get();
    slot.number = number;
}

// Erasing the slot from the vector would shift all later ones and invalidate the indices in both
// maps. The map entries are found by the stored position and number, which are the keys they were
// filed under.
void CPdfDocument::RemoveModifiedSlot(size_t index) noexcept
{
    ModifiedSlot& slot = m_modified[index];
    if (slot.position != 0)
        if (auto found = m_modifiedByPosition.find(slot.position); found != m_modifiedByPosition.end())
            std::erase(found->second, index);
    if (slot.object)
        if (auto found = m_modifiedByNumber.find(slot.number); found != m_modifiedByNumber.end())
            std::erase(found->second, index);
    slot.part.Reset();
    slot.object = nullptr;
}

// S_OK means that the part is now listed, S_FALSE that another copy was already there and replace
// was false, so that copy stays.
HRESULT CPdfDocument::SetModifiedObject(IPdfPartBase* part, bool replace)
{
    if (!part)
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        int64_t found = FindModifiedByPosition(part->GetOffset());
        // A part without a position (an object-stream member, a created object) replaces the
        // listed copy of the same object rather than being listed twice.
        if (found < 0 && part->GetOffset() == 0)
            if (const ComPtr<IPdfObject> object = ObjectOf(part); object && object->IsInObjectStream())
                found = FindModified(object->GetObjectNumber(), object->GetGeneration(),
                                     object->GetObjectStreamNumber(), object->GetObjectStreamIndex());
        if (found < 0)
            return AppendModified(part);
        if (!replace)
            return S_FALSE;
        ReplaceModified(static_cast<size_t>(found), part);
        return S_OK;
    });
}

// Stops at the first failure; the parts before it remain listed.
HRESULT CPdfDocument::SetModifiedObjects(IPdfPartCollection* parts, bool replace)
{
    if (!parts)
        return E_INVALIDARG;
    for (int32_t i = 0; i < parts->GetCount(); ++i)
        if (IPdfPartBase* part = parts->GetItem(i))
            if (const HRESULT hr = SetModifiedObject(part, replace); FAILED(hr))
                return hr;
    return S_OK;
}

HRESULT CPdfDocument::UpdateObject(IPdfObject* object)
{
    if (!object)
        return E_INVALIDARG;
    // Without this flag the next PruneModified would drop the object from the list.
    object->SetModified(true);
    return SetModifiedObject(object, true);
}

// Drops listed parts that carry no changes, such as objects listed only as a cache. Those with an
// entry are loaded again when next asked for.
HRESULT CPdfDocument::PruneModified()
{
    for (size_t i = m_modified.size(); i-- > 0;)
        if (m_modified[i].part && !m_modified[i].part->IsModified())
            RemoveModifiedSlot(i);
    return S_OK;
}

HRESULT CPdfDocument::RemoveModified(IPdfPartBase* part)
{
    if (!part)
        return E_INVALIDARG;
    // An object is removed from the document altogether, entries included; any other part only
    // leaves the list.
    if (const ComPtr<IPdfObject> object = ObjectOf(part))
        return RemoveObject(object.Get());
    return RemoveModifiedObject(part);
}

HRESULT CPdfDocument::RemoveModifiedObject(IPdfPartBase* part) noexcept
{
    // The search is by position, so a part whose offset is 0 is not found and the answer is
    // S_FALSE.
    const int64_t found = FindModifiedByPosition(part->GetOffset());
    if (found < 0)
        return S_FALSE;
    RemoveModifiedSlot(static_cast<size_t>(found));
    return S_OK;
}

HRESULT CPdfDocument::RemoveObject(IPdfObject* object)
{
    if (!object)
        return E_INVALIDARG;
    return RemoveObjectByNumber(object->GetObjectNumber(), object->GetGeneration());
}

HRESULT CPdfDocument::RemoveObjectByNumber(int32_t number, int32_t generation)
{
    if (number < 0)
        return S_FALSE;  // section entries carry no number and are never removed this way
    const HRESULT removed = m_entries->RemoveEntry(number, generation);
    // m_indexable holds plain pointers to entries, so it must not be used again before it is
    // rebuilt.
    m_indexableValid = false;
    // The listed copy has to go too, because GetObject falls back to the list when it finds no
    // entry.
    if (const int64_t found = FindModified(number, generation, -1, -1); found >= 0)
        RemoveModifiedSlot(static_cast<size_t>(found));
    // The sections keep entry collections of their own, which must not go on naming the object.
    // Their results are ignored; the caller learns only what happened to the document's own entry.
    for (const ComPtr<IPdfXRef>& section : m_sections)
        if (IPdfXRefEntryCollection* entries = section->GetEntries())
            entries->RemoveEntry(number, generation);
    return removed;
}

// --- object access ---

void CPdfDocument::RebuildIndexable()
{
    if (m_indexableValid)
        return;
    m_indexable.clear();
    const int32_t count = m_entries->GetCount();
    m_indexable.reserve(static_cast<size_t>(count));
    // Object indices count only the entries kept here: with an in-use, a free, a section and
    // another in-use entry, indices 0 and 1 stand for entries 0 and 3. Removing an object
    // therefore shifts the indices after it.
    for (int32_t i = 0; i < count; ++i)
        if (IPdfXRefEntry* entry = m_entries->GetItem(i); IsObjectEntry(entry))
            m_indexable.push_back(entry);
    // Set last, so a list cut short by an exception is not taken for complete.
    m_indexableValid = true;
}

int32_t CPdfDocument::GetObjectCount()
{
    try {
        RebuildIndexable();
    } catch (...) {
        m_indexableValid = false;
        return 0;
    }
    return static_cast<int32_t>(m_indexable.size());
}

HRESULT CPdfDocument::GetObjectByIndex(int32_t index, IPdfObject** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // GetObjectCount also rebuilds m_indexable when needed, so it has to run before the element
    // access below.
    if (index < 0 || index >= GetObjectCount())
        return E_INVALIDARG;
    return LoadObject(m_indexable[static_cast<size_t>(index)], out);
}

// False means that no stream keyword can be there; true only means that there may be one. Whatever
// cannot be checked cheaply therefore counts as true.
bool CPdfDocument::MayHaveStreamData(int32_t index)
{
    if (index < 0 || index >= GetObjectCount())
        return false;
    IPdfXRefEntry* entry = m_indexable[static_cast<size_t>(index)];
    // An object inside an object stream cannot itself be a stream.
    if (entry->GetStreamNumber() >= 0)
        return false;
    // The listed copy may differ from the bytes in the file, so searching those would prove
    // nothing.
    if (FindModifiedByPosition(entry->GetPosition()) >= 0)
        return true;
    const INT64 offset = entry->GetOffset();
    const INT64 size = entry->GetSize();
    if (!m_reader || offset <= 0 || size <= 0 || size > kStreamKeywordWindow)
        return true;
    const INT64 fileSize = m_reader->GetFileSize();
    if (offset + size > fileSize)
        return true;
    const std::string_view bytes =
        m_readAhead.Bytes(*m_reader.Get(), offset, static_cast<UINT>(size), static_cast<UINT>(kStreamKeywordWindow));
    if (bytes.empty())
        return true;
    // The word can also occur in a string or a name, which at worst gives a needless true.
    return bytes.find("stream") != std::string_view::npos;
}

// S_FALSE comes both with a freshly loaded object and, with *out null, for an unknown number, so
// the pointer has to be tested as well.
HRESULT CPdfDocument::GetObject(int32_t number, IPdfObject** out, int32_t generation)
{
    if (out)
        *out = nullptr;
    ComPtr<IPdfObject> object;
    HRESULT hr = S_FALSE;
    // An entry takes precedence over the list; LoadObject itself then looks for a listed copy.
    if (IPdfXRefEntry* entry = m_entries->FindEntry(number, generation); IsObjectEntry(entry)) {
        hr = LoadObject(entry, object.Put());
    } else if (const int64_t found = FindModified(number, generation, -1, -1); found >= 0) {
        // Listed without an entry: created or handed to the document.
        object = ComPtr<IPdfObject>(m_modified[static_cast<size_t>(found)].object);
        hr = S_OK;
    }
    if (out && object)
        *out = object.Detach();
    return hr;
}

HRESULT CPdfDocument::GetObjectByReference(const char* text, int32_t length, IPdfObject** out)
{
    if (out)
        *out = nullptr;
    if (!text)
        return E_INVALIDARG;
    int generation = -1;
    const UINT size = length < 0 ? static_cast<UINT>(std::strlen(text)) : static_cast<UINT>(length);
    // For "12 0 R" this yields number 12 and generation 0; a negative number means that the text
    // is not a reference.
    const int number = CPdfUtil::PdfParseReference(text, size, &generation);
    if (number < 0)
        return E_FAIL;
    return GetObject(number, out, generation);
}

HRESULT CPdfDocument::LoadObject(IPdfXRefEntry* entry, IPdfObject** out)
{
    if (out)
        *out = nullptr;
    if (!entry)
        return E_INVALIDARG;
    if (!IsObjectEntry(entry))
        return E_FAIL;
    ComPtr<IPdfObject> object;
    HRESULT hr = E_OUTOFMEMORY;
    try {
        // This return leaves the mark in place on purpose: it belongs to the outer call, which is
        // still loading the entry and erases it when done.
        if (!m_loading.insert(entry).second)
            return E_FAIL;  // asked for again while it is being read (a reference cycle)
        hr = LoadObjectImpl(entry, object);
    } catch (...) {
        hr = E_OUTOFMEMORY;
    }
    // Reached after failures and exceptions too; otherwise the entry could never be loaded again.
    m_loading.erase(entry);
    if (SUCCEEDED(hr) && out)
        *out = object.Detach();
    return hr;
}

HRESULT CPdfDocument::LoadObjectImpl(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out)
{
    return entry->GetStreamNumber() >= 0 ? LoadContained(entry, out) : LoadDirect(entry, out);
}

HRESULT CPdfDocument::LoadDirect(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out)
{
    const INT64 position = entry->GetPosition();
    // A listed copy comes before the file, so changes that are not yet saved are seen. The number
    // is compared as well, because a position match alone does not prove that it is the same
    // object.
    if (const int64_t found = FindModifiedByPosition(position); found >= 0) {
        IPdfObject* listed = m_modified[static_cast<size_t>(found)].object;
        if (listed && listed->GetObjectNumber() == entry->GetObjectNumber()) {
            out = ComPtr<IPdfObject>(listed);
            return S_OK;
        }
    }
    // The bytes come from the source file (the offset); the object stands at its position,
    // which differs from the offset once the document was saved or positions were shifted.
    const INT64 offset = entry->GetOffset();
    // The size limit also keeps the cast to int32_t further down within range.
    if (!m_reader || position <= 0 || offset <= 0 || entry->GetSize() <= 0 || entry->GetSize() > kMostObjectSize)
        return E_FAIL;
    // Here S_FALSE means that the helper did not take the object and the full read below is
    // needed. Any other success means that out is ready, and it is reported as S_FALSE, the code
    // for a fresh load.
    if (const HRESULT hr = LoadLeavingStreamInFile(entry, out); hr != S_FALSE) {
        if (FAILED(hr))
            return hr;
        if (m_caching)
            if (const HRESULT listed = SetModifiedObject(out.Get(), true); FAILED(listed))
                return listed;
        return S_FALSE;
    }
    if (const HRESULT hr = m_reader->LoadWindow(offset, static_cast<UINT>(entry->GetSize()), kOriginStart); FAILED(hr))
        return hr;
    // This reference keeps the window alive even if the reader moves on to another one while the
    // object is being built.
    const ComPtr<IMemoryPartData> window(m_reader->GetWindow());
    const char* text = reinterpret_cast<const char*>(m_reader->GetWindowData());
    const UINT length = m_reader->GetWindowLength();
    if (!window || !text || length == 0)
        return E_FAIL;
    if (const HRESULT hr =
            CreateObjectFromText(out.Put(), this, position, text, static_cast<int32_t>(length), window.Get(), 1);
        FAILED(hr))
        return hr;
    if (m_caching)
        if (const HRESULT hr = SetModifiedObject(out.Get(), true); FAILED(hr))
            return hr;
    return S_FALSE;
}

// Only members whose document entry names this stream and index are listed, so expanding an
// older object stream never brings back a copy that a newer definition replaced.
HRESULT CPdfDocument::LoadContained(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out)
{
    const int32_t streamNumber = entry->GetStreamNumber();
    const int32_t streamIndex = entry->GetStreamIndex();
    // The match includes stream and index, so a listed object with the same number from another
    // place is not mistaken for this one.
    if (const int64_t found = FindModified(entry->GetObjectNumber(), -1, streamNumber, streamIndex); found >= 0) {
        out = ComPtr<IPdfObject>(m_modified[static_cast<size_t>(found)].object);
        return S_OK;
    }
    IPdfXRefEntry* holderEntry = m_entries->FindEntry(streamNumber, -1);
    if (!IsObjectEntry(holderEntry) || holderEntry->GetStreamNumber() >= 0)
        return E_FAIL;  // an object stream is always stored directly
    ComPtr<IPdfObject> holder;
    // Going through LoadObject gives the holder the same cycle check and the same use of the list
    // as any other object.
    if (const HRESULT hr = LoadObject(holderEntry, holder.Put()); FAILED(hr))
        return hr;
    ComPtr<IPdfStreamObject> stream;
    if (!holder || FAILED(holder.As(stream)) || !stream)
        return E_FAIL;
    ComPtr<IPdfPartCollection> members;
    if (const HRESULT hr = stream->GetObjects(members.Put()); FAILED(hr))
        return hr;
    if (!members)
        return E_FAIL;
    // The loop goes on after the wanted member is found, so that with caching on a single
    // expansion lists all current members.
    for (int32_t i = 0; i < members->GetCount(); ++i) {
        IPdfObject* member = members->GetObjectAt(i);
        if (!member)
            continue;
        IPdfXRefEntry* own = m_entries->FindEntry(member->GetObjectNumber(), -1);
        // If stream 20 holds object 9 at index 2 but the document's entry for 9 now points
        // directly into the file, its stream number is negative and the old copy is skipped.
        if (!IsObjectEntry(own) || own->GetStreamNumber() != streamNumber ||
            own->GetStreamIndex() != member->GetObjectStreamIndex())
            continue;
        if (own == entry)
            out = ComPtr<IPdfObject>(member);
        // A member that is already listed stays as it is, since it may carry changes that the
        // freshly expanded copy lacks.
        if (m_caching && FindModified(member->GetObjectNumber(), -1, streamNumber, member->GetObjectStreamIndex()) < 0)
            if (const HRESULT hr = SetModifiedObject(member, true); FAILED(hr))
                return hr;
    }
    // out is still empty when the stream has no member at the index that the entry names.
    return out ? S_FALSE : E_FAIL;
}

HRESULT CPdfDocument::LoadObjects(IPdfXRefEntryCollection* entries, IPdfPartCollection** out)
{
    if (out)
        *out = nullptr;
    if (!entries)
        return E_INVALIDARG;
    ComPtr<IPdfPartCollection> objects = NewPdfPartCollection();
    if (!objects)
        return E_OUTOFMEMORY;
    for (int32_t i = 0; i < entries->GetCount(); ++i) {
        ComPtr<IPdfObject> object;
        // Entries that fail to load are left out, so the result can be shorter than the input and
        // its indices need not line up with it.
        if (SUCCEEDED(LoadObject(entries->GetItem(i), object.Put())) && object)
            objects->Insert(object.Get(), -1, 0, nullptr);
    }
    if (out)
        *out = objects.Detach();
    return S_OK;
}

// --- encryption ---

IPdfObject* CPdfDocument::GetEncrypt()
{
    // The holder found once is kept for later calls. The returned pointer is borrowed, so callers
    // must not release it.
    if (m_encryptHolder)
        return m_encryptHolder.Get();
    for (const ComPtr<IPdfXRef>& section : m_sections) {
        IPdfDictionary* dictionary = section->GetDictionary();
        if (!dictionary || dictionary->HasKey("Encrypt") != S_OK)
            continue;
        ComPtr<IPdfPartBase> value;
        // resolveToValue is false because the object itself is wanted; its bare value would not
        // pass the ObjectOf test below.
        const HRESULT hr = dictionary->GetValue("Encrypt", value.Put(), this, 0, false);
        if (const ComPtr<IPdfObject> object = ObjectOf(value.Get()); SUCCEEDED(hr) && object) {
            // With replace false, a copy that is already listed keeps its place.
            SetModifiedObject(object.Get(), false);
            m_encryptHolder = object;
            return object.Get();
        }
        // A direct dictionary, an unresolved reference or anything else: the file is still
        // encrypted, so an object carrying the value (or an empty dictionary) is handed out.
        // Even without memory for a holder, the section itself stands for the encryption.
        IPdfObject* const standIn = section.Get();
        return GuardedCall(standIn, [&]() -> IPdfObject* {
            // Number 0 is never an in-use object in a PDF, so the made-up holder cannot be
            // confused with a real one. A direct "<</V 2>>" becomes "0 0 obj", the dictionary and
            // "endobj" on separate lines.
            std::string text = "0 0 obj\n";
            if (value && value->GetConstText() && value->GetDataLength() > 0)
                text.append(value->GetConstText(), value->GetDataLength());
            else
                text += "<<>>";
            text += "\nendobj\n";
            ComPtr<IPdfObject> holder;
            // text is local to this lambda, hence the null owner and the final 0, where LoadDirect
            // passes its window and 1.
            if (SUCCEEDED(CreateObjectFromText(holder.Put(), this, 0, text.data(), static_cast<int32_t>(text.size()),
                                               nullptr, 0)) &&
                holder) {
                m_encryptHolder = holder;
                return holder.Get();
            }
            // The section is not stored as the holder, so a later call tries again to build one.
            return standIn;
        });
    }
    return nullptr;
}

const char16_t* CPdfDocument::GetPath() { return m_reader ? m_reader->GetPath() : nullptr; }

TRIMORA_API HRESULT CreatePdfDocument(IPdfDocument** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ComPtr<CPdfDocument> document = NewPdfDocument();
    if (!document)
        return E_OUTOFMEMORY;
    *out = document.Detach();
    return S_OK;
}
