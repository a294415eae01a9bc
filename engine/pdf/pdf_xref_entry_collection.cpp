// The entry list: the collection template's vector in list order, plus indexes that answer
// look-ups by number, generation and position without walking the list.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/debug_trace.h"
#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_util.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "trimora/pdf_part.h"

namespace {

// Room between the sequence numbers of neighbouring slots, so that an insertion in the middle
// usually finds a free number without renumbering.
constexpr uint64_t kSeqGap = uint64_t{1} << 20;

}  // namespace

// ---- XRefSeqList ----

void XRefSeqList::Add(uint64_t seq)
{
    // The list has three states: empty, one number in m_one, or two and more in m_many. The count
    // goes up last, so a throwing allocation leaves the list as it was.
    if (m_count == 0) {
        m_one = seq;
    } else if (m_count == 1) {
        // With the room reserved first, the two push_backs cannot throw and leave m_many half
        // filled.
        m_many.reserve(2);
        m_many.push_back(std::min(m_one, seq));
        m_many.push_back(std::max(m_one, seq));
    } else {
        m_many.insert(std::upper_bound(m_many.begin(), m_many.end(), seq), seq);
    }
    ++m_count;
}

void XRefSeqList::Erase(uint64_t seq) noexcept
{
    // Erasing a number that is not held does nothing. UnindexSlot relies on this when it erases a
    // free entry from the in-use list as well.
    if (m_count == 1) {
        if (m_one == seq)
            m_count = 0;
        return;
    }
    const auto it = std::lower_bound(m_many.begin(), m_many.end(), seq);
    if (it == m_many.end() || *it != seq)
        return;
    m_many.erase(it);
    // Back to one number: from {5, 9} without 5, m_one becomes 9. The swap gives the heap block
    // back, which clear() would not do.
    if (--m_count == 1) {
        m_one = m_many.front();
        std::vector<uint64_t>().swap(m_many);
    }
}

// ---- index upkeep ----

CPdfXRefEntry* CPdfXRefEntryCollection::Own(IPdfXRefEntry* entry) noexcept
{
    // The result is null both for a null entry and for one of another class; callers that must
    // tell them apart test entry as well.
    return entry ? dynamic_cast<CPdfXRefEntry*>(entry) : nullptr;
}

uint64_t CPdfXRefEntryCollection::NumberGenerationKey(int32_t number, int32_t generation) noexcept
{
    // Both halves go through uint32_t so that a negative generation cannot spread its sign bits
    // over the number. Number 7 with generation 2 gives 0x0000000700000002, with generation -1
    // 0x00000007FFFFFFFF.
    return (uint64_t{static_cast<uint32_t>(number)} << 32) | static_cast<uint32_t>(generation);
}

// Entries can outlive the list, and their memberships point back to it. They have to be taken out
// here, while m_items still names the entries.
CPdfXRefEntryCollection::~CPdfXRefEntryCollection() { DropIndex(); }

void CPdfXRefEntryCollection::CountForeign(IPdfXRefEntry* entry, int delta) noexcept
{
    // A delta of -1 becomes the largest size_t, and the wrapping addition then subtracts one. Own
    // reads the object, so the entry must still be alive at this call.
    if (entry && !Own(entry))
        m_foreign += static_cast<size_t>(delta);
}

// Entries of other classes cannot report key changes, so with any of them in the list every
// look-up walks the list.
bool CPdfXRefEntryCollection::EnsureIndex() noexcept
{
    if (m_broken)
        DropIndex();
    if (m_foreign != 0)
        return false;
    if (m_indexed)
        return true;
    try {
        m_seq.resize(m_items.size());
        m_byNumberGeneration.reserve(m_items.size());
        m_inUseByNumber.reserve(m_items.size());
        m_inUseByPosition.reserve(m_items.size());
        // Set before the loop, because DropIndex returns at once when neither flag is set; a
        // failure halfway would otherwise leave memberships behind in the entries already done.
        m_indexed = true;
        for (size_t i = 0; i < m_items.size(); ++i) {
            // Slots 0, 1 and 2 get 1048576, 2097152 and 3145728. NULL slots take a number too,
            // which keeps m_seq parallel to m_items, but they get no index record.
            m_seq[i] = (i + 1) * kSeqGap;
            if (CPdfXRefEntry* own = Own(m_items[i]); own && !AddSlotToIndex(own, m_seq[i])) {
                DropIndex();
                return false;
            }
        }
    } catch (...) {
        DropIndex();
        return false;
    }
    return true;
}

