// Attribute and child helpers shared by the XML forms of the settings objects and work items.
//
// Writers replace the attribute and report E_OUTOFMEMORY when libxml2 cannot store it. Text
// writers refuse (E_INVALIDARG, nothing written) a text that is not well-formed or holds a
// character XML cannot carry, since libxml2 would write such bytes unchecked. Readers never
// fail: a missing attribute, or one without a usable number, gives the default.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

struct XmlStringFree {
    void operator()(xmlChar* text) const noexcept { xmlFree(text); }
};
using XmlStringPtr = std::unique_ptr<xmlChar, XmlStringFree>;

HRESULT SetHexAttribute(xmlNode* element, const char* name, DWORD value) noexcept;  // "%08x"
HRESULT SetIntAttribute(xmlNode* element, const char* name, int32_t value) noexcept;  // "%d"
HRESULT SetInt64Attribute(xmlNode* element, const char* name, INT64 value) noexcept;  // "%lld"
HRESULT SetBoolAttribute(xmlNode* element, const char* name, bool value) noexcept;  // "true" / "false"
// An empty text removes the attribute.
HRESULT SetTextAttribute(xmlNode* element, const char* name, std::u16string_view text) noexcept;
HRESULT SetUtf8Attribute(xmlNode* element, const char* name, std::string_view text) noexcept;

// The attribute's UTF-8 text, or NULL when the element lacks it (or is no element).
XmlStringPtr GetAttributeText(xmlNode* element, const char* name) noexcept;
// Optional "0x", then hexadecimal digits; kept to 32 bits.
DWORD GetHexAttribute(xmlNode* element, const char* name, DWORD defaultValue) noexcept;
// Decimal, kept to 32 bits.
int32_t GetIntAttribute(xmlNode* element, const char* name, int32_t defaultValue) noexcept;
INT64 GetInt64Attribute(xmlNode* element, const char* name, INT64 defaultValue) noexcept;
// A leading part of true/yes/on is true, of false/no/off false, else a number (non-zero true).
bool GetBoolAttribute(xmlNode* element, const char* name, bool defaultValue) noexcept;

enum class XmlTextRead { Missing, Read, Invalid };
// The attribute as UTF-16 into out (emptied first). Invalid: bytes that are not strict UTF-8;
// out is then empty. Throws std::bad_alloc.
XmlTextRead GetTextAttribute(xmlNode* element, const char* name, std::u16string& out);

// Whether "ClassName" is present and equals className byte for byte.
bool HasClassName(xmlNode* element, const char* className) noexcept;

// The first child node named name, of any node type; NULL when there is none.
xmlNode* FindChildNode(xmlNode* parent, const char* name) noexcept;
// A new empty child element without namespace, appended last; NULL when memory runs out.
xmlNode* NewChildElement(xmlNode* parent, const char* name) noexcept;

// Byte-exact comparison of a node name or attribute text with a name.
bool XmlNameIs(const xmlChar* text, const char* name) noexcept;
