// The key=value text form of a queue: its nine settings, each held on one line.
#include "engine/slimming/queue/queue.h"

// Settings are taken once, up front, and each slot then picks its object from that set by index.
// The first failure ends the write, with earlier lines already in the writer.
HRESULT CTrimoraQueue::WriteText(KeyValueWriter& writer, DWORD flags)
{
    if (const HRESULT hr = writer.Text("ClassName", u"TrimoraQueue"); FAILED(hr))
        return hr;
    const QueueSettingValues settings = GetSettingValues();
    for (const QueueSettingSlot& slot : kQueueSettingSlots)
        if (const HRESULT hr = writer.HeldWhenPresent(slot.elementName, settings[IndexOf(slot.setting)].Get(), flags);
            FAILED(hr))
            return hr;
    return S_OK;
}

HRESULT CTrimoraQueue::ReadText(const KeyValueReader& reader)
{
    for (const QueueSettingSlot& slot : kQueueSettingSlots) {
        // Clearing comes first, so a key that is missing or has an empty value leaves the setting
        // absent instead of keeping the queue's former object.
        Replace(slot.setting, nullptr);
        const std::optional<std::u16string_view> value = reader.Value(slot.elementName);
        if (!value || value->empty())
            continue;
        const ComPtr<IUnknown> setting = NewEmptyQueueSetting(slot.kind);
        if (!setting)
            return E_OUTOFMEMORY;
        Replace(slot.setting, setting.Get());
        if (const HRESULT hr = ReadNestedObject(setting.Get(), reader.Form(), reader.Held(slot.elementName));
            FAILED(hr)) {
            // The half-read object is taken out again. Settings read before it stay in the queue,
            // and later slots, not yet reached, still hold their former objects.
            Replace(slot.setting, nullptr);
            return hr;
        }
    }
    return S_OK;
}

ComPtr<IUnknown> CTrimoraQueue::NewForText() { return ComPtr<IUnknown>(New().Get()); }
