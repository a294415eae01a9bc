// The options the program answers on its own, before the toolkit or any window: "--help"
// prints the usage and "--version" the version as the about box shows it; either ends the
// program. Every other argument is a path.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace trimora_app {

enum class ProgramOption { Help, Version };

// The first of the options among the arguments (the program's name left out).
std::optional<ProgramOption> FindProgramOption(std::span<const std::string> arguments);
// What the option prints, ended by a line break.
std::string ProgramOptionText(ProgramOption option);

}  // namespace trimora_app
