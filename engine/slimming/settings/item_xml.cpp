/*
 * Writes a work item's state as attributes of one XML element with up to two child elements, and
 * reads it back. Both directions go through an ItemStoredFields copy: saving takes the copy and
 * writes from it, loading overwrites the copy from the element and hands it back to the state in
 * one last step. The item's own parameter and rule pair write and read themselves through their
 * XML interface, called by SaveChild and LoadChild. The attribute and child names must stay the
 * same in both functions, or stored items lose those values.
 */
#include "engine/slimming/settings/item_xml.h"

#include <libxml/tree.h>

#include <initializer_list>
#include <new>
#include <utility>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/naming/file_name_change_pair.h"
#include "engine/slimming/params/param.h"
#include "engine/slimming/settings/xml_attributes.h"
#include "engine/slimming/settings/xml_serializable_base.h"

namespace {

constexpr char kPairElement[] = "ItemNameChanges";

HRESULT SaveChild(IUnknown* object, xmlNode* element, const char* name, DWORD flags) noexcept
{
    // An absent object is a success without a child element; on loading, the missing child then
    // leaves the held object alone.
    if (!object)
        return S_OK;
    const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(object);
    return xml ? xml->SaveAsChild(element, name, nullptr, flags) : E_NOTIMPL;
}

// object when it loads from the child name, else held.
template <class I>
void LoadChild(ComPtr<I>& held, ComPtr<I> object, xmlNode* element, const char* name, DWORD flags) noexcept
{
    // The load goes into a new object, and held is replaced only after success, so a child that
    // fails halfway leaves no trace.
    const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(object.Get());
    if (xml && SUCCEEDED(xml->LoadFromChild(element, name, flags)))
        held = std::move(object);
}

}  // namespace

HRESULT SaveItemToNode(const ItemState& state, xmlNode* element, const char* className, DWORD flags) noexcept
{
    return GuardedCall([&]() -> HRESULT {
        if (!element)
            return E_INVALIDARG;
        const ItemStoredFields f = state.GetStoredFields();
        // From here on each step runs only while hr is a success, so the first failure skips the
        // rest and its code is returned.
        HRESULT hr = SetUtf8Attribute(element, "ClassName", className ? className : "");
        if (SUCCEEDED(hr))
            hr = SetHexAttribute(element, "Status", f.status);
        // The cast keeps all 32 bits: E_FAIL is written as 0x80004005, and the cast back in
        // LoadItemFromNode gives the same negative HRESULT.
        if (SUCCEEDED(hr))
            hr = SetHexAttribute(element, "ResultCode", static_cast<DWORD>(f.result));
        if (SUCCEEDED(hr))
            hr = SetHexAttribute(element, "DataType", f.dataType);
        // The first entry spells out std::pair so that the list's type can be deduced; the others
        // convert to it. The texts are held by pointer into f, so no string is copied.
        for (auto [name, text] : {std::pair{"OriginalFileName", &f.originalFileName},
                                  {"OriginalNewFileName", &f.originalNewFileName},
                                  {"OutputFileName", &f.outputFileName},
                                  {"OutputPath", &f.outputPath}})
            if (SUCCEEDED(hr))
                hr = SetTextAttribute(element, name, *text);
        if (SUCCEEDED(hr))
            hr = SetInt64Attribute(element, "OriginalFileSize", f.originalSize);
        if (SUCCEEDED(hr))
            hr = SetInt64Attribute(element, "OutputFileSize", f.outputSize);
        for (auto [name, value] : {std::pair{"IsAutoOutputFileName", f.autoOutputFileName},
                                   {"IsDelayTrimoraParam", f.delayParam},
                                   {"IsDelayFileNameChanges", f.delayPair}})
            if (SUCCEEDED(hr))
                hr = SetBoolAttribute(element, name, value);
        // No name is passed, yet loading looks for ElementName_TrimoraParam, so the parameter's
        // own element name has to be that one.
        if (SUCCEEDED(hr))
            hr = SaveChild(f.param.Get(), element, nullptr, flags);
        if (SUCCEEDED(hr))
            hr = SaveChild(f.pair.Get(), element, kPairElement, flags);
        return hr;
    });
}

HRESULT LoadItemFromNode(ItemState& state, xmlNode* element, DWORD flags) noexcept
{
    return GuardedCall([&]() -> HRESULT {
        // Starting from the current fields gives status, result, data type and sizes a fallback
        // when their attribute is absent.
        ItemStoredFields f = state.GetStoredFields();
        f.status = GetHexAttribute(element, "Status", f.status);
        f.result = static_cast<HRESULT>(GetHexAttribute(element, "ResultCode", static_cast<DWORD>(f.result)));
        f.dataType = GetHexAttribute(element, "DataType", f.dataType);
        // A missing name is empty; one that is not UTF-8 refuses the item rather than naming
        // another file.
        for (auto [name, text] : {std::pair{"OriginalFileName", &f.originalFileName},
                                  {"OriginalNewFileName", &f.originalNewFileName},
                                  {"OutputFileName", &f.outputFileName},
                                  {"OutputPath", &f.outputPath}})
            if (GetTextAttribute(element, name, *text) == XmlTextRead::Invalid)
                return E_FAIL;
        f.originalSize = GetInt64Attribute(element, "OriginalFileSize", f.originalSize);
        f.outputSize = GetInt64Attribute(element, "OutputFileSize", f.outputSize);
        // Unlike the numbers above, an absent flag becomes false whatever the state held before.
        f.autoOutputFileName = GetBoolAttribute(element, "IsAutoOutputFileName", false);
        f.delayParam = GetBoolAttribute(element, "IsDelayTrimoraParam", false);
        f.delayPair = GetBoolAttribute(element, "IsDelayFileNameChanges", false);
        LoadChild(f.param, NewEmptyTrimoraParam(), element, ElementName_TrimoraParam, flags);
        LoadChild(f.pair, NewFileNameChanges(nullptr, nullptr), element, kPairElement, flags);
        // The one change to the state. A return or exception before this point drops only the
        // copy.
        state.SetStoredFields(std::move(f));
        return S_OK;
    });
}
