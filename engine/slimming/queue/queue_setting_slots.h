// The nine settings a queue holds, three parameter lists and six rule pairs, as one enumeration
// and one table in the order of the queue's XML element: each slot's element name, kind and
// setter on the queue interface.
#pragma once

#include <array>
#include <cstddef>

#include "trimora/com_ptr.h"
#include "trimora/queue.h"

enum class QueueSetting : size_t {
    TrimoraParams,
    FolderFileTrimoraParams,
    DocumentTrimoraParams,
    FileNameChanges,
    FolderNameChanges,
    FolderFileNameChanges,
    FolderFolderNameChanges,
    ArchivedFileNameChanges,
    ArchivedFolderNameChanges,
};
inline constexpr size_t kQueueSettingCount = 9;

constexpr size_t IndexOf(QueueSetting setting) noexcept { return static_cast<size_t>(setting); }

enum class QueueSettingKind { ParamList, NamePair };

struct QueueSettingSlot {
    QueueSetting setting;
    const char* elementName;
    QueueSettingKind kind;
    void (ITrimoraQueue::*setParams)(ITrimoraParams*);  // a parameter list's slot
    void (ITrimoraQueue::*setPair)(ITrimoraFileNameChanges*);  // a rule pair's slot
};

namespace queue_setting_detail {

constexpr QueueSettingSlot List(QueueSetting setting, const char* name, void (ITrimoraQueue::*set)(ITrimoraParams*))
{
    return {setting, name, QueueSettingKind::ParamList, set, nullptr};
}

constexpr QueueSettingSlot Pair(QueueSetting setting, const char* name,
                                void (ITrimoraQueue::*set)(ITrimoraFileNameChanges*))
{
    return {setting, name, QueueSettingKind::NamePair, nullptr, set};
}

}  // namespace queue_setting_detail

inline constexpr std::array<QueueSettingSlot, kQueueSettingCount> kQueueSettingSlots = [] {
    using namespace queue_setting_detail;
    using Q = ITrimoraQueue;
    using S = QueueSetting;
    return std::array<QueueSettingSlot, kQueueSettingCount>{
        List(S::TrimoraParams, "TrimoraParams", &Q::SetTrimoraParams),
        List(S::FolderFileTrimoraParams, "FolderFileTrimoraParams", &Q::SetFolderFileTrimoraParams),
        List(S::DocumentTrimoraParams, "DocumentTrimoraParams", &Q::SetDocumentTrimoraParams),
        Pair(S::FileNameChanges, "FileNameChanges", &Q::SetFileNameChanges),
        Pair(S::FolderNameChanges, "FolderNameChanges", &Q::SetFolderNameChanges),
        Pair(S::FolderFileNameChanges, "FolderFileNameChanges", &Q::SetFolderFileNameChanges),
        Pair(S::FolderFolderNameChanges, "FolderFolderNameChanges", &Q::SetFolderFolderNameChanges),
        Pair(S::ArchivedFileNameChanges, "ArchivedFileNameChanges", &Q::SetArchivedFileNameChanges),
        Pair(S::ArchivedFolderNameChanges, "ArchivedFolderNameChanges", &Q::SetArchivedFolderNameChanges),
    };
}();

// The table is in enumeration order, so a setting's index is its row.
static_assert([] {
    for (size_t i = 0; i < kQueueSettingCount; ++i)
        if (IndexOf(kQueueSettingSlots[i].setting) != i)
            return false;
    return true;
}());

// The values of the nine slots as a queue stores them (a list or a pair behind IUnknown, NULL
// when unset), in table order.
using QueueSettingValues = std::array<ComPtr<IUnknown>, kQueueSettingCount>;

// An empty list (not read-only) or a pair with default rules, as a slot of that kind stores it;
// none when memory runs out. The loaders fill it before it goes into the slot.
ComPtr<IUnknown> NewEmptyQueueSetting(QueueSettingKind kind) noexcept;

// Puts a value taken from a slot of the same kind onto queue through the slot's setter.
inline void SetQueueSetting(ITrimoraQueue* queue, const QueueSettingSlot& slot, IUnknown* value)
{
    // Slots store their values as these interfaces, so the value is one of the slot's kind.
    if (slot.kind == QueueSettingKind::ParamList)
        (queue->*slot.setParams)(static_cast<ITrimoraParams*>(value));
    else
        (queue->*slot.setPair)(static_cast<ITrimoraFileNameChanges*>(value));
}
