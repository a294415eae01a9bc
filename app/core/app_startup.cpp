/*
 * Splits start-up into three calls whose order the caller must keep. The load result stored by
 * OpenContext decides in StartQueueIfRequested whether the queue runs, and the flag set by
 * AttachView stops it from running before the view can receive events.
 */
#include "app/core/app_startup.h"

#include "app/core/main_view/queue_event_router.h"

namespace trimora_app {

HRESULT AppStartup::OpenContext(const std::string& settingsPath)
{
    if (const HRESULT hr = m_context.Initialize(); FAILED(hr))
        return hr;
    m_load = LoadSettings(m_context, settingsPath);
    if (FAILED(m_load.result)) {
        // Nothing at the path is a first start; anything else is the user's and is kept.
        if (const std::optional<KeptFile> kept = KeepUnreadableFile(settingsPath)) {
            m_notice =
                UnreadableFileNotice("settings_unreadable_kept", "settings_unreadable_not_kept", settingsPath, *kept);
            // An empty new name means the file is still at its path, which makes MaySaveSettings
            // return false.
            m_unreadableInPlace = kept->keptAs.empty();
        }
        // The default table is built with quality 0, so the carrier's quality has to be spread
        // here when no settings were loaded.
        m_context.ApplyQuality(m_context.GetCurrentQuality());
    }
    return S_OK;
}

HRESULT AppStartup::AttachView(ViewLists& lists, HWND eventTarget)
{
    ITrimoraQueue* queue = m_context.Queue();
    if (!queue || !eventTarget)
        return E_INVALIDARG;
    if (const HRESULT hr = lists.Build(*queue); FAILED(hr))
        return hr;
    queue->SetNotifyWindow(eventTarget);
    queue->SetNotifyMessage(GuiQueueNotifyMessage);
    m_viewAttached = true;
    return S_OK;
}

HRESULT AppStartup::StartQueueIfRequested()
{
    if (!m_viewAttached)
        return E_FAIL;
    // S_FALSE is a success code: not starting is a normal outcome here.
    if (!m_load.startQueue || !m_context.Queue())
        return S_FALSE;
    return m_context.Queue()->Start();
}

}  // namespace trimora_app
