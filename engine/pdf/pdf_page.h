// CPdfPageObject and CPdfPagesObject: the page and the page-tree node on the object template.
//
// Page-tree walks treat the file as hostile:
// - a node whose /Kids lead back to a node on the current path (a cycle), or a path of more
//   than kPdfPageTreeMaxDepth nodes, ends the walk with TRIMORA_E_UNKNOWN_FORMAT;
// - a node met again off the path (a subtree shared by two parents) is walked again, but one
//   walk meets at most PdfPageTreeKidBudget kids, so shared subtrees cannot multiply the work;
// - /Count is never used to size anything. GetPageAt bounds the index by the node's /Count and
//   skips subtrees by theirs (a negative count skips nothing); when counts disagree with /Kids
//   it finds the page the counts point at, or TRIMORA_E_UNKNOWN_FORMAT when there is none.
//   GetPages and GetPageEntries follow /Kids alone and enter every node, whatever its /Count.
#pragma once

#include "engine/pdf/pdf_object.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_content.h"
#include "trimora/pdf_page.h"

class CPdfPageObject final : public CPdfObjectT<IPdfPageObject> {
public:
    explicit CPdfPageObject(IPdfDocument* document) noexcept : CPdfObjectT<IPdfPageObject>(document) {}

    int32_t GetPartType() override { return PDF_PART_PAGE; }
    HRESULT ReleaseCachedParts() override;

    // Contents: /Contents is one reference, or a direct array of references. Each gives one
    // content; a reference to an indirect array is one content whose data joins its streams.
    HRESULT GetContentAt(int32_t index, IPdfContent** out) override;
    HRESULT GetContents(IPdfContentCollection** out) override;
    // The decoded streams joined with "\n" between every two of them, whether they come from
    // the page's array or from an indirect one, so that the joined program never fuses two
    // tokens. *data is cleared first; a page without /Contents gives TRIMORA_E_UNKNOWN_FORMAT
    // with *data null. The first success is cached (S_OK); later calls hand out the cached
    // data and contents with S_FALSE until ReleaseCachedParts.
    HRESULT GetContentsData(IMemoryData** data, IPdfContentCollection** contents) override;
    HRESULT FirstReserved(int32_t, int32_t) override { return S_OK; }
    HRESULT SecondReserved(int32_t) override { return S_OK; }
    HRESULT ThirdReserved(int32_t) override { return S_OK; }
    // The references of the page's own /Resources /XObject, one per entry in its order. A
    // /Resources held only by a node above the page is not looked for (TRIMORA_E_NOT_FOUND);
    // an /XObject value that names no entry gives TRIMORA_E_UNKNOWN_FORMAT and nothing.
    HRESULT GetXObjectRefInfos(IPdfContentRefInfoCollection** out, UINT* count) override;
    IPdfXRefEntry* GetParent() override;
    int32_t FourthReserved() override { return 0; }

    // The contents cache goes before the data cache, as ReleaseCachedParts does.
    ~CPdfPageObject() override;

private:
    ComPtr<IMemoryData> m_contentsData;  // decoded contents of the last GetContentsData
    ComPtr<IPdfContentCollection> m_contents;  // the content collection they were made from
};

class CPdfPagesObject final : public CPdfObjectT<IPdfPagesObject> {
public:
    explicit CPdfPagesObject(IPdfDocument* document) noexcept : CPdfObjectT<IPdfPagesObject>(document) {}

    int32_t GetPartType() override { return PDF_PART_PAGES; }

    HRESULT GetPageAt(int32_t index, IPdfPageObject** out) override;
    HRESULT GetPages(IPdfPartCollection** out, UINT* count) override;
    HRESULT GetPageEntries(IPdfXRefEntryCollection** out, int32_t depth) override;
    // The references of every page, each page's in its /XObject order, appended page by page;
    // pages without references add nothing. Always a new list (S_OK) unless memory runs out.
    HRESULT GetXObjectRefInfos(IPdfContentRefInfoCollection** out, IPdfPartCollection* pages, UINT* count) override;
    IPdfXRefEntry* GetParent() override;
    int32_t GetPageCount() override;
};

// New objects of the document (no text yet).
HRESULT NewPdfPageObject(IPdfDocument* document, ComPtr<IPdfPageObject>& out) noexcept;
HRESULT NewPdfPagesObject(IPdfDocument* document, ComPtr<IPdfPagesObject>& out) noexcept;

// The /Kids array of a page-tree node, unresolved: the dictionary's code when it has none,
// E_FAIL without a dictionary, TRIMORA_E_UNKNOWN_FORMAT when the value is no array.
HRESULT PdfPageTreeKids(IPdfPagesObject* node, ComPtr<IPdfArray>& kids) noexcept;

// Most kids one walk meets: the document's object count, but never less than a floor that
// covers pages listed more than once.
UINT PdfPageTreeKidBudget(IPdfDocument* document) noexcept;
