// Construction: new cross-reference sections, new objects in front of a section, a new
// catalog with an empty page tree and new pages, and the position moves they need.
//
// Positions of new pieces are provisional: saving lays every piece out again. They are kept
// consistent meanwhile, so that every entry, listed part and section still agree on where
// each piece lies.
#include <algorithm>
#include <climits>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_page.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "engine/pdf/pdf_xref_section.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

std::string_view TextOf(IPdfPartBase* part) noexcept
{
    if (!part || !part->GetConstText())
        return {};
    return std::string_view(part->GetConstText(), part->GetDataLength());
}

// Item index of a direct /ID array, when it is a string; empty otherwise.
std::string_view IdItem(IPdfDictionary* dictionary, int32_t index, ComPtr<IPdfPartBase>& holder)
{
    ComPtr<IPdfArray> id;
    if (!dictionary || FAILED(dictionary->GetValue("ID", holder.Put(), nullptr, 0, false)) || !holder ||
        FAILED(holder.As(id)) || !id)
        return {};
    UINT length = 0;
    const char* text = id->GetItemText(index, &length, nullptr, 1);
    if (!text || length < 2)
        return {};
    const std::string_view item(text, length);
    const bool hexString = item.front() == '<' && item[1] != '<' && item.back() == '>';
    const bool literalString = item.front() == '(' && item.back() == ')';
    return hexString || literalString ? item : std::string_view();
}

// A new section keeps the document's identity: /ID [first <new>] when the newest section has
// an /ID, the new section's own second half kept.
void CopyDocumentId(IPdfXRef* newest, IPdfXRef* section)
{
    ComPtr<IPdfPartBase> oldHolder;
    ComPtr<IPdfPartBase> newHolder;
    IPdfDictionary* dictionary = section->GetDictionary();
    const std::string_view first = IdItem(newest->GetDictionary(), 0, oldHolder);
    const std::string_view second = IdItem(dictionary, 1, newHolder);
    if (first.empty() || second.empty())
        return;
    const std::string id = "[" + std::string(first) + std::string(second) + "]";
    dictionary->SetValueText("ID", id.data(), static_cast<int32_t>(id.size()), "");
}

}  // namespace

HRESULT CPdfDocument::RelocatePosition(INT64 oldPosition, INT64 newPosition)
{
    for (const ComPtr<IPdfXRef>& section : m_sections)
        section->RelocatePosition(oldPosition, newPosition);
    return S_OK;
}

void CPdfDocument::MoveListedPart(INT64 from, INT64 to)
{
    const int64_t found = FindModifiedByPosition(from);
    if (found < 0)
        return;
    const size_t index = static_cast<size_t>(found);
    ModifiedSlot& slot = m_modified[index];
    if (auto old = m_modifiedByPosition.find(slot.position); old != m_modifiedByPosition.end())
        std::erase(old->second, index);
    slot.part->SetOffset(to);
    slot.position = to;
    if (to != 0) {
        auto& slots = m_modifiedByPosition[to];
        slots.insert(std::upper_bound(slots.begin(), slots.end(), index), index);
    }
}

HRESULT CPdfDocument::ShiftPositions(INT64 from, UINT delta)
{
    return GuardedCall(E_OUTOFMEMORY, [&] { return ShiftPositionsImpl(from, delta); });
}

HRESULT CPdfDocument::ShiftPositionsImpl(INT64 from, UINT delta)
{
    m_entries->Sort(PDF_XREF_COMPARE_LOCATION);
    m_indexableValid = false;
    if (delta == 0)
        return S_OK;
    // Each shift is a pass of its own: a value a former shift moved may move again.
    for (const ComPtr<IPdfXRef>& section : m_sections)
        section->ClearRelocations();
    const uint64_t start = static_cast<uint64_t>(from);
    // From the end, so that a moved position never meets one not moved yet.
    for (int32_t i = m_entries->GetCount(); i-- > 0;) {
        IPdfXRefEntry* entry = m_entries->GetItem(i);
        if (!entry || entry->GetStreamNumber() >= 0)
            continue;  // inside an object stream: it has no position of its own
        const INT64 old = entry->GetPosition();
        if (old < 0)
            continue;  // unknown: sorts after every known position
        if (static_cast<uint64_t>(old) < start)
            break;
        if (old > INT64_MAX - static_cast<INT64>(delta))
            return E_FAIL;
        const INT64 moved = old + static_cast<INT64>(delta);
        RelocatePosition(old, moved);
        MoveListedPart(old, moved);
        // A section made here is not listed, and moves with its own entry.
        for (const ComPtr<IPdfXRef>& section : m_sections)
            if (section->GetOffset() == old)
                section->SetOffset(moved);
        entry->SetPosition(moved);
    }
    return S_OK;
}

