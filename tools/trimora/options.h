// The command line of trimora: what the user asked for, or why the line cannot be used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trimora_cli {

enum class NamingMode {
    BesideOriginal,  // "name.trimmed.ext" next to the original, which is kept
    InPlace,  // the result replaces the original (under its type's name)
    OutputFolder,  // the result goes into a folder under the original's name
};

struct MaxSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct CommandOptions {
    NamingMode naming = NamingMode::BesideOriginal;
    std::string outputDir;  // bytes as given; made absolute by the caller
    std::string settingsFile;  // empty: the environment's defaults
    std::optional<int32_t> quality;
    std::optional<MaxSize> maxSize;
    bool overwrite = false;  // a result may replace an existing file at its name (not --in-place)
    bool recursive = false;  // folders are slimmed with their whole tree, not only their own files
    bool json = false;
    bool progress = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;  // file-system bytes as given
};

struct ParseOutcome {
    bool ok = false;
    std::string error;  // one line, without the program name
    CommandOptions options;
};

ParseOutcome ParseCommandLine(int argc, const char* const* argv);

// "WxH" with both sides in 1..1000000.
std::optional<MaxSize> ParseMaxSize(const std::string& text);
// A decimal 0..100 and nothing else.
std::optional<int32_t> ParseQuality(const std::string& text);

}  // namespace trimora_cli
