// The PDF part model: every piece of a PDF file (value, array, dictionary, indirect object,
// cross-reference section, trailer, page, page-tree node) keeps its source text and is parsed
// only when asked.
#pragma once

#include "trimora/memory_data.h"

// Part-type codes answered by GetPartType.
inline constexpr int32_t PDF_PART_OBJECT = 2;
inline constexpr int32_t PDF_PART_VALUE = 3;
inline constexpr int32_t PDF_PART_ARRAY = 4;
inline constexpr int32_t PDF_PART_DICTIONARY = 5;
inline constexpr int32_t PDF_PART_XREF = 6;
inline constexpr int32_t PDF_PART_PAGE = 7;
inline constexpr int32_t PDF_PART_PAGES = 8;

// Write flags of WriteText; other bits pass through to the class operations.
inline constexpr DWORD PDF_WRITE_AS_IS = 0x80000;
inline constexpr DWORD PDF_WRITE_CLEAR_MODIFIED = 0x20000;

struct IPdfObject;

struct IPdfPartBase : IUnknown {
    static constexpr const IID& kIid = IID_IPdfPartBase;
    virtual HRESULT InitEmpty() = 0;
    // length -1: up to the NUL (C literals only); byReference false copies the bytes.
    virtual HRESULT SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) = 0;
    virtual HRESULT Clear() = 0;
    virtual UINT GetTextLength() = 0;
    virtual UINT GetLength() = 0;
    virtual HRESULT CopyText(char* buffer, UINT size, UINT* copied) = 0;
    virtual HRESULT GetTextData(IMemoryData** out) = 0;
    virtual HRESULT WriteText(IMemoryData** out, DWORD flags) = 0;
    virtual int32_t GetPartType() = 0;
    virtual INT64 GetOffset() = 0;
    virtual void SetOffset(INT64 offset) = 0;
    virtual const char* GetText() = 0;
    virtual const char* GetConstText() = 0;
    virtual UINT GetDataLength() = 0;
    virtual bool IsModified() = 0;
    virtual void SetModified(bool modified) = 0;
    virtual int32_t GetReservedValue() = 0;  // always -1
    virtual void SetReservedValue(int32_t value) = 0;  // ignored
    // The buffer that holds the text (borrowed, may be null): parts made over a piece of this
    // part's text share it.
    virtual IMemoryData* GetOwner() = 0;

protected:
    ~IPdfPartBase() = default;
};

struct IPdfPartCollection : IUnknown {
    static constexpr const IID& kIid = IID_IPdfPartCollection;
    virtual int32_t AddFrom(IPdfPartCollection* other, DWORD flags) = 0;
    virtual void Clear() = 0;
    virtual int32_t Insert(IPdfPartBase* item, int32_t index, DWORD flags, int32_t* outIndex) = 0;
    virtual int32_t Remove(IPdfPartBase* item, DWORD flags) = 0;
    virtual int32_t RemoveItemsOf(IPdfPartCollection* items, DWORD flags, IPdfPartCollection* removed) = 0;
    virtual int32_t Find(IPdfPartBase* item, DWORD flags) = 0;
    virtual int32_t SelectModified(IPdfPartCollection** out) = 0;
    virtual IPdfObject* FindObjectByNumber(int32_t objectNumber, int32_t* index) = 0;
    virtual int32_t SelectByObjectStream(IPdfPartCollection** out, int32_t streamNumber) = 0;
    virtual int32_t GetCount() = 0;
    virtual void SetCount(int32_t n) = 0;
    virtual IPdfPartBase* GetItem(int32_t index) = 0;
    virtual void SetAt(int32_t index, IPdfPartBase* item) = 0;
    virtual IPdfObject* GetObjectAt(int32_t index) = 0;

protected:
    ~IPdfPartCollection() = default;
};
