// Documents for the XML persistence tests: a fresh tree to save into, texts to load from, and
// the written bytes to inspect.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/foundation/xml_document.h"
#include "support/xml_text.h"
#include "trimora/com_ptr.h"
#include "trimora/serializable.h"

namespace testsupport {

inline ComPtr<ITrimoraXmlSerializable> XmlOf(IUnknown* object)
{
    ComPtr<ITrimoraXmlSerializable> xml;
    EXPECT_EQ(object->QueryInterface(IID_ITrimoraXmlSerializable, xml.PutVoid()), S_OK);
    return xml;
}

// A document whose root element "Root" the tests save into.
struct XmlTree {
    XmlTree() : doc(xmlNewDoc(XmlText("1.0")))
    {
        root = xmlNewNode(nullptr, XmlText("Root"));
        xmlDocSetRootElement(doc.get(), root);
    }
    XmlDocPtr doc;
    xmlNode* root = nullptr;
};

inline std::string Dump(xmlDoc* doc)
{
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &bytes, &size);
    std::string text(reinterpret_cast<const char*>(bytes), size > 0 ? static_cast<size_t>(size) : 0);
    xmlFree(bytes);
    return text;
}

// The text of one element as written (no declaration).
inline std::string DumpNode(xmlNode* node)
{
    xmlBuffer* buffer = xmlBufferCreate();
    xmlNodeDump(buffer, node ? node->doc : nullptr, node, 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

inline XmlDocPtr Parse(std::string_view text)
{
    XmlDocPtr doc;
    EXPECT_EQ(ParseXmlMemory(text, doc), S_OK) << text;
    return doc;
}

inline xmlNode* RootOf(const XmlDocPtr& doc) { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }

inline std::string Attribute(xmlNode* element, const char* name)
{
    xmlChar* value = xmlGetProp(element, XmlText(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "<absent>";
    xmlFree(value);
    return text;
}

// Saves object as a child of a new root, writes the document out and parses it back, so that a
// load reads the bytes a file would hold. The root of the parsed document, or NULL on failure.
struct SavedDocument {
    HRESULT result = E_FAIL;
    std::string text;
    XmlDocPtr doc;
    xmlNode* Root() const { return RootOf(doc); }
};

inline SavedDocument SaveAndReparse(IUnknown* object, const char* name = nullptr, DWORD flags = 0)
{
    SavedDocument saved;
    XmlTree tree;
    saved.result = XmlOf(object)->SaveAsChild(tree.root, name, nullptr, flags);
    saved.text = Dump(tree.doc.get());
    saved.doc = Parse(saved.text);
    return saved;
}

}  // namespace testsupport
