/*
 * Turns typed values into XML attributes and back on top of libxml2. The number and flag setters
 * produce plain ASCII and go straight to SetChecked, while the text setters first check what they
 * are given, since SetChecked itself does not. The typed getters fetch through GetAttributeText,
 * whose owning pointer frees libxml2's copy once the value is parsed. The remaining functions
 * find, create and compare nodes by name.
 */
#include "engine/slimming/settings/xml_attributes.h"

#include <new>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_numbers.h"
#include "engine/foundation/xml_safe_text.h"
#include "platform/format.h"
#include "platform/utf.h"
#include "trimora/result_codes.h"

namespace {

const xmlChar* Xml(const char* text) noexcept { return reinterpret_cast<const xmlChar*>(text); }
const char* Narrow(const xmlChar* text) noexcept { return reinterpret_cast<const char*>(text); }

// Stores checked UTF-8 (terminated) as the attribute.
HRESULT SetChecked(xmlNode* element, const char* name, const char* text) noexcept
{
    if (!element || !name)
        return E_INVALIDARG;
    // xmlSetProp copies the text, so callers may pass a stack buffer or a temporary string.
    return xmlSetProp(element, Xml(name), Xml(text)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetNumber(xmlNode* element, const char* name, const char* format, auto value) noexcept
{
    // The longest result is a 64-bit decimal: a sign, 19 digits and the terminator make 21
    // characters.
    char buffer[64];
    if (plat::Format(buffer, sizeof buffer, format, value) < 0)
        return E_FAIL;
    return SetChecked(element, name, buffer);
}

HRESULT RemoveAttribute(xmlNode* element, const char* name) noexcept
{
    if (!element || !name)
        return E_INVALIDARG;
    xmlUnsetProp(element, Xml(name));  // absent already is as good as removed
    return S_OK;
}

}  // namespace

bool XmlNameIs(const xmlChar* text, const char* name) noexcept
{
    return text && name && xmlStrcmp(text, Xml(name)) == 0;
}

HRESULT SetHexAttribute(xmlNode* element, const char* name, DWORD value) noexcept
{
    // Padded with zeros to eight digits, so 255 is written as "000000ff".
    return SetNumber(element, name, "%08x", static_cast<unsigned>(value));
}

HRESULT SetIntAttribute(xmlNode* element, const char* name, int32_t value) noexcept
{
    return SetNumber(element, name, "%d", static_cast<int>(value));
}

HRESULT SetInt64Attribute(xmlNode* element, const char* name, INT64 value) noexcept
{
    return SetNumber(element, name, "%lld", static_cast<long long>(value));
}

HRESULT SetBoolAttribute(xmlNode* element, const char* name, bool value) noexcept
{
    return SetChecked(element, name, value ? "true" : "false");
}

HRESULT SetTextAttribute(xmlNode* element, const char* name, std::u16string_view text) noexcept
{
    return GuardedCall([&]() -> HRESULT {
        // Empty is handled before the checks, and the removal makes a later GetTextAttribute
        // report Missing.
        if (text.empty())
            return RemoveAttribute(element, name);
        std::string utf8;
        if (!IsXmlSafeText(text) || !plat::Utf16ToUtf8(text, utf8))
            return E_INVALIDARG;
        return SetChecked(element, name, utf8.c_str());
    });
}

HRESULT SetUtf8Attribute(xmlNode* element, const char* name, std::string_view text) noexcept
{
    return GuardedCall([&]() -> HRESULT {
        if (text.empty())
            return RemoveAttribute(element, name);
        if (!IsXmlSafeUtf8(text))
            return E_INVALIDARG;
        // A string_view need not end in a zero, which libxml2 relies on, so the text is first
        // copied into a terminated string.
        return SetChecked(element, name, std::string(text).c_str());
    });
}

XmlStringPtr GetAttributeText(xmlNode* element, const char* name) noexcept
{
    // FindChildNode can return a text or comment node, and those carry no attributes.
    if (!element || !name || element->type != XML_ELEMENT_NODE)
        return nullptr;
    return XmlStringPtr(xmlGetProp(element, Xml(name)));
}

DWORD GetHexAttribute(xmlNode* element, const char* name, DWORD defaultValue) noexcept
{
    const XmlStringPtr text = GetAttributeText(element, name);
    if (!text)
        return defaultValue;
    return static_cast<DWORD>(ParseHex(Narrow(text.get()), kWholeText, defaultValue, nullptr));
}

int32_t GetIntAttribute(xmlNode* element, const char* name, int32_t defaultValue) noexcept
{
    // Only the low 32 bits are kept: "4294967301" reads as 5 and "4294967295" as -1. A default of
    // -1 is widened with its sign and comes back as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(GetInt64Attribute(element, name, defaultValue)));
}

INT64 GetInt64Attribute(xmlNode* element, const char* name, INT64 defaultValue) noexcept
{
    const XmlStringPtr text = GetAttributeText(element, name);
    if (!text)
        return defaultValue;
    return ParseInt64(Narrow(text.get()), kWholeText, defaultValue, nullptr);
}

bool GetBoolAttribute(xmlNode* element, const char* name, bool defaultValue) noexcept
{
    const XmlStringPtr text = GetAttributeText(element, name);
    if (!text)
        return defaultValue;
    return ParseBoolA(Narrow(text.get()), kWholeText, defaultValue);
}

XmlTextRead GetTextAttribute(xmlNode* element, const char* name, std::u16string& out)
{
    out.clear();
    const XmlStringPtr text = GetAttributeText(element, name);
    if (!text)
        return XmlTextRead::Missing;
    if (plat::Utf8ToUtf16(Narrow(text.get()), out))
        return XmlTextRead::Read;
    // Drops whatever the failed conversion may have left in out.
    out.clear();
    return XmlTextRead::Invalid;
}

bool HasClassName(xmlNode* element, const char* className) noexcept
{
    const XmlStringPtr text = GetAttributeText(element, "ClassName");
    // A missing attribute arrives here as a null pointer, which XmlNameIs answers with false.
    return XmlNameIs(text.get(), className);
}

xmlNode* FindChildNode(xmlNode* parent, const char* name) noexcept
{
    if (!parent)
        return nullptr;
    // Looks at direct children only, and a null name matches none of them. The node type is not
    // tested: libxml2 names its text nodes "text", so that name would find one.
    for (xmlNode* child = parent->children; child; child = child->next)
        if (XmlNameIs(child->name, name))
            return child;
    return nullptr;
}

xmlNode* NewChildElement(xmlNode* parent, const char* name) noexcept
{
    if (!parent || !name)
        return nullptr;
    // The new node is linked into the parent's tree, which then owns it, so the caller must not
    // free it while it is linked there.
    return xmlNewChild(parent, nullptr, Xml(name), nullptr);
}
