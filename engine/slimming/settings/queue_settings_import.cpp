// Taking the settings of a settings file onto a queue without its stored items: the file is
// loaded into a scratch queue that is never started, and only the slots the file held are copied.
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/queue/queue.h"
#include "engine/slimming/queue/queue_setting_slots.h"
#include "engine/slimming/settings/settings_file.h"
#include "platform/utf.h"
#include "trimora/environment.h"

namespace {

// Only the slots the file held are set: the others keep what the queue had.
void TakeSettings(const QueueSettingValues& values, ITrimoraQueue* queue)
{
    for (const QueueSettingSlot& slot : kQueueSettingSlots)
        if (const ComPtr<IUnknown>& value = values[IndexOf(slot.setting)])
            SetQueueSetting(queue, slot, value.Get());
}

}  // namespace

TRIMORA_API HRESULT LoadTrimoraQueueSettings(ITrimoraQueue* queue, const char16_t* path)
{
    if (!queue || !path)
        return E_INVALIDARG;
    return GuardedCall([&] {
        const ComPtr<ITrimoraQueue> scratch = CTrimoraQueue::New();
        if (!scratch)
            return E_OUTOFMEMORY;
        if (const HRESULT hr =
                LoadQueueFromSettingsFile(std::u16string_view(path, plat::Length16(path)), scratch.Get());
            FAILED(hr))
            return hr;
        TakeSettings(static_cast<CTrimoraQueue*>(scratch.Get())->GetSettingValues(), queue);
        scratch->Clear();  // the stored items go with the scratch queue
        return S_OK;
    });
}
