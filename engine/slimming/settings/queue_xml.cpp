// The XML form of a queue: its nine settings as children named after them, then its items
// under "QueueItems".
#include <libxml/tree.h>

#include <new>
#include <string>
#include <vector>

#include "engine/foundation/debug_trace.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/folder_item_factory.h"
#include "engine/slimming/items/plain_item_factory.h"
#include "engine/slimming/naming/file_name_change_pair.h"
#include "engine/slimming/office/office_document_factory.h"
#include "engine/slimming/params/param_list.h"
#include "engine/slimming/queue/queue.h"
#include "engine/slimming/settings/xml_attributes.h"
#include "platform/utf.h"

namespace {

// The low 16 bits choose items by status. The upper bits take no part in the choice, but the items
// still receive the flags whole.
constexpr DWORD StatusMask(DWORD flags) noexcept { return flags & 0xFFFF; }

bool PassesMask(ITrimoraItem* item, DWORD flags)
{
    // Mask 0 lets every item through. Otherwise one shared bit is enough: mask 0x0004 takes status
    // 0x0006 and refuses 0x0002, and an item with status 0 is always refused.
    return StatusMask(flags) == 0 || (item->GetStatus() & StatusMask(flags)) != 0;
}

// The empty item of the kind a "ClassName" names; NULL for a kind this engine does not load.
ComPtr<ITrimoraItem> NewEmptyItemOfClass(const xmlChar* className) noexcept
{
    if (XmlNameIs(className, ElementName_TrimoraItem))
        return NewEmptyPlainItem();
    if (XmlNameIs(className, ElementName_TrimoraFolder))
        return NewEmptyFolderItem();
    if (XmlNameIs(className, ClassName_TrimoraOfficeDocument))
        return NewEmptyOfficeDocumentItem();
    // LoadFromNode skips the element in this case and goes on with the next one.
    return nullptr;
}

void TraceLeftOut(const char* what, HRESULT hr, const std::u16string& path = {})
{
    std::string name;
    plat::Utf16ToUtf8(path, name);  // an unconvertible path is traced without its name
    DebugPrintA("TrimoraQueue: %s left out of the settings (0x%08X) %s\n", what, static_cast<unsigned>(hr),
                name.c_str());
}

}  // namespace

void CTrimoraQueue::SnapshotForSave(std::vector<ComPtr<ITrimoraItem>>& items, QueueSettingValues& settings)
{
    // One hold of the lock covers both copies, so items and settings belong to the same moment.
    // The XML is written after it is released, and the copied references keep the objects alive
    // even if the queue is cleared meanwhile.
    std::lock_guard lock(m_lock);
    items = SnapshotOf(this);
    settings = m_settings;
}

// Saves as much as it can. A setting or item that cannot be written is traced and left out, and
// the result is still S_OK, whereas a parameter list fails as a whole. Errors come back only for a
// null element, the class name, the "QueueItems" element or an exception.
HRESULT CTrimoraQueue::SaveToNode(xmlNode* element, DWORD flags)
{
    return GuardedCall([&]() -> HRESULT {
        if (!element)
            return E_INVALIDARG;
        std::vector<ComPtr<ITrimoraItem>> items;
        QueueSettingValues settings;
        SnapshotForSave(items, settings);
        HRESULT hr = SetUtf8Attribute(element, "ClassName", ElementName_TrimoraQueue);
        if (FAILED(hr))
            return hr;
        for (const QueueSettingSlot& slot : kQueueSettingSlots) {
            const ComPtr<IUnknown>& value = settings[IndexOf(slot.setting)];
            // An empty slot writes no child, so loading does not set that slot.
            if (!value)
                continue;
            const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(value.Get());
            hr = xml ? xml->SaveAsChild(element, slot.elementName, nullptr, flags) : E_NOTIMPL;
            if (FAILED(hr))
                TraceLeftOut(slot.elementName, hr);
        }
        // Made even when no item follows, so a saved queue has this element whether or not it
        // holds items.
        xmlNode* list = NewChildElement(element, "QueueItems");
        if (!list)
            return E_OUTOFMEMORY;
        for (const ComPtr<ITrimoraItem>& item : items) {
            // The snapshot holds references, not copies, so this tests the status the item has
            // now, not the one at the time of the snapshot.
            if (!PassesMask(item.Get(), flags))
                continue;
            const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(item.Get());
            hr = xml ? xml->SaveAsChild(list, nullptr, nullptr, flags) : E_NOTIMPL;
            if (FAILED(hr))
                TraceLeftOut("item", hr, item->GetOriginalFileName());
        }
        return S_OK;
    });
}

HRESULT CTrimoraQueue::LoadFromNode(xmlNode* element, DWORD flags)
{
    return GuardedCall([&]() -> HRESULT {
        // Runs before the class check, so the old items are gone even when the element is refused
        // with E_FAIL. LoadTrimoraQueueSettings loads into a scratch queue, which spares the
        // caller's queue this.
        Clear();
        if (!HasClassName(element, ElementName_TrimoraQueue))
            return E_FAIL;
        for (const QueueSettingSlot& slot : kQueueSettingSlots) {
            const ComPtr<IUnknown> value = NewEmptyQueueSetting(slot.kind);
            const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(value.Get());
            // Only a setting that loaded is put in its slot. LoadTrimoraQueueSettings depends on
            // this to tell which slots the file held.
            if (xml && SUCCEEDED(xml->LoadFromChild(element, slot.elementName, flags)))
                SetQueueSetting(this, slot, value.Get());
        }
        xmlNode* list = FindChildNode(element, "QueueItems");
        // Settings without an item list are a complete load.
        if (!list)
            return S_OK;
        // libxml2 also links text nodes, such as line breaks, among the children; whatever yields
        // no ClassName is passed over.
        for (xmlNode* child = list->children; child; child = child->next) {
            const XmlStringPtr className = GetAttributeText(child, "ClassName");
            if (!className)
                continue;
            const ComPtr<ITrimoraItem> item = NewEmptyItemOfClass(className.get());
            const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(item.Get());
            // The mask is tested after loading because the status comes from the element. One bad
            // or filtered item does not stop the others.
            if (!xml || FAILED(xml->LoadFromNode(child, flags)) || !PassesMask(item.Get(), flags))
                continue;
            // Set before Insert, so the item already has its owner when it joins the queue.
            item->SetOwner(this);
            Insert(item.Get(), -1, 0, nullptr);
        }
        return S_OK;
    });
}
