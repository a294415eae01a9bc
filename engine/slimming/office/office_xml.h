// Small reading helpers over libxml2 trees for the parts of Office packages: elements are
// matched by namespace and local name in code, never through an expression built from file data.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>

// The element's namespace is uri and its local name is name.
bool IsElement(const xmlNode* node, std::string_view uri, std::string_view name) noexcept;
// The local name matches whatever the namespace.
bool HasLocalName(const xmlNode* node, std::string_view name) noexcept;
// The element's namespace URI; empty without one.
std::string_view NamespaceOf(const xmlNode* node) noexcept;

// The first child element in uri named name; NULL when there is none.
xmlNode* ChildElement(const xmlNode* parent, std::string_view uri, std::string_view name) noexcept;

// An attribute without namespace; nothing when it is missing. Throws std::bad_alloc.
std::optional<std::string> PlainAttribute(const xmlNode* element, const char* name);
// An attribute in the namespace uri; nothing when it is missing. Throws std::bad_alloc.
std::optional<std::string> NamespacedAttribute(const xmlNode* element, const char* uri, const char* name);

// The attribute node in the namespace uri; NULL when it is missing.
const xmlAttr* AttributeNode(const xmlNode* element, const char* uri, const char* name) noexcept;
// The attribute's local name is name.
bool HasName(const xmlAttr* attribute, std::string_view name) noexcept;
// The value of an attribute node. Throws std::bad_alloc.
std::optional<std::string> AttributeText(const xmlAttr* attribute);

// Calls visit for every element of the tree below root (root included), in document order.
template <class Visit>
void ForEachElement(xmlNode* root, Visit&& visit)
{
    for (xmlNode* node = root; node;) {
        if (node->type == XML_ELEMENT_NODE)
            visit(node);
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        while (node && node != root && !node->next)
            node = node->parent;
        if (!node || node == root)
            break;
        node = node->next;
    }
}
