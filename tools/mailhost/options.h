// The command line of mailhost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace mailhost {

enum class Command { Help, Version, Register, Unregister, Enable, Disable, Send };

struct Options {
    Command command = Command::Help;
    std::string module;  // register, unregister: empty for the built or installed add-in
    std::string outbox;  // send: empty for the default outbox
    int32_t answer = 0;  // send: the scripted dialog answer (1, 2, 7), 0 to show the dialog
    std::string to;
    std::string subject;
    std::vector<std::string> files;
};

// The options, or nothing with the reason in error.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
void PrintUsage(std::FILE* to);
// "mailhost (PdfTrimora) VERSION", the version the build installs.
void PrintVersion(std::FILE* to);

}  // namespace mailhost
