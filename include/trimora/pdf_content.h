// Page contents and XObject references: the content streams a page draws with, and the
// uses of objects (images) that a page's resources name.
#pragma once

#include "trimora/memory_data.h"
#include "trimora/unknown.h"

struct IPdfObject;
struct IPdfPageObject;
struct IPdfXRefEntry;

// One /Contents reference of a page: a content stream, or an indirect array of them.
struct IPdfContent : IUnknown {
    static constexpr const IID& kIid = IID_IPdfContent;
    // The decoded data; an indirect array's streams are joined with the separator
    // (separatorLength -1: up to its NUL). S_FALSE and nothing handed out when there is no
    // object or no value.
    virtual HRESULT GetData(IMemoryData** out, const char* separator, int32_t separatorLength) = 0;
    // Borrowed; null when the reference named no object.
    virtual IPdfObject* GetObject() = 0;

protected:
    ~IPdfContent() = default;
};

struct IPdfContentCollection : IUnknown {
    static constexpr const IID& kIid = IID_IPdfContentCollection;
    virtual int32_t AddFrom(IPdfContentCollection* other, DWORD flags) = 0;
    virtual void Clear() = 0;
    virtual int32_t Insert(IPdfContent* item, int32_t index, DWORD flags, int32_t* outIndex) = 0;
    virtual int32_t Remove(IPdfContent* item, DWORD flags) = 0;
    virtual int32_t Find(IPdfContent* item, DWORD flags) = 0;
    // Every content's data in list order (contents that give nothing are passed over), with
    // the separator between each two pieces; a new buffer, possibly empty. out must be given.
    virtual HRESULT GetData(IMemoryData** out, const char* separator, int32_t separatorLength) = 0;
    virtual int32_t GetCount() = 0;
    virtual IPdfContent* GetItem(int32_t index) = 0;

protected:
    ~IPdfContentCollection() = default;
};

// Comparison bits of CompareTo (they share the word with the collection flags).
inline constexpr DWORD PDF_CONTENT_REF_COMPARE_NAME = 0x1;  // byte order of the names
inline constexpr DWORD PDF_CONTENT_REF_COMPARE_PAGE = 0x2;  // same page or not
inline constexpr DWORD PDF_CONTENT_REF_COMPARE_TARGET = 0x4;  // same target or not

// One use of an object by a page under a resource name. The reference keeps its page and
// its target entry alive.
struct IPdfContentRefInfo : IUnknown {
    static constexpr const IID& kIid = IID_IPdfContentRefInfo;
    // Sign of the byte comparison of the own name with name. A null name gives 0 for a
    // non-empty own name and 1 for an empty one.
    virtual int32_t CompareName(const char* name) = 0;
    // Borrowed.
    virtual IPdfPageObject* GetPage() = 0;
    // The resource name without its "/", NUL-terminated, never null.
    virtual const char* GetName() = 0;
    // The entry of the referenced object in the document's entry list; borrowed.
    virtual IPdfXRefEntry* GetTarget() = 0;

protected:
    ~IPdfContentRefInfo() = default;
};

// Look-ups hand out stored pointers without a reference; selections are new lists.
struct IPdfContentRefInfoCollection : IUnknown {
    static constexpr const IID& kIid = IID_IPdfContentRefInfoCollection;
    virtual int32_t AddFrom(IPdfContentRefInfoCollection* other, DWORD flags) = 0;
    virtual void Clear() = 0;
    virtual int32_t Insert(IPdfContentRefInfo* item, int32_t index, DWORD flags, int32_t* outIndex) = 0;
    virtual int32_t Remove(IPdfContentRefInfo* item, DWORD flags) = 0;
    virtual int32_t Find(IPdfContentRefInfo* item, DWORD flags) = 0;
    // First reference whose name equals name byte for byte; null when none.
    virtual IPdfContentRefInfo* FindByName(const char* name) = 0;
    // First reference whose target is that very entry; null when none.
    virtual IPdfContentRefInfo* FindByTarget(IPdfXRefEntry* target) = 0;
    // The matching references in list order, each inserted with Insert(item, -1, flags); a
    // new list, possibly empty, always S_OK.
    virtual HRESULT SelectByPage(IPdfContentRefInfoCollection** out, IPdfPageObject* page, DWORD flags) = 0;
    virtual HRESULT SelectByName(IPdfContentRefInfoCollection** out, const char* name, DWORD flags) = 0;
    virtual HRESULT SelectByTarget(IPdfContentRefInfoCollection** out, IPdfXRefEntry* target, DWORD flags) = 0;
    // Ascending by the items' ICompareObject::Compare; stable.
    virtual void Sort(DWORD flags) = 0;
    virtual int32_t GetCount() = 0;
    virtual IPdfContentRefInfo* GetItem(int32_t index) = 0;
    // The page the list belongs to; null for a list gathered over several pages. Borrowed.
    virtual IPdfPageObject* GetPage() = 0;
    // The resource category ("XObject").
    virtual const char* GetName() = 0;

protected:
    ~IPdfContentRefInfoCollection() = default;
};
