// CPdfXRefEntry and CPdfXRefEntryCollection.
//
// The collection keeps its entries in list order in the template's vector and, beside it,
// indexes by (number, generation), by number and by position, so that look-ups and the
// duplicate check on insert do not walk the list. Every slot carries a sequence number that
// grows with the list order; the indexes hold sequence numbers in ascending order, so the
// smallest one is always the first match in list order. Entries tell the lists that index
// them when a key field changes, so the indexes follow changes made through the entry.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/foundation/collection_impl.h"
#include "trimora/pdf_xref_entry.h"

class CPdfXRefEntryCollection;

class CPdfXRefEntry final : public CUnknownT<IPdfXRefEntry>, public ICompareObject {
public:
    CPdfXRefEntry() = default;
    // An entry for a known range of the file (both offset and position take offset).
    CPdfXRefEntry(INT64 offset, INT64 size, bool sectionEntry) noexcept
        : m_offset(offset), m_position(offset), m_size(size), m_sectionEntry(sectionEntry)
    {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return CUnknownT<IPdfXRefEntry>::AddRef(); }
    ULONG Release() override { return CUnknownT<IPdfXRefEntry>::Release(); }

    int32_t Compare(IPdfXRefEntry* other, DWORD flags) override;
    // The comparison side: other is asked for IPdfXRefEntry; -1 when it has none.
    int32_t Compare(IUnknown* other, DWORD flags) override;

    int32_t GetIndex() override { return m_index; }
    void SetIndex(int32_t index) override { m_index = index; }
    int32_t GetObjectNumber() override { return m_objectNumber; }
    void SetObjectNumber(int32_t number) override;
    INT64 GetOffset() override { return m_offset; }
    void SetOffset(INT64 offset) override { m_offset = offset; }
    INT64 GetPosition() override { return m_position; }
    void SetPosition(INT64 position) override;
    INT64 GetSize() override { return m_size; }
    void SetSize(INT64 size) override { m_size = size; }
    int32_t GetGeneration() override { return m_generation; }
    void SetGeneration(int32_t generation) override;
    bool IsInUse() override { return m_inUse; }
    void SetInUse(bool inUse) override;
    bool IsSectionEntry() override { return m_sectionEntry; }
    int32_t GetStreamNumber() override { return m_streamNumber; }
    void SetStreamNumber(int32_t number) override { m_streamNumber = number; }
    int32_t GetStreamIndex() override { return m_streamIndex; }
    void SetStreamIndex(int32_t index) override { m_streamIndex = index; }

    ~CPdfXRefEntry() override = default;

private:
    friend class CPdfXRefEntryCollection;

    // One slot of an indexing list that holds this entry.
    struct Membership {
        CPdfXRefEntryCollection* list;
        uint64_t seq;
    };

    template <class T>
    void ChangeKey(T& field, T value) noexcept;

    INT64 m_offset = -1;
    INT64 m_position = -1;
    INT64 m_size = 0;
    int32_t m_index = -1;
    int32_t m_objectNumber = -1;
    int32_t m_generation = 0;
    int32_t m_streamNumber = -1;
    int32_t m_streamIndex = -1;
    bool m_inUse = true;
    bool m_sectionEntry = false;
    std::vector<Membership> m_memberships;
};

// Ascending sequence numbers; one number is held without a heap block.
class XRefSeqList {
public:
    bool Empty() const noexcept { return m_count == 0; }
    uint64_t Front() const noexcept { return m_count == 1 ? m_one : m_many.front(); }
    void Add(uint64_t seq);  // may throw std::bad_alloc
    void Erase(uint64_t seq) noexcept;
    // Calls stop(seq) in ascending order until it returns true.
    template <class F>
    void ForEachUntil(F&& stop) const
    {
        if (m_count == 1) {
            stop(m_one);
            return;
        }
        for (uint64_t seq : m_many)
            if (stop(seq))
                return;
    }

private:
    size_t m_count = 0;
    uint64_t m_one = 0;
    std::vector<uint64_t> m_many;  // every number when there are two or more
};

class CPdfXRefEntryCollection final : public CCollectionImplBaseT<IPdfXRefEntryCollection, IPdfXRefEntry> {
    using Base = CCollectionImplBaseT<IPdfXRefEntryCollection, IPdfXRefEntry>;

public:
    CPdfXRefEntryCollection() = default;
    ~CPdfXRefEntryCollection() override;

    void Clear() override;
    int32_t InsertEntry(IPdfXRefEntry* entry, int32_t index, DWORD flags, int32_t* outIndex) override
    {
        return Insert(entry, index, flags, outIndex);
    }
    int32_t Insert(IPdfXRefEntry* entry, int32_t index, DWORD flags, int32_t* outIndex) override;
    int32_t Remove(IPdfXRefEntry* entry, DWORD flags) override;
    HRESULT RemoveEntry(int32_t objectNumber, int32_t generation) override;
    int32_t Find(IPdfXRefEntry* entry, DWORD flags) override;
    IPdfXRefEntry* FindByPosition(INT64 position) override;
    IPdfXRefEntry* FindEntry(int32_t objectNumber, int32_t generation) override;
    IPdfXRefEntry* FindByReference(const char* text, int32_t length) override;
    int32_t SelectByReferences(IPdfXRefEntryCollection** out, IUnknown* arrayPart, int32_t unused) override;
    bool HasUnpackedEntries() override;
    void Sort(DWORD compareFlags) override;
    HRESULT RemoveFreeEntries() override;
    HRESULT RemoveDuplicates(bool unused1, int32_t unused2) override;
    HRESULT SortByNumber() override;

