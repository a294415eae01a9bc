/*
 * Saves an object as one child element of a parent and loads it from the child of that name.
 * SaveToNode and LoadFromNode handle the content; the code here makes, finds, attaches or frees
 * the element around it.
 */
#include "engine/slimming/settings/xml_serializable_base.h"

#include <libxml/tree.h>

#include "engine/slimming/settings/xml_attributes.h"
#include "trimora/result_codes.h"

HRESULT SaveXmlChild(ITrimoraXmlSerializable& object, xmlNode* parent, const char* name, xmlNode** element,
                     DWORD flags) noexcept
{
    if (element)
        *element = nullptr;
    if (!parent || !name)
        return E_INVALIDARG;
    xmlNode* node = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(name));
    if (!node)
        return E_OUTOFMEMORY;
    // The object fills the element while it is still outside the tree, so a failed save leaves
    // parent unchanged. SaveToNode therefore cannot reach a parent from the node.
    const HRESULT hr = object.SaveToNode(node, flags);
    if (FAILED(hr)) {
        xmlFreeNode(node);
        return hr;
    }
    if (!xmlAddChild(parent, node)) {
        xmlFreeNode(node);
        return E_FAIL;
    }
    if (element)
        *element = node;
    // Returns hr, not S_OK, so that another success code of SaveToNode reaches the caller.
    return hr;
}

HRESULT LoadXmlChild(ITrimoraXmlSerializable& object, xmlNode* parent, const char* name, DWORD flags) noexcept
{
    if (!parent || !name)
        return E_INVALIDARG;
    xmlNode* child = FindChildNode(parent, name);
    return child ? object.LoadFromNode(child, flags) : TRIMORA_E_NOT_FOUND;
}

ComPtr<ITrimoraXmlSerializable> XmlSerializableOf(IUnknown* object) noexcept
{
    ComPtr<ITrimoraXmlSerializable> xml;
    if (object && FAILED(object->QueryInterface(IID_ITrimoraXmlSerializable, reinterpret_cast<void**>(xml.Put()))))
        xml.Reset();
    return xml;
}