// Memberships exist only while the list is indexed, so an unindexed list has nothing to undo.
void CPdfXRefEntryCollection::DropIndex() noexcept
{
    if (!m_indexed && !m_broken)
        return;
    for (IPdfXRefEntry* item : m_items) {
        if (CPdfXRefEntry* own = Own(item)) {
            auto& list = own->m_memberships;
            // Memberships of other lists stay. An entry held several times by this list loses all
            // its memberships here at the first visit.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [this](const CPdfXRefEntry::Membership& m) { return m.list == this; }),
                       list.end());
        }
    }
    m_byNumberGeneration.clear();
    m_inUseByNumber.clear();
    m_inUseByPosition.clear();
    m_seq.clear();
    m_indexed = false;
    m_broken = false;
}

void CPdfXRefEntryCollection::IndexSlot(CPdfXRefEntry* entry, uint64_t seq)
{
    // Any of these steps may throw and leave the slot recorded in some maps only. Callers answer
    // by dropping the whole index, not by undoing single steps.
    NumberGenerationSlots& slots =
        m_byNumberGeneration[NumberGenerationKey(entry->m_objectNumber, entry->m_generation)];
    slots.all.Add(seq);
    // Free entries are kept under number and generation only, where Find needs them for its
    // duplicate check. The look-ups by number or position want entries in use.
    if (!entry->m_inUse)
        return;
    slots.inUse.Add(seq);
    m_inUseByNumber[entry->m_objectNumber].Add(seq);
    m_inUseByPosition[entry->m_position].Add(seq);
}

void CPdfXRefEntryCollection::UnindexSlot(CPdfXRefEntry* entry, uint64_t seq) noexcept
{
    // The keys come from the entry's present fields, so this has to run before a field changes.
    const auto ng = m_byNumberGeneration.find(NumberGenerationKey(entry->m_objectNumber, entry->m_generation));
    if (ng != m_byNumberGeneration.end()) {
        ng->second.all.Erase(seq);
        ng->second.inUse.Erase(seq);
        // Records that run empty are erased, so a hit in the by-number or by-position map has at
        // least one number and Front() may be called on it unchecked.
        if (ng->second.all.Empty() && ng->second.inUse.Empty())
            m_byNumberGeneration.erase(ng);
    }
    if (!entry->m_inUse)
        return;
    if (const auto n = m_inUseByNumber.find(entry->m_objectNumber); n != m_inUseByNumber.end()) {
        n->second.Erase(seq);
        if (n->second.Empty())
            m_inUseByNumber.erase(n);
    }
    if (const auto p = m_inUseByPosition.find(entry->m_position); p != m_inUseByPosition.end()) {
        p->second.Erase(seq);
        if (p->second.Empty())
            m_inUseByPosition.erase(p);
    }
}

void CPdfXRefEntryCollection::OnKeyChanging(CPdfXRefEntry* entry, uint64_t seq) noexcept
{
    // A broken index is about to be dropped as a whole, so it gets no further upkeep.
    if (m_indexed && !m_broken)
        UnindexSlot(entry, seq);
}

// Runs inside the entry's walk over its memberships, so a failure only marks the index; it
// is dropped before the next operation of the list.
void CPdfXRefEntryCollection::OnKeyChanged(CPdfXRefEntry* entry, uint64_t seq) noexcept
{
    if (!m_indexed || m_broken)
        return;
    try {
        IndexSlot(entry, seq);
    } catch (...) {
        m_broken = true;
    }
}

