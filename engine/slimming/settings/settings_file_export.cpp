// The engine's reading of settings files, exported for programs that keep elements of their own
// in the same file.
#include "engine/slimming/settings/settings_file.h"
#include "trimora/environment.h"

static_assert(kMaxSettingsFileSize == trimora::SettingsFileSizeLimit, "one cap for every reader of settings files");

namespace trimora {

HRESULT LoadSettingsFile(std::u16string_view path, ITrimoraQueue* queue, const SettingsRootReader& readRoot) noexcept
{
    return LoadQueueFromSettingsFile(path, queue, readRoot);
}

}  // namespace trimora
