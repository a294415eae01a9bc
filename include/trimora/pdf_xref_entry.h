// Cross-reference entries: where one indirect object of a PDF file lives, and the ordered
// entry lists that sections and the document keep.
#pragma once

#include "trimora/unknown.h"

struct IPdfXRefEntryCollection;

// Comparison bits of IPdfXRefEntry::Compare (they share the word with the collection flags).
inline constexpr DWORD PDF_XREF_COMPARE_INDEX = 0x1;  // index, signed
inline constexpr DWORD PDF_XREF_COMPARE_NUMBER = 0x2;  // object number, then generation
inline constexpr DWORD PDF_XREF_COMPARE_LOCATION = 0x4;  // object-stream membership, then position

struct IPdfXRefEntry : IUnknown {
    static constexpr const IID& kIid = IID_IPdfXRefEntry;
    // -1, 0 or +1; the first key selected by flags that differs decides.
    virtual int32_t Compare(IPdfXRefEntry* other, DWORD flags) = 0;
    virtual int32_t GetIndex() = 0;
    virtual void SetIndex(int32_t index) = 0;
    virtual int32_t GetObjectNumber() = 0;
    virtual void SetObjectNumber(int32_t number) = 0;
    virtual INT64 GetOffset() = 0;
    virtual void SetOffset(INT64 offset) = 0;
    // Compared as unsigned: an unknown position (-1) sorts after every known one.
    virtual INT64 GetPosition() = 0;
    virtual void SetPosition(INT64 position) = 0;
    virtual INT64 GetSize() = 0;
    virtual void SetSize(INT64 size) = 0;
    virtual int32_t GetGeneration() = 0;
    virtual void SetGeneration(int32_t generation) = 0;
    virtual bool IsInUse() = 0;
    virtual void SetInUse(bool inUse) = 0;
    // True for the entry that records where a classic section's own text lies.
    virtual bool IsSectionEntry() = 0;
    // Object number of the holding object stream; -1 when stored directly.
    virtual int32_t GetStreamNumber() = 0;
    virtual void SetStreamNumber(int32_t number) = 0;
    virtual int32_t GetStreamIndex() = 0;
    virtual void SetStreamIndex(int32_t index) = 0;

protected:
    ~IPdfXRefEntry() = default;
};

// Look-ups hand out the stored pointer without a reference; selections hold one.
struct IPdfXRefEntryCollection : IUnknown {
    static constexpr const IID& kIid = IID_IPdfXRefEntryCollection;
    virtual int32_t AddFrom(IPdfXRefEntryCollection* other, DWORD flags) = 0;
    virtual void Clear() = 0;
    virtual int32_t InsertEntry(IPdfXRefEntry* entry, int32_t index, DWORD flags, int32_t* outIndex) = 0;
    virtual int32_t Remove(IPdfXRefEntry* entry, DWORD flags) = 0;
    // S_OK when removed, S_FALSE when absent, E_FAIL when the removal failed.
    virtual HRESULT RemoveEntry(int32_t objectNumber, int32_t generation) = 0;
    virtual int32_t Find(IPdfXRefEntry* entry, DWORD flags) = 0;
    // First in-use entry, in list order, at the position.
    virtual IPdfXRefEntry* FindByPosition(INT64 position) = 0;
    // First in-use entry, in list order, of the number; generation < 0 matches any.
    virtual IPdfXRefEntry* FindEntry(int32_t objectNumber, int32_t generation) = 0;
    // "n g R" at the start of the text; length -1 runs to the NUL.
    virtual IPdfXRefEntry* FindByReference(const char* text, int32_t length) = 0;
    // Entries named by the references of an array part (items in groups of three).
    virtual int32_t SelectByReferences(IPdfXRefEntryCollection** out, IUnknown* arrayPart, int32_t unused) = 0;
    // True when some entry is not packed in an object stream.
    virtual bool HasUnpackedEntries() = 0;
    // Stable: entries that compare equal keep their order.
    virtual void Sort(DWORD compareFlags) = 0;
    // Always S_FALSE.
    virtual HRESULT RemoveFreeEntries() = 0;
    // Keeps, of each object number, the entry that sorts last by number and generation.
    virtual HRESULT RemoveDuplicates(bool unused1, int32_t unused2) = 0;
    // S_FALSE when the list is empty.
    virtual HRESULT SortByNumber() = 0;
    virtual int32_t GetCount() = 0;
    virtual IPdfXRefEntry* GetItem(int32_t index) = 0;

protected:
    ~IPdfXRefEntryCollection() = default;
};
