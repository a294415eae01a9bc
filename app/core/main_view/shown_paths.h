// The paths the lists show for what folders, archives and Office documents held: a container's
// events are followed, so that its children, whose events name its inner queue, are shown below
// its own shown path ("report.docx!/word/media/image1.png") instead of the private folder the
// engine unpacked it into.
#pragma once

#include <string>
#include <unordered_map>

#include "trimora/com_ptr.h"
#include "trimora/item.h"
#include "trimora/queue.h"

namespace trimora_app {

class ShownPaths {
public:
    // The item of an event of queue: a child of a container seen before gets its shown path, and
    // a container is remembered with its own.
    void Follow(ITrimoraQueue* queue, ITrimoraItem* item);
    // The shown path of item: a child's as followed, else its own original path.
    std::u16string Of(ITrimoraItem& item) const;
    void Clear() noexcept;

private:
    struct Shown {
        ComPtr<ITrimoraItem> item;  // held, so that no other item takes its address
        std::u16string path;
    };
    std::unordered_map<ITrimoraQueue*, Shown> m_containers;  // by their inner queue
    std::unordered_map<ITrimoraItem*, Shown> m_children;
};

}  // namespace trimora_app