bool CPdfXRefEntryCollection::AddSlotToIndex(CPdfXRefEntry* entry, uint64_t seq) noexcept
{
    return GuardedCall(false, [&] {
        // If IndexSlot throws, this membership stays behind. A false result therefore obliges the
        // caller to call DropIndex, which clears it.
        entry->m_memberships.push_back({this, seq});
        IndexSlot(entry, seq);
        return true;
    });
}

void CPdfXRefEntryCollection::RemoveSlotFromIndex(size_t slot) noexcept
{
    if (!m_indexed)
        return;
    CPdfXRefEntry* own = Own(m_items[slot]);
    if (!own)
        return;
    // m_items and m_seq must still describe the slot here, so callers erase or overwrite it only
    // afterwards.
    const uint64_t seq = m_seq[slot];
    UnindexSlot(own, seq);
    auto& list = own->m_memberships;
    // The list alone would not identify the membership, since one entry can fill several slots of
    // the same list.
    const auto it = std::find_if(list.begin(), list.end(), [this, seq](const CPdfXRefEntry::Membership& m) {
        return m.list == this && m.seq == seq;
    });
    if (it != list.end())
        list.erase(it);
}

int32_t CPdfXRefEntryCollection::SlotOfSeq(uint64_t seq) const noexcept
{
    // m_seq ascends strictly, which allows a binary search. The maps hold these numbers and not
    // slots, so inserting or removing a slot shifts its neighbours without touching their index
    // records.
    const auto it = std::lower_bound(m_seq.begin(), m_seq.end(), seq);
    if (it == m_seq.end() || *it != seq)
        return -1;
    return static_cast<int32_t>(it - m_seq.begin());
}

IPdfXRefEntry* CPdfXRefEntryCollection::ItemOfSeq(uint64_t seq) const noexcept
{
    const int32_t slot = SlotOfSeq(seq);
    return slot < 0 ? nullptr : m_items[static_cast<size_t>(slot)];
}

template <class Drop>
size_t CPdfXRefEntryCollection::EraseSlots(Drop&& drop) noexcept
{
    if (m_broken)
        DropIndex();
    // Kept items move down over the dropped ones in a single pass. As kept never passes i, slot i
    // and those after it are still untouched when drop and RemoveSlotFromIndex read them.
    size_t kept = 0;
    const size_t count = m_items.size();
    for (size_t i = 0; i < count; ++i) {
        IPdfXRefEntry* item = m_items[i];
        // drop may look at the next slot, which the compaction has not reached yet.
        if (drop(i)) {
            RemoveSlotFromIndex(i);
            CountForeign(item, -1);
            // The release comes last because it may destroy the entry, which the two calls before
            // it still read.
            if (item)
                item->Release();
            continue;
        }
        m_items[kept] = item;
        if (m_indexed)
            m_seq[kept] = m_seq[i];
        ++kept;
    }
    // This only shrinks the vector, so it allocates nothing.
    m_items.resize(kept);
    if (m_indexed)
        m_seq.resize(kept);
    return count - kept;
}

// ---- template operations ----

void CPdfXRefEntryCollection::Clear()
{
    // The index goes first: once the base class has emptied m_items, the entries could no longer
    // be reached to remove their memberships.
    DropIndex();
    Base::Clear();
    m_foreign = 0;
}

