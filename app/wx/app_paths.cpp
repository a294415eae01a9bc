/*
 * Derives the settings folder and the profile path from the path of the settings file, and makes
 * the folder on demand; an empty settings path makes the other two functions give an empty path
 * and false.
 */
#include "app/wx/app_paths.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/core/settings_file.h"

namespace trimora_app {

std::string SettingsFolder()
{
    const std::string file = DefaultSettingsFilePath();
    if (file.empty())
        return {};
    return std::filesystem::path(file).parent_path().string();
}

std::string ProfilePath()
{
    const std::string folder = SettingsFolder();
    return folder.empty() ? std::string() : folder + "/PdfTrimora.ini";
}

bool EnsureSettingsFolder()
{
    const std::string folder = SettingsFolder();
    if (folder.empty())
        return false;
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    if (!std::filesystem::create_directories(folder, error))
        return false;
    // Reached just for a folder made here, so an existing folder keeps its mode; parents made
    // along the way are not changed.
    return ::chmod(folder.c_str(), S_IRWXU) == 0;
}

}  // namespace trimora_app