HRESULT CPdfDocument::AddXRefSection(IPdfXRef** out)
{
    if (out)
        *out = nullptr;
    return GuardedCall(E_OUTOFMEMORY, [&] { return AddXRefSectionImpl(out); });
}

HRESULT CPdfDocument::AddXRefSectionImpl(IPdfXRef** out)
{
    if (m_sections.empty() || !m_reader)
        return E_FAIL;  // never loaded
    m_entries->Sort(PDF_XREF_COMPARE_LOCATION);
    m_indexableValid = false;
    ComPtr<CPdfXRef> section;
    if (const HRESULT hr = NewPdfXRef(this, section); FAILED(hr))
        return hr;
    if (const HRESULT hr = section->InitEmpty(); FAILED(hr))
        return hr;
    IPdfTrailer* trailer = section->GetTrailer();
    if (!trailer)
        return E_FAIL;
    const INT64 position = m_reader->GetFileSize();
    section->SetOffset(position);
    trailer->SetOffset(position + 1);
    // This cuts the trailer anew: its dictionary is taken only afterwards.
    if (const HRESULT hr = trailer->SetIntegerValue(position, 10, nullptr); FAILED(hr))
        return hr;
    IPdfDictionary* dictionary = section->GetDictionary();
    if (!dictionary)
        return E_FAIL;

    // The catalog reference as written, so that the new section names the same object.
    if (IPdfXRef* named = SectionFor("Root"))
        if (IPdfDictionary* source = named->GetDictionary()) {
            ComPtr<IPdfPartBase> root;
            if (SUCCEEDED(source->GetValue("Root", root.Put(), nullptr, 0, false)))
                if (const std::string_view text = TextOf(root.Get()); !text.empty())
                    dictionary->SetValueText("Root", text.data(), static_cast<int32_t>(text.size()), " ");
        }
    // The newest section is the one startxref names: the new one follows it.
    IPdfXRef* newest = m_sections.front().Get();
    CopyDocumentId(newest, section.Get());
    if (const HRESULT hr = dictionary->SetInteger("Prev", newest->GetOffset(), " "); FAILED(hr))
        return hr;

    ComPtr<IPdfXRefEntry> own = NewPdfXRefEntry(position, section->GetTextLength(), true);
    if (!own)
        return E_OUTOFMEMORY;
    m_sections.insert(m_sections.begin(), ComPtr<IPdfXRef>(section.Get()));
    if (m_entries->InsertEntry(own.Get(), -1, 0, nullptr) < 0) {
        m_sections.erase(m_sections.begin());
        return E_OUTOFMEMORY;
    }
    if (out)
        *out = section.Detach();
    return S_OK;
}

HRESULT CPdfDocument::NextObjectNumber(int32_t& number) noexcept
{
    int32_t highest = 0;
    const int32_t count = m_entries->GetCount();
    for (int32_t i = 0; i < count; ++i)
        if (IPdfXRefEntry* entry = m_entries->GetItem(i); entry && !entry->IsSectionEntry())
            highest = std::max(highest, entry->GetObjectNumber());
    for (const ModifiedSlot& slot : m_modified)
        if (slot.part && slot.object)
            highest = std::max(highest, slot.object->GetObjectNumber());
    if (highest == INT32_MAX)
        return E_FAIL;
    number = highest + 1;
    return S_OK;
}

HRESULT CPdfDocument::PlaceNewObject(IPdfXRef* section, IPdfObject* object)
{
    if (const HRESULT hr = object->InitEmpty(); FAILED(hr))
        return hr;
    int32_t number = 0;
    if (const HRESULT hr = NextObjectNumber(number); FAILED(hr))
        return hr;
    const INT64 position = section->GetOffset();
    const UINT length = object->GetTextLength();
    if (position < 0 || position > INT64_MAX - static_cast<INT64>(length))
        return E_FAIL;
    object->SetOffset(position);

    // The object takes the bytes in front of the section, which moves back by their length.
    if (const HRESULT hr = ShiftPositionsImpl(position, length); FAILED(hr))
        return hr;
    const INT64 moved = position + static_cast<INT64>(length);
    RelocatePosition(position, moved);
    MoveListedPart(position, moved);
    section->SetOffset(moved);

    object->SetObjectNumber(number);
    ComPtr<IPdfXRefEntry> entry;
    if (const HRESULT hr = section->AddObjectEntry(object, entry.Put()); FAILED(hr))
        return hr;
    if (!entry)
        return E_FAIL;
    entry->SetPosition(position);
    entry->SetSize(object->GetTextLength());
    if (m_entries->InsertEntry(entry.Get(), -1, 0, nullptr) < 0)
        return E_OUTOFMEMORY;
    m_indexableValid = false;
    return UpdateObject(object);
}

