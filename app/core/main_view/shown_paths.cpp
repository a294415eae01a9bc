#include "app/core/main_view/shown_paths.h"

#include "trimora/program_support.h"

namespace trimora_app {

void ShownPaths::Follow(ITrimoraQueue* queue, ITrimoraItem* item)
{
    if (!item)
        return;
    if (const auto container = m_containers.find(queue);
        container != m_containers.end() && !m_children.contains(item)) {
        std::u16string shown;
        if (trimora::ShownChildPath(container->second.path, container->second.item.Get(), item, shown))
            m_children[item] = Shown{ComPtr<ITrimoraItem>(item), std::move(shown)};
    }
    if (ITrimoraQueue* inner = trimora::InnerQueueOf(item); inner && !m_containers.contains(inner))
        m_containers[inner] = Shown{ComPtr<ITrimoraItem>(item), Of(*item)};
}

std::u16string ShownPaths::Of(ITrimoraItem& item) const
{
    const auto child = m_children.find(&item);
    return child != m_children.end() ? child->second.path : item.GetOriginalFileName();
}

void ShownPaths::Clear() noexcept
{
    m_containers.clear();
    m_children.clear();
}

}  // namespace trimora_app
