// The XML form of a parameter list: its read-only flag and one "TrimoraParam" element per
// entry under "Items".
#include <libxml/tree.h>

#include "engine/foundation/debug_trace.h"
#include "engine/slimming/params/param.h"
#include "engine/slimming/params/param_list.h"
#include "engine/slimming/settings/xml_attributes.h"

namespace {

// The entries hear nothing of the item-status mask.
constexpr DWORD EntryFlags(DWORD flags) noexcept { return flags & 0xFFFF0000; }

}  // namespace

HRESULT CTrimoraParams::SaveToNode(xmlNode* element, DWORD flags)
{
    if (!element)
        return E_INVALIDARG;
    HRESULT hr = SetUtf8Attribute(element, "ClassName", ElementName_TrimoraParams);
    if (SUCCEEDED(hr))
        hr = SetBoolAttribute(element, "IsReadOnly", m_readOnly);
    if (FAILED(hr))
        return hr;
    xmlNode* items = NewChildElement(element, "Items");
    if (!items)
        return E_OUTOFMEMORY;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const ComPtr<ITrimoraXmlSerializable> entry = XmlSerializableOf(GetItem(i));
        if (!entry) {
            DebugPrintA("TrimoraParams: entry %d has no XML form and is left out\n", static_cast<int>(i));
            continue;
        }
        // An entry that cannot be written would silently change the list: the whole list fails.
        hr = entry->SaveAsChild(items, nullptr, nullptr, EntryFlags(flags));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CTrimoraParams::LoadFromNode(xmlNode* element, DWORD flags)
{
    Clear();
    if (!HasClassName(element, ElementName_TrimoraParams))
        return E_FAIL;
    // Set before the entries, so a list stored read-only loads without them.
    m_readOnly = GetBoolAttribute(element, "IsReadOnly", false);
    xmlNode* items = FindChildNode(element, "Items");
    if (!items)
        return S_OK;
    for (xmlNode* child = items->children; child; child = child->next) {
        const ComPtr<ITrimoraParam> param = NewEmptyTrimoraParam();
        const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(param.Get());
        if (!xml)
            return E_OUTOFMEMORY;
        if (SUCCEEDED(xml->LoadFromNode(child, EntryFlags(flags))))
            Insert(param.Get(), -1, 0, nullptr);
    }
    return S_OK;
}
