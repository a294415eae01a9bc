// An in-memory document for page-tree tests: real page, node and plain objects cut from
// "n 0 obj ... endobj" texts, one entry per object in the document's entry list, and look-ups
// by reference, by number and by entry list. Everything else is the fake document's.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_page.h"
#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "pdf/support/fake_document.h"

namespace pdftest {

// Selects the factory that Make calls. The test decides it through AddPage, AddNode or AddPlain;
// the /Type in the dictionary text is not consulted.
enum class ObjectClass { Page, Node, Plain };

// Add only stores text and an entry; the object is built by Make when Load first needs it.
// Look-ups go through m_texts, so the base's own object map and its AddBroken numbers have no
// effect here.
class PageTreeDocument : public FakeDocument {
public:
    PageTreeDocument() : m_entries(NewPdfXRefEntryCollection()) {}

    void AddPage(int32_t number, std::string_view dictionary) { Add(number, ObjectClass::Page, dictionary); }
    void AddNode(int32_t number, std::string_view dictionary) { Add(number, ObjectClass::Node, dictionary); }
    void AddPlain(int32_t number, std::string_view value) { Add(number, ObjectClass::Plain, value); }

    // Each look-up makes a new object, as a document that does not cache objects does.
    bool freshObjects = false;

    // Null means either that the number is unknown or that its object is not a pages node, for
    // example one added with AddPage.
    ComPtr<IPdfPagesObject> Node(int32_t number)
    {
        ComPtr<IPdfPagesObject> node;
        if (ComPtr<IPdfObject> object = Load(number))
            object->QueryInterface(IID_IPdfPagesObject, node.PutVoid());
        return node;
    }
    ComPtr<IPdfPageObject> Page(int32_t number)
    {
        ComPtr<IPdfPageObject> page;
        if (ComPtr<IPdfObject> object = Load(number))
            object->QueryInterface(IID_IPdfPageObject, page.PutVoid());
        return page;
    }

    HRESULT GetObjectByReference(const char* text, int32_t length, IPdfObject** out) override
    {
        *out = nullptr;
        ++lookups;
        const int32_t number = CPdfUtil::PdfParseReference(text, length < 0 ? kWholeText : static_cast<UINT>(length));
        if (number < 0)
            return E_FAIL;
        *out = Load(number).Detach();
        // An unknown number is still a success with a null object, as in the base class.
        return S_OK;
    }

    // Reports a missing object as S_FALSE, unlike the look-up by reference, and does not raise
    // lookups.
    HRESULT GetObject(int32_t number, IPdfObject** out, int32_t) override
    {
        *out = Load(number).Detach();
        return *out ? S_OK : S_FALSE;
    }

    // Calls Load directly for each entry in list order, so a bulk load leaves lookups unchanged
    // and shares the cached objects unless freshObjects is set.
    HRESULT LoadObjects(IPdfXRefEntryCollection* entries, IPdfPartCollection** out) override
    {
        *out = nullptr;
        ComPtr<IPdfPartCollection> objects = NewPdfPartCollection();
        if (!entries || !objects)
            return E_FAIL;
        for (int32_t i = 0; i < entries->GetCount(); ++i) {
            ComPtr<IPdfObject> object = Load(entries->GetItem(i)->GetObjectNumber());
            objects->Insert(object.Get(), -1, 0, nullptr);
        }
        *out = objects.Detach();
        return S_OK;
    }

    IPdfXRefEntryCollection* GetEntries() override { return m_entries.Get(); }
    // Counts distinct numbers, while Add inserts an entry on every call: adding number 3 twice
    // counts once here.
    int32_t GetObjectCount() override { return static_cast<int32_t>(m_texts.size()); }

private:
    struct Stored {
        ObjectClass objectClass;
        std::string text;
        // Filled by the first Load and left null while freshObjects is on.
        ComPtr<IPdfObject> object;
    };

    void Add(int32_t number, ObjectClass objectClass, std::string_view value)
    {
        // Number 3 with "<</Type/Page>>" becomes "3 0 obj", the dictionary and "endobj", each
        // ended by CR LF. The generation is always 0.
        Stored stored{objectClass, std::to_string(number) + " 0 obj\r\n" + std::string(value) + "\r\nendobj\r\n", {}};
        // Replacing the record also drops its cached object, so the next Load builds one from the
        // new text.
        m_texts[number] = std::move(stored);
        ComPtr<IPdfXRefEntry> entry = NewPdfXRefEntry();
        entry->SetObjectNumber(number);
        m_entries->InsertEntry(entry.Get(), -1, 0, nullptr);
    }

    ComPtr<IPdfObject> Make(const Stored& stored)
    {
        ComPtr<IPdfObject> object;
        if (stored.objectClass == ObjectClass::Page) {
            ComPtr<IPdfPageObject> page;
            NewPdfPageObject(this, page);
            // Takes a reference of its own, which keeps the object alive when page goes out of
            // scope at the end of this block.
            object = ComPtr<IPdfObject>(page.Get());
        } else if (stored.objectClass == ObjectClass::Node) {
            ComPtr<IPdfPagesObject> node;
            NewPdfPagesObject(this, node);
            object = ComPtr<IPdfObject>(node.Get());
        } else {
            NewPdfObject(this, object);
        }
        // A factory that gives nothing and a text that SetText rejects both end as null, which
        // callers of Load cannot tell from an unknown number.
        if (object &&
            FAILED(object->SetText(0, stored.text.data(), static_cast<int32_t>(stored.text.size()), nullptr, false)))
            return nullptr;
        return object;
    }

    ComPtr<IPdfObject> Load(int32_t number)
    {
        const auto found = m_texts.find(number);
        if (found == m_texts.end())
            return nullptr;
        // Asked before the cache, which is neither read nor filled in this mode.
        if (freshObjects)
            return Make(found->second);
        // A failed Make leaves the slot null, so the next look-up tries again.
        if (!found->second.object)
            found->second.object = Make(found->second);
        return found->second.object;
    }

    std::map<int32_t, Stored> m_texts;
    ComPtr<IPdfXRefEntryCollection> m_entries;
};

inline ComPtr<PageTreeDocument> MakePageTreeDocument()
{
    return ComPtr<PageTreeDocument>::Adopt(NewObject<PageTreeDocument>());
}

}  // namespace pdftest
