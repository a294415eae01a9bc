#include "engine/pdf/pdf_part_collection.h"

#include "trimora/pdf_object.h"

namespace {

// The item as an object, borrowed (the collection keeps it alive); null for other parts.
IPdfObject* AsObject(IPdfPartBase* item) noexcept
{
    if (!item)
        return nullptr;
    ComPtr<IPdfObject> object;
    if (FAILED(item->QueryInterface(IID_IPdfObject, object.PutVoid())) || !object)
        return nullptr;
    return object.Get();
}

// Counts the items that match; with out, a new collection receives them in order. A
// collection that cannot be made (no memory) leaves out null.
template <class Match>
int32_t Select(CPdfPartCollection& self, IPdfPartCollection** out, Match match)
{
    ComPtr<IPdfPartCollection> selected;
    if (out) {
        *out = nullptr;
        selected = NewPdfPartCollection();
    }
    int32_t count = 0;
    const int32_t n = self.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        IPdfPartBase* item = self.GetItem(i);
        if (!item || !match(item))
            continue;
        ++count;
        if (selected)
            selected->Insert(item, -1, 0, nullptr);
    }
    if (out)
        *out = selected.Detach();
    return count;
}

}  // namespace

int32_t CPdfPartCollection::SelectModified(IPdfPartCollection** out)
{
    return Select(*this, out, [](IPdfPartBase* item) { return item->IsModified(); });
}

IPdfObject* CPdfPartCollection::FindObjectByNumber(int32_t objectNumber, int32_t* index)
{
    if (index)
        *index = -1;
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i) {
        IPdfObject* object = AsObject(GetItem(i));
        if (object && object->GetObjectNumber() == objectNumber) {
            if (index)
                *index = i;
            return object;
        }
    }
    return nullptr;
}

int32_t CPdfPartCollection::SelectByObjectStream(IPdfPartCollection** out, int32_t streamNumber)
{
    return Select(*this, out, [streamNumber](IPdfPartBase* item) {
        IPdfObject* object = AsObject(item);
        return object && object->GetObjectStreamNumber() == streamNumber;
    });
}

IPdfObject* CPdfPartCollection::GetObjectAt(int32_t index) { return AsObject(GetItem(index)); }

ComPtr<IPdfPartCollection> NewPdfPartCollection() noexcept
{
    return ComPtr<IPdfPartCollection>::Adopt(NewObject<CPdfPartCollection>());
}
