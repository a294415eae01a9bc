/*
 * Derives both folders from one reading of the executable's link, and returns both empty when that
 * link cannot be read or is not absolute.
 */
#include "app/core/program_folders.h"

#include <filesystem>
#include <system_error>

#ifndef TRIMORA_BIN_TO_DATA
#error "TRIMORA_BIN_TO_DATA comes from the build configuration"
#endif

namespace trimora_app {

ProgramFolders ThisProgramFolders()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.is_absolute())
        return {};
    const std::filesystem::path folder = executable.parent_path();
    // lexically_normal resolves ".." in the text alone, without following links or needing the
    // folder to exist.
    return {folder.string(), (folder / TRIMORA_BIN_TO_DATA).lexically_normal().string()};
}

}  // namespace trimora_app