    bool RemoveAt(int32_t index) override;
    void SetCount(int32_t n) override;
    void SetAt(int32_t index, IPdfXRefEntry* entry) override;

private:
    friend class CPdfXRefEntry;

    struct NumberGenerationSlots {
        XRefSeqList all;
        XRefSeqList inUse;
    };

    static CPdfXRefEntry* Own(IPdfXRefEntry* entry) noexcept;
    static uint64_t NumberGenerationKey(int32_t number, int32_t generation) noexcept;

    // Index upkeep. Indexing a slot may fail for memory; the index is then dropped and
    // rebuilt on the next look-up, and until then every look-up walks the list.
    bool EnsureIndex() noexcept;
    void DropIndex() noexcept;
    void IndexSlot(CPdfXRefEntry* entry, uint64_t seq);
    void UnindexSlot(CPdfXRefEntry* entry, uint64_t seq) noexcept;
    void OnKeyChanging(CPdfXRefEntry* entry, uint64_t seq) noexcept;
    void OnKeyChanged(CPdfXRefEntry* entry, uint64_t seq) noexcept;
    bool AddSlotToIndex(CPdfXRefEntry* entry, uint64_t seq) noexcept;
    void RemoveSlotFromIndex(size_t slot) noexcept;
    int32_t SlotOfSeq(uint64_t seq) const noexcept;
    IPdfXRefEntry* ItemOfSeq(uint64_t seq) const noexcept;
    IPdfXRefEntry* ItemAt(int32_t slot) const noexcept;
    // First in-use slot in list order, or -1.
    int32_t FindEntrySlot(int32_t objectNumber, int32_t generation) noexcept;
    int32_t FindPositionSlot(INT64 position) noexcept;

    // Removes the slots for which drop(item) is true, in one pass; returns how many.
    template <class Drop>
    size_t EraseSlots(Drop&& drop) noexcept;

    void CountForeign(IPdfXRefEntry* entry, int delta) noexcept;
    int32_t FindLinear(IPdfXRefEntry* entry, DWORD flags);

    bool m_indexed = false;  // m_seq and the maps below describe m_items
    bool m_broken = false;  // an entry's key change could not be indexed
    size_t m_foreign = 0;  // entries of other classes, which the index cannot follow
    std::vector<uint64_t> m_seq;
    std::unordered_map<uint64_t, NumberGenerationSlots> m_byNumberGeneration;
    std::unordered_map<int32_t, XRefSeqList> m_inUseByNumber;
    std::unordered_map<INT64, XRefSeqList> m_inUseByPosition;
};

// A blank entry (number -1, generation 0, in use, positions -1), or null.
ComPtr<IPdfXRefEntry> NewPdfXRefEntry() noexcept;
// An entry for a known range: offset and position take offset.
ComPtr<IPdfXRefEntry> NewPdfXRefEntry(INT64 offset, INT64 size, bool sectionEntry) noexcept;
ComPtr<IPdfXRefEntryCollection> NewPdfXRefEntryCollection() noexcept;

// One line of a classic table, "oooooooooo ggggg n" from the line's start in [line, end):
// offset digits (unsigned, at most INT64_MAX), blanks, generation digits (at most INT32_MAX),
// optional blanks and one letter, all on one line; anything may follow the letter. 'n' marks
// the entry in use, any other letter free; an in-use entry at offset 0 is taken as free.
// TRIMORA_E_UNKNOWN_FORMAT when the line does not read so; *out then stays null.
HRESULT PdfReadClassicXRefLine(const char* line, const char* end, ComPtr<IPdfXRefEntry>& out) noexcept;

// One run of consecutive object numbers: the (first, count) pair of an /Index array or the
// header line of a classic subsection.
struct PdfXRefNumberRun {
    int32_t first;
    int32_t count;
};

// Cuts the list, in its order, into runs: an entry extends the current run only when its
// number is first + count; any other number (a repeat, a lower number, a gap) starts a new
// run. NULL entries are skipped. False when memory runs out.
bool PdfXRefNumberRuns(IPdfXRefEntryCollection* entries, std::vector<PdfXRefNumberRun>& runs) noexcept;

// The written form of an entry's line: "%010lld %05d %c\r\n" with its position, generation
// and 'n' or 'f'. Twenty bytes as long as the numbers fit their widths.
std::string_view PdfFormatClassicXRefLine(IPdfXRefEntry* entry, char (&buffer)[48]) noexcept;
