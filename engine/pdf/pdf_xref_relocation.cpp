// CPdfXRef's relocation: entries, /Prev and "startxref" moved when the objects before them move.
#include "engine/pdf/pdf_xref_section.h"

#include <algorithm>

#include "engine/foundation/guarded_call.h"

// Moves the file positions a section holds when the objects they point at move. RelocatePosition
// looks up the old position in a map that BuildPositionMap fills on first use, and moved entries
// stay marked until ClearRelocations ends the pass. Without the mark, an entry moved from 100 to
// 200 would move again when the object that used to be at 200 goes to 300.
bool CPdfXRef::BuildPositionMap() noexcept
{
    const bool built = GuardedCall(false, [&] {
        m_byPosition.clear();
        const int32_t count = m_entries->GetCount();
        for (int32_t i = 0; i < count; ++i) {
            IPdfXRefEntry* e = m_entries->GetItem(i);
            if (e && e->IsInUse() && e->GetStreamNumber() < 0 && !m_relocated.count(e))
                m_byPosition[e->GetPosition()].push_back(e);
        }
        return true;
    });
    if (!built) {
        m_byPosition.clear();
        return false;
    }
    m_positionMapValid = true;
    return true;
}

bool CPdfXRef::IsRelocated(IPdfXRefEntry* entry) const noexcept { return m_relocated.count(entry) != 0; }

HRESULT CPdfXRef::RelocateValue(const char* key, INT64 oldPosition, INT64 newPosition, bool& done) noexcept
{
    return PdfRelocateDictionaryPosition(GetDictionary(), key, oldPosition, newPosition, done);
}

HRESULT CPdfXRef::RelocatePosition(INT64 oldPosition, INT64 newPosition)
{
    if (!m_positionMapValid && !BuildPositionMap())
        return E_OUTOFMEMORY;
    if (const auto found = m_byPosition.find(oldPosition); found != m_byPosition.end()) {
        if (const HRESULT moved =
                GuardedCall(E_OUTOFMEMORY,
                            [&]() -> HRESULT {
                                for (IPdfXRefEntry* e : found->second) {
                                    if (!e->IsInUse() || e->GetStreamNumber() >= 0 || e->GetPosition() != oldPosition)
                                        continue;
                                    // Marked before it is moved: if the insert fails, the entry
                                    // still has its old position and a repeated call can pick it
                                    // up.
                                    m_relocated.insert(e);
                                    e->SetPosition(newPosition);
                                }
                                return S_OK;
                            });
            FAILED(moved))
            return moved;
        m_byPosition.erase(found);
    }
    if (m_classic)
        return m_trailer ? m_trailer->RelocatePosition(oldPosition, newPosition) : S_OK;
    if (!m_startXRefRelocated) {
        const INT64 startxref = GetStartXRef();
        // 0 and -1 stand for no usable position, so they match no object.
        if (startxref > 0 && startxref == oldPosition) {
            m_startXRefRelocated = true;
            SetStartXRef(newPosition);
        }
    }
    return RelocateValue("Prev", oldPosition, newPosition, m_prevRelocated);
}

void CPdfXRef::ReserveLength(UINT length) noexcept
{
    const UINT capped = std::min<UINT>(length, 0x7FFFFFFF);
    // The sign is tested first, because -1 (no reserve) cast to unsigned would exceed every capped
    // length. A smaller request leaves the reserve as it is.
    if (m_reservedLength < 0 || static_cast<UINT>(m_reservedLength) < capped)
        m_reservedLength = static_cast<int32_t>(capped);
    m_exactReserve = true;
}

void CPdfXRef::ClearRelocations()
{
    m_relocated.clear();
    m_byPosition.clear();
    // The map lacks the entries moved in this pass, so the next pass has to build it anew.
    m_positionMapValid = false;
    m_prevRelocated = false;
    m_startXRefRelocated = false;
    if (m_trailer)
        m_trailer->ClearRelocations();
}
