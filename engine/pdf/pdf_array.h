// CPdfArray: a PDF array over its text from "[" to the balancing "]". Items are found by one
// walk of the byte-defined tokenizer each time they are asked for; nothing is cached.
#pragma once

#include "engine/pdf/pdf_part_base.h"
#include "trimora/pdf_array.h"

// Presents the text held by the base class as an indexed list, with no item objects of its own.
// Lookups that return text give a pointer into the array and a separate length, while parts,
// objects and collections come back through an out pointer that is null on failure. The add
// methods return -1 on failure. Lookups with a step treat that many items as one entry, so an
// index is only meaningful together with the step it was obtained with.
class CPdfArray : public CPdfPartBaseT<IPdfArray> {
public:
    HRESULT InitEmpty() override { return SetEmptyText("[]"); }
    int32_t GetPartType() override { return PDF_PART_ARRAY; }

    HRESULT ReservedA(int32_t) override { return S_OK; }
    // Replaces the whole text with "[]", so comments and spacing inside the old array go too.
    HRESULT RemoveAll() override { return InitEmpty(); }
    int32_t AddItemText(const char* text, int32_t length, int32_t position) override;
    int32_t AddItemInteger(INT64 value, int32_t position) override;
    int32_t AddItemPart(IPdfPartBase* part, int32_t position) override;
    int32_t AddItemReference(IPdfObject* object, int32_t position) override;
    HRESULT ReservedB(int32_t, int32_t) override { return S_OK; }
    HRESULT ReservedC(int32_t) override { return S_OK; }
    int32_t FindItemName(const char* name, int32_t length, int32_t* kind, int32_t step) override;
    const char* FindItemText(const char* text, int32_t length, UINT* foundLength, int32_t, int32_t* kind,
                             int32_t step) override;
    const char* GetItemText(int32_t index, UINT* length, int32_t* kind, int32_t step) override;
    HRESULT GetItemPart(int32_t index, IPdfPartBase** out, int32_t* kind, int32_t step) override;
    INT64 GetItemInteger(int32_t index, INT64 defaultValue, bool* usedDefault) override;
    HRESULT GetItems(IPdfPartCollection** out, int32_t step) override;
    HRESULT GetItemObject(int32_t index, IPdfObject** out, IPdfDocument* document) override;
    HRESULT GetItemObjects(IPdfPartCollection** out, IPdfDocument* document) override;
    HRESULT GetItemPartOfType(int32_t index, IPdfPartBase** out, int32_t* kind, IPdfDocument* document,
                              const int32_t* modes, int32_t modeCount) override;
    HRESULT ReservedD(int32_t, int32_t, int32_t, int32_t, int32_t) override { return E_FAIL; }
    int32_t ReservedE() override { return -1; }

private:
    // Needs a non-null document and out; GetItemPartOfType checks both before calling.
    HRESULT ResolveItem(const char* reference, UINT length, int32_t mode, IPdfDocument* document, IPdfPartBase** out);
};
