// A settings file that exists but cannot be read is put beside itself under a new name before
// anything replaces it, so that the user's stored settings and work list are never overwritten.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace trimora_app {

struct KeptFile {
    std::string keptAs;  // where the file is now; empty when it could not be moved
    int error = 0;  // errno of the failed move
};

// True when something (a file, a link, anything) is at path.
bool SomethingIsAt(const std::string& path);

// Renames path to "<path>.unreadable-YYYYMMDD-HHMMSS" (local time of now), with "-2", "-3", ...
// when that name is taken; an existing entry is never replaced. Nothing when path is empty or
// there is nothing at it.
std::optional<KeptFile> KeepUnreadableFile(const std::string& path, std::time_t now = std::time(nullptr));

// The system's text for errno error, or the result code in hexadecimal when error is 0.
std::string FailureText(int error, long result);

// What the user is told of an unreadable settings file at path: kept aside (the text of
// keptKey) or not (notKeptKey, with the cause). Texts from the program's table.
std::string UnreadableFileNotice(std::string_view keptKey, std::string_view notKeptKey, const std::string& path,
                                 const KeptFile& kept);
// What the user is told when the settings file at path could not be written.
std::string SaveFailureNotice(const std::string& path, long result, int error);
// What the user is told when the settings file at path is left alone at close because it could
// neither be read nor put aside.
std::string SaveSkippedNotice(const std::string& path);

}  // namespace trimora_app
