// The settings sheet's interface slots: the nine settings of a queue, folder or item as they were
// loaded (current) and as the pages rebuilt them (edited), and the list of every conversion the
// target-type page offers. Pages read the working value (edited when set, else current) and write
// edited slots only; the opener applies the edited slots that are set.
#pragma once

#include <array>
#include <cstddef>

#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"
#include "trimora/param.h"

namespace trimora_app {

// The three parameter lists, in the queue's order.
enum class SheetList : size_t { TrimoraParams, FolderFileTrimoraParams, DocumentTrimoraParams };
inline constexpr size_t kSheetListCount = 3;

// The six rule pairs, in the queue's order.
enum class SheetPair : size_t {
    FileNameChanges,
    FolderNameChanges,
    FolderFileNameChanges,
    FolderFolderNameChanges,
    ArchivedFileNameChanges,
    ArchivedFolderNameChanges,
};
inline constexpr size_t kSheetPairCount = 6;

class SheetSlots {
public:
    ITrimoraParams* Current(SheetList slot) const noexcept { return m_lists[Index(slot)].current.Get(); }
    ITrimoraParams* Edited(SheetList slot) const noexcept { return m_lists[Index(slot)].edited.Get(); }
    ITrimoraParams* Working(SheetList slot) const noexcept { return m_lists[Index(slot)].Working(); }
    void SetCurrent(SheetList slot, ITrimoraParams* list) noexcept { m_lists[Index(slot)].current = list; }
    void SetEdited(SheetList slot, ITrimoraParams* list) noexcept { m_lists[Index(slot)].edited = list; }

    ITrimoraFileNameChanges* Current(SheetPair slot) const noexcept { return m_pairs[Index(slot)].current.Get(); }
    ITrimoraFileNameChanges* Edited(SheetPair slot) const noexcept { return m_pairs[Index(slot)].edited.Get(); }
    ITrimoraFileNameChanges* Working(SheetPair slot) const noexcept { return m_pairs[Index(slot)].Working(); }
    void SetCurrent(SheetPair slot, ITrimoraFileNameChanges* pair) noexcept { m_pairs[Index(slot)].current = pair; }
    void SetEdited(SheetPair slot, ITrimoraFileNameChanges* pair) noexcept { m_pairs[Index(slot)].edited = pair; }

    ITrimoraParams* AllConversions() const noexcept { return m_allConversions.Get(); }
    void SetAllConversions(ITrimoraParams* list) noexcept { m_allConversions = list; }

    // Whether any page stored a result.
    bool HasEdits() const noexcept;

private:
    template <class I>
    struct Slot {
        ComPtr<I> current;
        ComPtr<I> edited;
        I* Working() const noexcept { return edited ? edited.Get() : current.Get(); }
    };
    template <class E>
    static constexpr size_t Index(E slot) noexcept
    {
        return static_cast<size_t>(slot);
    }

    std::array<Slot<ITrimoraParams>, kSheetListCount> m_lists;
    std::array<Slot<ITrimoraFileNameChanges>, kSheetPairCount> m_pairs;
    ComPtr<ITrimoraParams> m_allConversions;
};

}  // namespace trimora_app
