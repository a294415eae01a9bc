/*
 * Picks the first known option among the arguments and makes its text: the usage from the string
 * table, or the product title and version on one line.
 */
#include "app/core/program_options.h"

#include "app/core/about/about_box.h"
#include "app/core/about/installed_version.h"
#include "app/core/strings.h"

namespace trimora_app {

std::optional<ProgramOption> FindProgramOption(std::span<const std::string> arguments)
{
    for (const std::string& argument : arguments) {
        // Whole arguments are compared, so "--help=x" does not count as an option.
        if (argument == "--help" || argument == "-h")
            return ProgramOption::Help;
        if (argument == "--version")
            return ProgramOption::Version;
    }
    return std::nullopt;
}

std::string ProgramOptionText(ProgramOption option)
{
    if (option == ProgramOption::Help)
        return std::string(TextOf("usage"));
    return std::string(texts::kProductTitle) + " " + AboutVersionLine(InstalledVersionOfThisProgram()) + "\n";
}

}  // namespace trimora_app
