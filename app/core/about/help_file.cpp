/*
 * Tries two folders in a fixed order and returns the path of the first help page found, leaving
 * the case of none to the caller.
 */
#include "app/core/about/help_file.h"

#include <filesystem>
#include <system_error>

namespace trimora_app {

namespace {

std::optional<std::string> HelpIn(const std::string& folder)
{
    const std::filesystem::path base(folder);
    if (!base.is_absolute())
        return std::nullopt;
    const std::filesystem::path page = base / "Help" / "index.html";
    // With the error code, a failed lookup counts as no page instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error))
        return std::nullopt;
    return page.string();
}

}  // namespace

std::optional<std::string> FindHelpFile(const ProgramFolders& folders)
{
    if (auto page = HelpIn(folders.executableFolder))
        return page;
    return HelpIn(folders.dataFolder);
}

}  // namespace trimora_app
