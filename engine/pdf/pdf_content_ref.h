// CPdfContentRefInfo and CPdfContentRefInfoCollection: the XObject references of pages.
//
// A reference holds a reference on its page and on its target entry, so that a list of
// references stays valid after the document has dropped its own hold on the page (a document
// that does not cache objects, or one that prunes its modified objects).
//
// The collection answers look-ups by target through an index from target to list positions,
// built on the first such look-up and dropped by every change of the list, so that selecting
// the uses of each image in turn costs time in the number of uses, not in the list length.
// The index relies on a reference's target never changing, which holds for every reference
// this engine makes.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/collection_impl.h"
#include "trimora/pdf_content.h"
#include "trimora/pdf_page.h"
#include "trimora/pdf_xref_entry.h"

class CPdfContentRefInfo final : public CUnknownT<IPdfContentRefInfo>, public ICompareObject {
public:
    CPdfContentRefInfo(IPdfPageObject* page, std::string name, IPdfXRefEntry* target) noexcept
        : m_page(page), m_name(std::move(name)), m_target(target)
    {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return CUnknownT<IPdfContentRefInfo>::AddRef(); }
    ULONG Release() override { return CUnknownT<IPdfContentRefInfo>::Release(); }

    int32_t CompareName(const char* name) override;
    IPdfPageObject* GetPage() override { return m_page.Get(); }
    const char* GetName() override { return m_name.c_str(); }
    IPdfXRefEntry* GetTarget() override { return m_target.Get(); }

    // The comparison side: other is asked for IPdfContentRefInfo; -1 when it has none.
    int32_t Compare(IUnknown* other, DWORD flags) override;

    ~CPdfContentRefInfo() override = default;

    // Flag 1 orders by name; flags 2 and 4 only tell a different page or target from the same
    // one (-1 when the other's is not null, 1 when it is).
    virtual int32_t CompareTo(IPdfContentRefInfo* other, DWORD flags);

private:
    ComPtr<IPdfPageObject> m_page;
    std::string m_name;
    ComPtr<IPdfXRefEntry> m_target;
};

class CPdfContentRefInfoCollection final
    : public CCollectionImplBaseT<IPdfContentRefInfoCollection, IPdfContentRefInfo> {
    using Base = CCollectionImplBaseT<IPdfContentRefInfoCollection, IPdfContentRefInfo>;

public:
    CPdfContentRefInfoCollection(IPdfPageObject* page, std::string name) noexcept
        : m_page(page), m_name(std::move(name))
    {}

    void Clear() override;
    int32_t Insert(IPdfContentRefInfo* item, int32_t index, DWORD flags, int32_t* outIndex) override;
    int32_t Remove(IPdfContentRefInfo* item, DWORD flags) override;
    IPdfContentRefInfo* FindByName(const char* name) override;
    IPdfContentRefInfo* FindByTarget(IPdfXRefEntry* target) override;
    HRESULT SelectByPage(IPdfContentRefInfoCollection** out, IPdfPageObject* page, DWORD flags) override;
    HRESULT SelectByName(IPdfContentRefInfoCollection** out, const char* name, DWORD flags) override;
    HRESULT SelectByTarget(IPdfContentRefInfoCollection** out, IPdfXRefEntry* target, DWORD flags) override;
    // A stable merge sort of the items that answer ICompareObject, in the places they held;
    // other items stay where they are.
    void Sort(DWORD flags) override;
    IPdfPageObject* GetPage() override { return m_page.Get(); }
    const char* GetName() override { return m_name.c_str(); }

    bool RemoveAt(int32_t index) override;
    void SetCount(int32_t n) override;
    void SetAt(int32_t index, IPdfContentRefInfo* item) override;

private:
    // Positions of the items with that target, ascending; null when the index cannot be had
    // (the caller then walks the list).
    const std::vector<int32_t>* PositionsOf(IPdfXRefEntry* target) noexcept;
    void DropIndex() noexcept;

    ComPtr<IPdfPageObject> m_page;
    std::string m_name;
    bool m_indexed = false;
    std::unordered_map<IPdfXRefEntry*, std::vector<int32_t>> m_byTarget;
};

// Null when memory runs out.
ComPtr<IPdfContentRefInfo> NewPdfContentRefInfo(IPdfPageObject* page, const char* name, IPdfXRefEntry* target) noexcept;
ComPtr<IPdfContentRefInfoCollection> NewPdfContentRefInfoCollection(IPdfPageObject* page, const char* name) noexcept;
