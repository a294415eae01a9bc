/*
 * Looks for dictionaries with a /ByteRange key, first under the catalog's permissions, then, after
 * a test of the form's flag bit, in the field tree. The first hit ends the search. FieldWalk keeps
 * the object numbers it has seen across its recursion, so one instance serves one walk. False
 * means that no signature was found within the limits, and unreadable parts count as holding none.
 */
#include "engine/pdf/pdf_signature.h"

#include <unordered_set>
#include <vector>

#include "engine/pdf/pdf_part_values.h"

namespace {

// Depth starts at 0 for the form's own array, so 33 nested levels are looked into.
constexpr int kMostFieldDepth = 32;
constexpr size_t kMostFields = 100000;
constexpr size_t kMostKidsPerNode = 100000;

bool IsSignatureDictionary(IPdfDictionary* dictionary) { return dictionary && dictionary->HasKey("ByteRange") == S_OK; }

class FieldWalk {
public:
    explicit FieldWalk(IPdfDocument* document) : m_document(document) {}

    // True when some field below the array (its /V, or the field itself) is a signature.
    bool AnySigned(IPdfArray* fields, int depth)
    {
        std::vector<ResolvedItem> items;
        if (!fields || depth > kMostFieldDepth || !ArrayItems(fields, m_document, kMostKidsPerNode, items))
            return false;
        for (const ResolvedItem& item : items) {
            if (m_visited.size() >= kMostFields)
                return false;
            // Only an item reached through a reference has an object number to remember. Direct
            // dictionaries are not recorded or counted towards kMostFields.
            if (item.object && !m_visited.insert(item.object->GetObjectNumber()).second)
                continue;  // seen already: a cycle or a shared kid
            const ComPtr<IPdfDictionary> field = DictionaryOfPart(item.value.Get());
            if (!field)
                continue;
            const ComPtr<IPdfPartBase> value = ResolvedValue(field.Get(), "V", m_document);
            if (IsSignatureDictionary(field.Get()) || IsSignatureDictionary(DictionaryOfPart(value.Get()).Get()))
                return true;
            const ComPtr<IPdfPartBase> kids = ResolvedValue(field.Get(), "Kids", m_document);
            // A field without /Kids gives a null array here, which the next call answers with
            // false; this ends the recursion at the leaves.
            if (AnySigned(PartAs<IPdfArray>(kids.Get()).Get(), depth + 1))
                return true;
        }
        return false;
    }

private:
    IPdfDocument* m_document;
    std::unordered_set<int32_t> m_visited;
};

// /Perms names signature dictionaries directly (/DocMDP, /UR3).
bool PermissionsSigned(IPdfDictionary* catalog, IPdfDocument* document)
{
    const ComPtr<IPdfDictionary> perms = DictionaryOfPart(ResolvedValue(catalog, "Perms", document).Get());
    if (!perms)
        return false;
    for (const char* key : {"DocMDP", "UR", "UR3"}) {
        if (IsSignatureDictionary(DictionaryOfPart(ResolvedValue(perms.Get(), key, document).Get()).Get()))
            return true;
    }
    return false;
}

}  // namespace

bool IsSignedPdf(IPdfDocument* document)
{
    ComPtr<IPdfDictionary> catalog;
    if (!document || FAILED(document->GetRoot(catalog.Put(), nullptr, nullptr)) || !catalog)
        return false;
    if (PermissionsSigned(catalog.Get(), document))
        return true;
    const ComPtr<IPdfDictionary> form = DictionaryOfPart(ResolvedValue(catalog.Get(), "AcroForm", document).Get());
    if (!form)
        return false;
    bool usedDefault = true;
    // Only the lowest bit decides: 1 and 3 return at once, while 2 goes on to the field walk.
    if ((form->GetInteger("SigFlags", 0, &usedDefault, document, 0) & 1) != 0)
        return true;
    const ComPtr<IPdfPartBase> fields = ResolvedValue(form.Get(), "Fields", document);
    return FieldWalk(document).AnySigned(PartAs<IPdfArray>(fields.Get()).Get(), 0);
}