HRESULT CPdfDocument::CreateObject(IPdfXRef* section, IPdfObject** out)
{
    if (out)
        *out = nullptr;
    if (!section || !HoldsSection(section))
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        ComPtr<IPdfObject> object;
        if (const HRESULT hr = NewPdfObject(this, object); FAILED(hr))
            return hr;
        if (const HRESULT hr = PlaceNewObject(section, object.Get()); FAILED(hr))
            return hr;
        if (out)
            *out = object.Detach();
        return S_OK;
    });
}

HRESULT CPdfDocument::CreateCatalog(IPdfXRef* section)
{
    return GuardedCall(E_OUTOFMEMORY, [&] { return CreateCatalogImpl(section); });
}

// The page-tree root is made a page-tree node at once, so that it answers as one as soon as a
// catalog names it.
HRESULT CPdfDocument::CreateCatalogImpl(IPdfXRef* section)
{
    if (!section && m_sections.empty())
        return E_FAIL;
    if (!section)
        section = m_sections.front().Get();
    ComPtr<IPdfObject> catalog;
    if (const HRESULT hr = CreateObject(section, catalog.Put()); FAILED(hr))
        return hr;
    ComPtr<IPdfPagesObject> pages;
    if (const HRESULT hr = NewPdfPagesObject(this, pages); FAILED(hr))
        return hr;
    if (const HRESULT hr = PlaceNewObject(section, pages.Get()); FAILED(hr))
        return hr;

    IPdfDictionary* catalogDictionary = catalog->GetDictionary();
    IPdfDictionary* pagesDictionary = pages->GetDictionary();
    if (!catalogDictionary || !pagesDictionary)
        return E_FAIL;
    catalogDictionary->SetValueText("Type", "Catalog", -1, PDF_SEPARATOR_NAME);
    catalogDictionary->SetReference("Pages", pages.Get(), PDF_SEPARATOR_VALUE);
    catalogDictionary->SetValueText("Lang", "(ja-JP)", -1, PDF_SEPARATOR_VALUE);
    pagesDictionary->SetValueText("Type", "Pages", -1, PDF_SEPARATOR_NAME);
    pagesDictionary->SetInteger("Count", 0, PDF_SEPARATOR_VALUE);
    pagesDictionary->SetValueText("Kids", "[]", -1, "");
    return S_OK;
}

HRESULT CPdfDocument::AddPage(IPdfXRef* section, IPdfObject** out)
{
    if (out)
        *out = nullptr;
    return GuardedCall(E_OUTOFMEMORY, [&] { return AddPageImpl(section, out); });
}

// /Kids is checked before the page is made, so a tree that cannot take it gains no object.
// The page is a page object at once, and the root's changed /Kids goes back into its
// dictionary (a value part is a copy). The page hangs directly under the root, its only
// ancestor, whose /Count grows by one (an indirect /Count is read through the document and
// replaced by the direct number).
HRESULT CPdfDocument::AddPageImpl(IPdfXRef* section, IPdfObject** out)
{
    if (section && !HoldsSection(section))
        return E_INVALIDARG;
    ComPtr<IPdfPagesObject> root;
    if (const HRESULT hr = GetPagesRoot(root.Put(), section); FAILED(hr))
        return hr;
    ComPtr<IPdfArray> kids;
    if (const HRESULT hr = PdfPageTreeKids(root.Get(), kids); FAILED(hr))
        return hr;
    if (!section)
        section = m_sections.front().Get();  // GetPagesRoot succeeded: there are sections

    ComPtr<IPdfPageObject> page;
    if (const HRESULT hr = NewPdfPageObject(this, page); FAILED(hr))
        return hr;
    if (const HRESULT hr = PlaceNewObject(section, page.Get()); FAILED(hr))
        return hr;
    IPdfDictionary* pageDictionary = page->GetDictionary();
    if (!pageDictionary)
        return E_FAIL;
    pageDictionary->SetValueText("Type", "Page", -1, PDF_SEPARATOR_NAME);
    pageDictionary->SetReference("Parent", root.Get(), PDF_SEPARATOR_VALUE);

    if (kids->AddItemReference(page.Get(), 0) < 0)
        return E_FAIL;
    IPdfDictionary* rootDictionary = root->GetDictionary();
    if (const HRESULT hr = rootDictionary->SetPartValue("Kids", kids.Get(), ""); FAILED(hr))
        return hr;
    const INT64 count = std::clamp<INT64>(rootDictionary->GetInteger("Count", 0, nullptr, this, 0), 0, INT32_MAX - 1);
    if (const HRESULT hr = rootDictionary->SetInteger("Count", count + 1, PDF_SEPARATOR_VALUE); FAILED(hr))
        return hr;
    if (const HRESULT hr = UpdateObject(root.Get()); FAILED(hr))
        return hr;
    if (out)
        *out = page.Detach();
    return S_OK;
}