// As the template's Insert: the position the entry actually took, or -1 when refused.
int32_t CPdfXRefEntryCollection::Insert(IPdfXRefEntry* entry, int32_t index, DWORD flags, int32_t* outIndex)
{
    if (m_broken)
        DropIndex();
    if (outIndex)
        *outIndex = -1;
    // The slot of a duplicate goes to outIndex even when the insert is refused. Without a
    // duplicate outIndex stays -1, and the return value alone tells the position.
    if (flags & COLLECTION_INSERT_NO_DUPLICATE) {
        const int32_t found = Find(entry, flags);
        if (found != -1) {
            if (outIndex)
                *outIndex = found;
            if (!(flags & COLLECTION_INSERT_REPLACE))
                return -1;
            RemoveAt(found);
        }
    }
    const size_t count = m_items.size();
    // Other negative values turn into huge unsigned ones and so append as well: -5 becomes
    // 4294967291.
    const size_t at = (index == -1 || static_cast<uint32_t>(index) > count) ? count : static_cast<uint32_t>(index);
    CPdfXRefEntry* own = Own(entry);
    // The index cannot follow an entry of another class, so it is dropped before such an entry
    // comes in.
    if (entry && !own)
        DropIndex();

    uint64_t seq = 0;
    if (m_indexed) {
        // The new number lies halfway between the neighbours, or one gap past the last slot when
        // appending. Repeated inserts at the front halve the room below 1048576 to 524288, 262144
        // and so on down to 1; after twenty of them the next one finds no free number.
        const uint64_t low = at > 0 ? m_seq[at - 1] : 0;
        const uint64_t high = at < count ? m_seq[at] : (low <= UINT64_MAX - 2 * kSeqGap ? low + 2 * kSeqGap : low);
        if (high - low < 2)
            DropIndex();  // no free number between the neighbours: renumber on the next look-up
        else
            seq = at < count ? low + (high - low) / 2 : low + kSeqGap;
    }
    // This is the only allocation whose failure refuses the insert. Later failures cost just the
    // index, and the entry stays in the list.
    if (!GuardedCall(false, [&] {
            m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(at), entry);
            return true;
        }))
        return -1;
    if (m_indexed) {
        try {
            m_seq.insert(m_seq.begin() + static_cast<ptrdiff_t>(at), seq);
        } catch (...) {
            DropIndex();
        }
    }
    // The reference is taken only after the slot exists, so a refused insert leaves the count
    // alone.
    if (entry)
        entry->AddRef();
    CountForeign(entry, 1);
    if (m_indexed && own && !AddSlotToIndex(own, seq))
        DropIndex();
    return static_cast<int32_t>(at);
}

int32_t CPdfXRefEntryCollection::Remove(IPdfXRefEntry* entry, DWORD /*flags*/)
{
    int32_t removed = 0;
    // Going backwards, a removal shifts only slots already visited. The pointer is compared and
    // not read, so it does not matter if the last release destroys the entry; a null entry removes
    // the NULL slots.
    for (size_t i = m_items.size(); i-- > 0;) {
        if (m_items[i] == entry) {
            RemoveAt(static_cast<int32_t>(i));
            ++removed;
        }
    }
    return removed;
}

bool CPdfXRefEntryCollection::RemoveAt(int32_t index)
{
    if (m_broken)
        DropIndex();
    const auto slot = static_cast<uint32_t>(index);
    if (slot >= m_items.size())
        return false;
    // The order matters: the index record goes while the slot still names the entry, then both
    // vectors lose the slot together, and the release comes last because it may destroy the entry.
    RemoveSlotFromIndex(slot);
    IPdfXRefEntry* old = m_items[slot];
    m_items.erase(m_items.begin() + slot);
    if (m_indexed)
        m_seq.erase(m_seq.begin() + slot);
    CountForeign(old, -1);
    if (old)
        old->Release();
    return true;
}

