// The program's start-up in the order that loses no event: the context and its settings, then
// the view's lists and its registration as the queue's event target, and only then the queue's
// start when the settings ask for automatic processing.
#pragma once

#include <optional>
#include <string>

#include "app/core/app_context.h"
#include "app/core/main_view/view_lists.h"
#include "app/core/settings_file.h"
#include "app/core/unreadable_file.h"

namespace trimora_app {

class AppStartup {
public:
    explicit AppStartup(AppContext& context) noexcept : m_context(context) {}

    // Defaults, then the settings file; without a readable file the current quality is applied
    // to the defaults. A file that is there but cannot be read is first put aside under a new
    // name (StartNotice says so). Fails only when the defaults cannot be built.
    HRESULT OpenContext(const std::string& settingsPath);
    // The lists of the view, and the view's event target registered on the application queue.
    HRESULT AttachView(ViewLists& lists, HWND eventTarget);
    // Starts the queue when the settings asked for it; refused (E_FAIL) before AttachView.
    HRESULT StartQueueIfRequested();

    const SettingsLoadResult& LoadResult() const noexcept { return m_load; }
    // What the log says at start about a settings file that could not be read; empty when none.
    const std::string& StartNotice() const noexcept { return m_notice; }
    // False when an unreadable settings file could not be put aside: the close must not replace it.
    bool MaySaveSettings() const noexcept { return !m_unreadableInPlace; }

private:
    AppContext& m_context;
    SettingsLoadResult m_load;
    std::string m_notice;
    bool m_unreadableInPlace = false;
    bool m_viewAttached = false;
};

}  // namespace trimora_app
