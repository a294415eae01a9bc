// Pages and page-tree nodes: the indirect objects of /Type /Page and /Type /Pages.
#pragma once

#include "trimora/pdf_object.h"

struct IPdfContent;
struct IPdfContentCollection;
struct IPdfContentRefInfoCollection;
struct IPdfXRefEntry;
struct IPdfXRefEntryCollection;

// A page. The reserved operations keep their places, read nothing and answer S_OK (0 for
// the last one).
struct IPdfPageObject : IPdfObject {
    static constexpr const IID& kIid = IID_IPdfPageObject;
    // One content stream of /Contents.
    virtual HRESULT GetContentAt(int32_t index, IPdfContent** out) = 0;
    virtual HRESULT GetContents(IPdfContentCollection** out) = 0;
    // The decoded content streams joined, cached on the page until ReleaseCachedParts.
    virtual HRESULT GetContentsData(IMemoryData** data, IPdfContentCollection** contents) = 0;
    virtual HRESULT FirstReserved(int32_t unused1, int32_t unused2) = 0;
    virtual HRESULT SecondReserved(int32_t unused) = 0;
    virtual HRESULT ThirdReserved(int32_t unused) = 0;
    // The references of the page's own /Resources /XObject.
    virtual HRESULT GetXObjectRefInfos(IPdfContentRefInfoCollection** out, UINT* count) = 0;
    // The entry of the /Parent node in the document's entry list; borrowed, null when none.
    virtual IPdfXRefEntry* GetParent() = 0;
    virtual int32_t FourthReserved() = 0;

protected:
    ~IPdfPageObject() = default;
};

// A page-tree node. Walks below a node are bounded: a /Kids entry that leads back to a node
// on the path, or more than kPdfPageTreeMaxDepth nodes on one path, gives
// TRIMORA_E_UNKNOWN_FORMAT.
struct IPdfPagesObject : IPdfObject {
    static constexpr const IID& kIid = IID_IPdfPagesObject;
    // The index-th page below the node, counted from 0; *out is written only on success.
    virtual HRESULT GetPageAt(int32_t index, IPdfPageObject** out) = 0;
    // Every page below the node in tree order (depth first, /Kids in array order).
    virtual HRESULT GetPages(IPdfPartCollection** out, UINT* count) = 0;
    // Entries of the kids, then, down to depth more levels (negative: all), of the kids' kids.
    virtual HRESULT GetPageEntries(IPdfXRefEntryCollection** out, int32_t depth) = 0;
    // The references of the given pages, or of every page below the node when pages is null.
    virtual HRESULT GetXObjectRefInfos(IPdfContentRefInfoCollection** out, IPdfPartCollection* pages, UINT* count) = 0;
    // As for a page.
    virtual IPdfXRefEntry* GetParent() = 0;
    // The node's own /Count as stored (not followed when indirect), clamped to 32 bits.
    virtual int32_t GetPageCount() = 0;

protected:
    ~IPdfPagesObject() = default;
};

// Most page-tree nodes on one path of a walk, counting the node the walk starts at.
inline constexpr int32_t kPdfPageTreeMaxDepth = 64;