void CPdfXRefEntryCollection::SetCount(int32_t n)
{
    if (m_broken)
        DropIndex();
    const size_t target = static_cast<uint32_t>(n);
    const size_t count = m_items.size();
    if (target < count) {
        // Shrinking goes through EraseSlots so that the entries cut off are released and
        // unindexed.
        EraseSlots([target](size_t i) { return i >= target; });
        return;
    }
    if (!GuardedCall(false, [&] {
            m_items.resize(target, nullptr);
            return true;
        }))
        return;  // too large to hold: the list stays as it was
    if (!m_indexed)
        return;
    try {
        // The new slots are NULL and need no index record, but they need sequence numbers so that
        // m_seq stays as long as m_items and ascending.
        for (size_t i = count; i < target; ++i) {
            const uint64_t last = m_seq.empty() ? 0 : m_seq.back();
            if (last > UINT64_MAX - kSeqGap) {
                DropIndex();
                return;
            }
            m_seq.push_back(last + kSeqGap);
        }
    } catch (...) {
        DropIndex();
    }
}

void CPdfXRefEntryCollection::SetAt(int32_t index, IPdfXRefEntry* entry)
{
    if (m_broken)
        DropIndex();
    const auto slot = static_cast<uint32_t>(index);
    if (slot >= m_items.size())
        return;
    // Taken before the old entry is released, so that setting a slot to the entry it already holds
    // cannot destroy it in between.
    if (entry)
        entry->AddRef();
    RemoveSlotFromIndex(slot);
    IPdfXRefEntry* old = std::exchange(m_items[slot], entry);
    CountForeign(old, -1);
    CountForeign(entry, 1);
    CPdfXRefEntry* own = Own(entry);
    // The slot keeps its sequence number, as its place in the order is the same; only the keys and
    // the membership are new.
    if (entry && !own)
        DropIndex();
    else if (m_indexed && own && !AddSlotToIndex(own, m_seq[slot]))
        DropIndex();
    if (old)
        old->Release();
}

// ---- look-ups ----

int32_t CPdfXRefEntryCollection::FindLinear(IPdfXRefEntry* entry, DWORD flags) { return Base::Find(entry, flags); }

int32_t CPdfXRefEntryCollection::Find(IPdfXRefEntry* entry, DWORD flags)
{
    // Entries of other classes, and lists that cannot be indexed now, take the template's walk.
    CPdfXRefEntry* own = Own(entry);
    if (!own || !EnsureIndex())
        return FindLinear(entry, flags);

    // The entry's own first slot here (identity always matches).
    uint64_t best = UINT64_MAX;
    // UINT64_MAX stands for not found. The smallest sequence number is the earliest slot, whatever
    // order the memberships are in.
    for (const CPdfXRefEntry::Membership& m : own->m_memberships)
        if (m.list == this)
            best = std::min(best, m.seq);
    if (!(flags & COLLECTION_FIND_COMPARE))
        return best == UINT64_MAX ? -1 : SlotOfSeq(best);

    const DWORD keys = flags & (PDF_XREF_COMPARE_INDEX | PDF_XREF_COMPARE_NUMBER | PDF_XREF_COMPARE_LOCATION);
    if (keys == 0) {
        // Every entry compares equal: the first one that is not NULL.
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i])
                return static_cast<int32_t>(i);
        return -1;
    }
    // There is no map for index or location alone, so such a comparison walks the list.
    if (!(keys & PDF_XREF_COMPARE_NUMBER))
        return FindLinear(entry, flags);

    // Candidates share number and generation; other selected keys are checked by Compare.
    const auto ng = m_byNumberGeneration.find(NumberGenerationKey(own->m_objectNumber, own->m_generation));
    if (ng != m_byNumberGeneration.end()) {
        ng->second.all.ForEachUntil([&](uint64_t seq) {
            // Candidates come in ascending order, so from best on none can be an earlier match. If
            // the entry itself sits in slot 4 and an equal one in slot 2, the result is 2.
            if (seq >= best)
                return true;
            // Sharing the map key already settles number and generation; Compare is needed only
            // when index or location was asked for too.
            if (keys == PDF_XREF_COMPARE_NUMBER || own->Compare(ItemOfSeq(seq), flags) == 0) {
                best = seq;
                return true;
            }
            return false;
        });
    }
    return best == UINT64_MAX ? -1 : SlotOfSeq(best);
}

