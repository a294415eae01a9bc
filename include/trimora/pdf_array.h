// PDF arrays: items found by walking the array's text from "[" on every request.
#pragma once

#include "trimora/pdf_part.h"

struct IPdfDocument;

// Modes of GetItemPartOfType, one for each item position up to the index.
inline constexpr int32_t PDF_ITEM_AS_IS = 0;  // the item as it stands
inline constexpr int32_t PDF_ITEM_SCALAR_OR_DATA = 1;  // a name, or a reference to a scalar or stream
inline constexpr int32_t PDF_ITEM_PART_OR_OBJECT = 2;  // a dictionary, an array, or a reference

// Items are counted from 0. A reference is three items (number, generation, R); readers with a
// step s group the items g*s .. g*s+s-1 into group g. Item kinds: 5 dictionary, 4 array, 3 any
// other value. The reserved operations keep their places and do nothing.
struct IPdfArray : IPdfPartBase {
    static constexpr const IID& kIid = IID_IPdfArray;
    virtual HRESULT ReservedA(int32_t unused) = 0;
    // The text becomes "[]"; the array is marked modified unless it had no text before.
    virtual HRESULT RemoveAll() = 0;
    // Appends the item before the closing "]", with one blank in front when the byte before
    // "]" is neither white space nor "[". Returns position (the item always goes last), or -1
    // when the text is no closed array or memory runs out.
    virtual int32_t AddItemText(const char* text, int32_t length, int32_t position) = 0;
    virtual int32_t AddItemInteger(INT64 value, int32_t position) = 0;
    virtual int32_t AddItemPart(IPdfPartBase* part, int32_t position) = 0;
    virtual int32_t AddItemReference(IPdfObject* object, int32_t position) = 0;
    virtual HRESULT ReservedB(int32_t unused1, int32_t unused2) = 0;
    virtual HRESULT ReservedC(int32_t unused) = 0;
    // Group number of the first match, or -1. The last item of each group is compared with
    // PdfNameEquals: ASCII case folded, one leading "/" ignored on either side.
    virtual int32_t FindItemName(const char* name, int32_t length, int32_t* kind, int32_t step) = 0;
    // The first item compared as in FindItemName whose first length bytes equal text (ASCII
    // case folded; a name item starts with its "/"); foundLength spans it and the s-1 items after it.
    virtual const char* FindItemText(const char* text, int32_t length, UINT* foundLength, int32_t unused, int32_t* kind,
                                     int32_t step) = 0;
    // Start of group index (length: up to the end of its last item), or null.
    virtual const char* GetItemText(int32_t index, UINT* length, int32_t* kind, int32_t step) = 0;
    // A new part over group index: S_OK, or TRIMORA_E_NO_MORE_ITEMS.
    virtual HRESULT GetItemPart(int32_t index, IPdfPartBase** out, int32_t* kind, int32_t step) = 0;
    // Item index (step 1) read as a number; no reference is resolved.
    virtual INT64 GetItemInteger(int32_t index, INT64 defaultValue, bool* usedDefault) = 0;
    // Every group as a new part, in a new collection (one walk over the text).
    virtual HRESULT GetItems(IPdfPartCollection** out, int32_t step) = 0;
    // The object named by the index-th reference (step 3), through the document.
    virtual HRESULT GetItemObject(int32_t index, IPdfObject** out, IPdfDocument* document) = 0;
    // Every reference resolved, a null entry for each unresolved one; S_FALSE when none.
    virtual HRESULT GetItemObjects(IPdfPartCollection** out, IPdfDocument* document) = 0;
    // Item index read under modes[0..modeCount) (a missing mode is PDF_ITEM_AS_IS; a name item
    // is always read as is). In modes 1 and 2 a reference counts as one item; with a document
    // the reference at index is resolved: mode 2 gives the object when it has stream data, else
    // its value part; mode 1 gives a new value over its decoded stream data, else its scalar
    // value part. E_FAIL when a position holds what its mode refuses or the reference does
    // not resolve. Past the last item: an empty value (modes 0 and 2) or E_FAIL (mode 1).
    virtual HRESULT GetItemPartOfType(int32_t index, IPdfPartBase** out, int32_t* kind, IPdfDocument* document,
                                      const int32_t* modes, int32_t modeCount) = 0;
    virtual HRESULT ReservedD(int32_t unused1, int32_t unused2, int32_t unused3, int32_t unused4,
                              int32_t unused5) = 0;  // E_FAIL
    virtual int32_t ReservedE() = 0;  // -1

protected:
    ~IPdfArray() = default;
};
