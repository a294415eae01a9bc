// The key=value text form of a queue: its nine settings, each held on one line.
#include "engine/slimming/naming/file_name_change_pair.h"
#include "engine/slimming/params/param_list.h"
#include "engine/slimming/queue/queue.h"

namespace {

// An empty list (not read-only) or a pair with default rules, for a slot of that kind.
ComPtr<IUnknown> NewSettingToRead(QueueSettingKind kind)
{
    if (kind == QueueSettingKind::NamePair)
        return ComPtr<IUnknown>(NewFileNameChanges(nullptr, nullptr).Get());
    ComPtr<ITrimoraParams> list;
    NewTrimoraParams(nullptr, list);
    return ComPtr<IUnknown>(list.Get());
}

}  // namespace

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
        Replace(slot.setting, nullptr);
        const std::optional<std::u16string_view> value = reader.Value(slot.elementName);
        if (!value || value->empty())
            continue;
        const ComPtr<IUnknown> setting = NewSettingToRead(slot.kind);
        if (!setting)
            return E_OUTOFMEMORY;
        Replace(slot.setting, setting.Get());
        if (const HRESULT hr = ReadNestedObject(setting.Get(), reader.Form(), reader.Held(slot.elementName));
            FAILED(hr)) {
            Replace(slot.setting, nullptr);
            return hr;
        }
    }
    return S_OK;
}

ComPtr<IUnknown> CTrimoraQueue::NewForText() { return ComPtr<IUnknown>(New().Get()); }