IPdfXRefEntry* CPdfXRefEntryCollection::ItemAt(int32_t slot) const noexcept
{
    // No reference is added: the pointer is borrowed from the list and is good only while
    // something else keeps the entry alive.
    return slot < 0 ? nullptr : m_items[static_cast<size_t>(slot)];
}

int32_t CPdfXRefEntryCollection::FindEntrySlot(int32_t objectNumber, int32_t generation) noexcept
{
    // The walk applies the same rule as the maps, the first entry in use in list order, so the
    // answer does not depend on whether the index could be built.
    if (!EnsureIndex()) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            IPdfXRefEntry* e = m_items[i];
            if (e && e->IsInUse() && e->GetObjectNumber() == objectNumber &&
                (generation < 0 || e->GetGeneration() == generation))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    // A negative generation means any generation and is answered from the by-number map below.
    if (generation >= 0) {
        const auto ng = m_byNumberGeneration.find(NumberGenerationKey(objectNumber, generation));
        // The record may exist for free entries alone, so its in-use list has to be tested before
        // Front().
        if (ng == m_byNumberGeneration.end() || ng->second.inUse.Empty())
            return -1;
        return SlotOfSeq(ng->second.inUse.Front());
    }
    const auto n = m_inUseByNumber.find(objectNumber);
    return n == m_inUseByNumber.end() ? -1 : SlotOfSeq(n->second.Front());
}

int32_t CPdfXRefEntryCollection::FindPositionSlot(INT64 position) noexcept
{
    if (!EnsureIndex()) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            IPdfXRefEntry* e = m_items[i];
            if (e && e->IsInUse() && e->GetPosition() == position)
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    const auto p = m_inUseByPosition.find(position);
    return p == m_inUseByPosition.end() ? -1 : SlotOfSeq(p->second.Front());
}

IPdfXRefEntry* CPdfXRefEntryCollection::FindEntry(int32_t objectNumber, int32_t generation)
{
    return ItemAt(FindEntrySlot(objectNumber, generation));
}

HRESULT CPdfXRefEntryCollection::RemoveEntry(int32_t objectNumber, int32_t generation)
{
    const int32_t slot = FindEntrySlot(objectNumber, generation);
    // Finding nothing is not an error. When several entries match, only the first in list order is
    // removed.
    if (slot < 0)
        return S_FALSE;
    return RemoveAt(slot) ? S_OK : E_FAIL;
}

IPdfXRefEntry* CPdfXRefEntryCollection::FindByPosition(INT64 position) { return ItemAt(FindPositionSlot(position)); }

IPdfXRefEntry* CPdfXRefEntryCollection::FindByReference(const char* text, int32_t length)
{
    // A length of -1 means that the text ends at a NUL; anything lower is refused.
    if (!text || length < -1)
        return nullptr;
    const UINT size = length == -1 ? static_cast<UINT>(std::strlen(text)) : static_cast<UINT>(length);
    int generation = -1;
    const int number = CPdfUtil::PdfParseReference(text, size, &generation);
    // A negative generation must not get through to FindEntry, where it would match any
    // generation.
    if (number < 0 || generation < 0)
        return nullptr;
    return FindEntry(number, generation);
}

namespace {

// The extent of one array item at p (after white space and comments), or an empty range
// when the items end: a compound value to its closing delimiter, else an optional "/" and
// the regular bytes after it.
std::pair<const char*, const char*> NextArrayItem(const char* p, const char* end) noexcept
{
    const PdfValueExtent value = PdfScanValue(p, end);
    // A compound value that is never closed comes back as an empty range, which ends the caller's
    // walk.
    if (value.kind != kPdfValueBare)
        return {value.begin, value.closed ? value.end : value.begin};
    const char* q = value.begin;
    if (q < end && *q == '/')
        ++q;
    q = PdfRegularEnd(q, end);
    return {value.begin, q};
}

}  // namespace

