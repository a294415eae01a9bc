/*
 * Wraps libxml2's node and attribute calls so that callers deal in string views and optional
 * strings. Element tests compare views that point into the tree, while attribute values come back
 * as copies that outlive it.
 */
#include "engine/slimming/office/office_xml.h"

#include <cstring>

namespace {

std::string_view View(const xmlChar* text) noexcept
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::optional<std::string> Owned(xmlChar* value)
{
    // NULL means the attribute is missing, which stays distinct from an attribute with an empty
    // value.
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    // libxml2 returns these values as allocations the caller has to release with xmlFree, so the
    // text is copied out first.
    xmlFree(value);
    return text;
}

}  // namespace

bool HasLocalName(const xmlNode* node, std::string_view name) noexcept
{
    return node && node->type == XML_ELEMENT_NODE && View(node->name) == name;
}

// The view points into the document and must not be used after the document is freed.
std::string_view NamespaceOf(const xmlNode* node) noexcept
{
    return node && node->ns ? View(node->ns->href) : std::string_view();
}

bool IsElement(const xmlNode* node, std::string_view uri, std::string_view name) noexcept
{
    return HasLocalName(node, name) && NamespaceOf(node) == uri;
}

xmlNode* ChildElement(const xmlNode* parent, std::string_view uri, std::string_view name) noexcept
{
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
        if (IsElement(child, uri, name))
            return child;
    return nullptr;
}

std::optional<std::string> PlainAttribute(const xmlNode* element, const char* name)
{
    // Attributes with a prefix are not considered: asking for "id" does not find "r:id".
    return Owned(xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name)));
}

std::optional<std::string> NamespacedAttribute(const xmlNode* element, const char* uri, const char* name)
{
    return Owned(xmlGetNsProp(element, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(uri)));
}

const xmlAttr* AttributeNode(const xmlNode* element, const char* uri, const char* name) noexcept
{
    if (!element)
        return nullptr;
    return xmlHasNsProp(element, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(uri));
}

bool HasName(const xmlAttr* attribute, std::string_view name) noexcept
{
    return attribute && View(attribute->name) == name;
}

std::optional<std::string> AttributeText(const xmlAttr* attribute)
{
    if (!attribute)
        return std::nullopt;
    // An empty attribute has no child nodes. Without this case the NULL that libxml2 gives for an
    // empty list would read as a missing attribute.
    if (!attribute->children)
        return std::string();
    // The 1 asks for entity references to be replaced by their text.
    return Owned(xmlNodeListGetString(attribute->doc, attribute->children, 1));
}
