// CPdfXRef's change tracking: a snapshot of the entries as the section's text holds them.
#include "engine/pdf/pdf_xref_section.h"

#include "engine/foundation/guarded_call.h"

// Records each entry's pointer and fields in list order. A null entry or an exception leaves the
// snapshot invalid, and the entries then count as changed.
bool CPdfXRef::TakeSnapshot() noexcept
{
    m_snapshotValid = GuardedCall(false, [&] {
        m_snapshot.clear();
        const int32_t count = m_entries->GetCount();
        m_snapshot.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            IPdfXRefEntry* e = m_entries->GetItem(i);
            if (!e)
                return false;
            m_snapshot.push_back({e, e->GetPosition(), e->GetObjectNumber(), e->GetGeneration(), e->GetStreamNumber(),
                                  e->GetStreamIndex(), e->IsInUse()});
        }
        return true;
    });
    return m_snapshotValid;
}

bool CPdfXRef::EntriesUnchanged() noexcept
{
    if (!m_snapshotValid || static_cast<size_t>(m_entries->GetCount()) != m_snapshot.size())
        return false;
    for (size_t i = 0; i < m_snapshot.size(); ++i) {
        const EntryState& s = m_snapshot[i];
        IPdfXRefEntry* e = m_entries->GetItem(static_cast<int32_t>(i));
        // The pointer is compared too, so an entry replaced by one with equal fields is a change,
        // as is a new order.
        if (e != s.entry || e->GetPosition() != s.position || e->GetObjectNumber() != s.number ||
            e->GetGeneration() != s.generation || e->GetStreamNumber() != s.streamNumber ||
            e->GetStreamIndex() != s.streamIndex || e->IsInUse() != s.inUse)
            return false;
    }
    return true;
}

// Leaves the trailer out, unlike IsModified: a changed trailer alone does not stop the table's
// source text from being used.
bool CPdfXRef::TableFromSource() noexcept { return GetConstText() && !Base::IsModified() && EntriesUnchanged(); }

bool CPdfXRef::IsModified()
{
    return Base::IsModified() || (m_trailer && m_trailer->IsModified()) || !EntriesUnchanged();
}

void CPdfXRef::SetModified(bool modified)
{
    // Clearing the flag reaches the trailer, setting it does not. The snapshot is not renewed
    // here, so IsModified stays true after changes to entries until TakeSnapshot runs.
    Base::SetModified(modified);
    if (!modified && m_trailer)
        m_trailer->SetModified(false);
}