// Walks the array's items in groups of three (one reference each) with the shared tokenizer.
int32_t CPdfXRefEntryCollection::SelectByReferences(IPdfXRefEntryCollection** out, IUnknown* arrayPart,
                                                    int32_t /*unused*/)
{
    if (out)
        *out = nullptr;
    if (!arrayPart)
        return 0;
    ComPtr<IUnknown> array;
    ComPtr<IPdfPartBase> part;
    // The object must offer both interfaces: the first shows that it is an array, the second gives
    // access to its text. Otherwise the result is 0 and *out stays null.
    if (FAILED(arrayPart->QueryInterface(IID_IPdfArray, array.PutVoid())) || !array ||
        FAILED(arrayPart->QueryInterface(IID_IPdfPartBase, part.PutVoid())) || !part)
        return 0;
    ComPtr<IPdfXRefEntryCollection> selection = NewPdfXRefEntryCollection();
    if (!selection)
        return 0;

    int32_t found = 0;
    const char* text = part->GetConstText();
    const char* end = text ? text + part->GetDataLength() : nullptr;
    const char* p = text ? PdfSkipWhiteSpaceAndCommentBytes(text, end) : nullptr;
    if (p && p < end && *p == '[') {
        ++p;
        for (;;) {
            const char* groupStart = nullptr;
            const char* groupEnd = nullptr;
            int items = 0;
            // Groups are counted off by position and not by looking for an R. "[5 0 R null 7 0 R]"
            // gives "5 0 R", then "null 7 0", and the lone "R" ends the walk.
            for (; items < 3; ++items) {
                const auto [begin, itemEnd] = NextArrayItem(p, end);
                if (begin == itemEnd)
                    break;
                if (!groupStart)
                    groupStart = begin;
                groupEnd = p = itemEnd;
            }
            if (items < 3)
                break;  // a short last group holds no reference
            // The range runs from the first item to the end of the third, including whatever
            // stands between them. References without a matching entry in use are passed over.
            if (IPdfXRefEntry* entry = FindByReference(groupStart, static_cast<int32_t>(groupEnd - groupStart))) {
                // No duplicate check is asked for, so an entry referred to twice is selected and
                // counted twice.
                if (selection->InsertEntry(entry, -1, 0, nullptr) >= 0)
                    ++found;
            }
        }
    }
    // The caller gets the collection, and its reference, even when nothing was selected. Without
    // out, only the count is returned.
    if (out)
        *out = selection.Detach();
    return found;
}

bool CPdfXRefEntryCollection::HasUnpackedEntries()
{
    // The test is the stream index, whose default is -1, and free entries count as well. An empty
    // list gives false.
    return std::any_of(m_items.begin(), m_items.end(), [](IPdfXRefEntry* e) { return e && e->GetStreamIndex() < 0; });
}

// ---- order ----

