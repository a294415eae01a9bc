// The document-level objects named from a section's dictionary: /Info, the catalog (/Root),
// the page-tree root (/Pages of the catalog) and its kids.
#include <algorithm>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/pdf_page.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_page.h"
#include "trimora/result_codes.h"

IPdfXRef* CPdfDocument::SectionFor(const char* key) noexcept
{
    if (m_sections.empty())
        return nullptr;
    // A hybrid file keeps /Root and /Info in its classic trailer only, so the key is looked
    // for in every section, the first one first.
    for (const ComPtr<IPdfXRef>& section : m_sections)
        if (IPdfDictionary* dictionary = section->GetDictionary(); dictionary && dictionary->HasKey(key) == S_OK)
            return section.Get();
    return m_sections.front().Get();
}

bool CPdfDocument::HoldsSection(IPdfXRef* section) const noexcept
{
    return std::any_of(m_sections.begin(), m_sections.end(),
                       [section](const ComPtr<IPdfXRef>& held) { return held.Get() == section; });
}

HRESULT CPdfDocument::GetSectionObject(const char* key, IPdfDictionary** dictionary, IPdfObject** object,
                                       IPdfXRef* section)
{
    if (dictionary)
        *dictionary = nullptr;
    if (object)
        *object = nullptr;
    if (!section)
        section = SectionFor(key);
    if (!section)
        return E_FAIL;  // never loaded
    IPdfDictionary* sectionDictionary = section->GetDictionary();
    if (!sectionDictionary)
        return TRIMORA_E_NOT_FOUND;  // a table without a trailer names nothing
    ComPtr<IPdfPartBase> value;
    if (const HRESULT hr = sectionDictionary->GetValue(key, value.Put(), this, 0, false); FAILED(hr))
        return hr;
    ComPtr<IPdfObject> found;
    if (!value || FAILED(value.As(found)) || !found)
        return E_FAIL;  // a direct value or a reference that names nothing
    if (dictionary)
        HandOut(found->GetDictionary(), dictionary);
    if (object)
        *object = found.Detach();
    return S_OK;
}

HRESULT CPdfDocument::GetInfo(IPdfDictionary** dictionary, IPdfObject** object, IPdfXRef* section)
{
    return GuardedCall(E_OUTOFMEMORY, [&] { return GetSectionObject("Info", dictionary, object, section); });
}

HRESULT CPdfDocument::GetRoot(IPdfDictionary** dictionary, IPdfObject** object, IPdfXRef* section)
{
    return GuardedCall(E_OUTOFMEMORY, [&] { return GetSectionObject("Root", dictionary, object, section); });
}

HRESULT CPdfDocument::GetPagesRoot(IPdfPagesObject** out, IPdfXRef* section)
{
    if (out)
        *out = nullptr;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        ComPtr<IPdfDictionary> catalog;
        if (const HRESULT hr = GetRoot(catalog.Put(), nullptr, section); FAILED(hr))
            return hr;
        if (!catalog)
            return E_FAIL;  // the catalog's value is no dictionary
        ComPtr<IPdfPartBase> value;
        if (const HRESULT hr = catalog->GetValue("Pages", value.Put(), this, 0, false); FAILED(hr))
            return hr;
        ComPtr<IPdfPagesObject> root;
        if (!value || FAILED(value.As(root)) || !root)
            return E_FAIL;  // not an object of /Type /Pages
        if (out)
            *out = root.Detach();
        return S_OK;
    });
}

HRESULT CPdfDocument::GetKids(int32_t index, IPdfObject** out, IPdfXRef* section)
{
    if (out)
        *out = nullptr;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        ComPtr<IPdfPagesObject> root;
        if (const HRESULT hr = GetPagesRoot(root.Put(), section); FAILED(hr))
            return hr;
        ComPtr<IPdfArray> kids;
        if (const HRESULT hr = PdfPageTreeKids(root.Get(), kids); FAILED(hr))
            return hr;
        // Each kid is one reference, three items.
        UINT length = 0;
        const char* text = kids->GetItemText(index, &length, nullptr, 3);
        if (!text)
            return TRIMORA_E_UNKNOWN_FORMAT;
        ComPtr<IPdfObject> kid;
        if (const HRESULT hr = GetObjectByReference(text, static_cast<int32_t>(length), kid.Put()); FAILED(hr))
            return hr;
        if (out)
            *out = kid.Detach();
        return S_OK;
    });
}

int32_t CPdfDocument::GetPageCountEx()
{
    ComPtr<IPdfPagesObject> root;
    if (FAILED(GetPagesRoot(root.Put(), nullptr)) || !root)
        return -1;
    return root->GetPageCount();
}