// Stable: a list that is already in order is left as it is (and keeps its index). NULL
// entries keep their places; the others are ordered among the remaining places.
void CPdfXRefEntryCollection::Sort(DWORD compareFlags)
{
    BlockTimer timer;
    BlockTimerStart(&timer, u"CPdfXRefEntryCollection::Sort");
    if (m_items.empty())
        return;
    const auto before = [compareFlags](IPdfXRefEntry* a, IPdfXRefEntry* b) { return a->Compare(b, compareFlags) < 0; };
    // The comparison calls through its left operand, so NULL entries must be kept away from it.
    const bool hasNull = std::find(m_items.begin(), m_items.end(), nullptr) != m_items.end();
    if (!hasNull) {
        if (std::is_sorted(m_items.begin(), m_items.end(), before))
            return;
        // Moving the items breaks their match with m_seq, so the index is dropped first and built
        // again on the next look-up.
        DropIndex();
        std::stable_sort(m_items.begin(), m_items.end(), before);
        return;
    }
    std::vector<IPdfXRefEntry*> entries;
    try {
        entries.reserve(m_items.size());
    } catch (...) {
        // Without room for a copy: a stable insertion sort in place over the non-NULL places.
        DropIndex();
        // NULL places are stepped over: in {5, NULL, 3} the 3 passes the NULL, 5 moves to the last
        // place and 3 takes the first, giving {3, NULL, 5}. Stopping at an equal item keeps the
        // sort stable.
        for (size_t i = 1; i < m_items.size(); ++i) {
            IPdfXRefEntry* x = m_items[i];
            if (!x)
                continue;
            size_t hole = i;
            for (size_t j = i; j-- > 0;) {
                if (!m_items[j])
                    continue;
                if (!before(x, m_items[j]))
                    break;
                m_items[hole] = m_items[j];
                hole = j;
            }
            m_items[hole] = x;
        }
        return;
    }
    for (IPdfXRefEntry* e : m_items)
        if (e)
            entries.push_back(e);
    if (std::is_sorted(entries.begin(), entries.end(), before))
        return;
    DropIndex();
    std::stable_sort(entries.begin(), entries.end(), before);
    // The sorted pointers go back into the places that were not NULL. They only change places, so
    // no reference counts change.
    size_t next = 0;
    for (IPdfXRefEntry*& slot : m_items)
        if (slot)
            slot = entries[next++];
}

HRESULT CPdfXRefEntryCollection::SortByNumber()
{
    const bool empty = m_items.empty();
    Sort(PDF_XREF_COMPARE_NUMBER);
    return empty ? S_FALSE : S_OK;
}

HRESULT CPdfXRefEntryCollection::RemoveFreeEntries()
{
    // NULL slots are kept; only real entries marked free are dropped.
    EraseSlots([this](size_t i) { return m_items[i] && !m_items[i]->IsInUse(); });
    return S_FALSE;
}

// Of each run of one object number (after sorting by number and generation) only the last
// entry stays.
HRESULT CPdfXRefEntryCollection::RemoveDuplicates(bool /*unused1*/, int32_t /*unused2*/)
{
    // Sorting puts entries with the same number side by side, which the comparison with the next
    // slot needs.
    Sort(PDF_XREF_COMPARE_NUMBER);
    EraseSlots([this](size_t i) {
        if (i + 1 >= m_items.size())
            return false;
        IPdfXRefEntry* current = m_items[i];
        IPdfXRefEntry* next = m_items[i + 1];
        // From (5,0), (5,1), (7,0) the first is dropped because the next one is also number 5, so
        // the highest generation stays. With equal generations the one later in the list stays.
        return current && next && current->GetObjectNumber() == next->GetObjectNumber();
    });
    return S_OK;
}

ComPtr<IPdfXRefEntryCollection> NewPdfXRefEntryCollection() noexcept
{
    return ComPtr<IPdfXRefEntryCollection>::Adopt(NewObject<CPdfXRefEntryCollection>());
}

bool PdfXRefNumberRuns(IPdfXRefEntryCollection* entries, std::vector<PdfXRefNumberRun>& runs) noexcept
{
    runs.clear();
    if (!entries)
        return true;
    const bool listed = GuardedCall(false, [&] {
        const int32_t count = entries->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            IPdfXRefEntry* e = entries->GetItem(i);
            if (!e)
                continue;
            const int32_t number = e->GetObjectNumber();
            // The sum is taken in 64 bits because first + count can pass INT32_MAX. Numbers 0, 1,
            // 2, 5, 6, 6 give the runs (0,3), (5,2) and (6,1).
            if (!runs.empty() && int64_t{runs.back().first} + runs.back().count == number)
                ++runs.back().count;
            else
                runs.push_back({number, 1});
        }
        return true;
    });
    // Runs gathered before the failure are thrown away, so a caller never sees a partial list.
    if (!listed)
        runs.clear();
    return listed;
}
