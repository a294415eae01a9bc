/*
 * Builds a short list of places where the add-in module may lie, beginning with those relative to
 * the running program's own folder, and takes the first that holds a regular file. The hit is
 * returned with its links and ".." resolved, while the fallback is returned just as it was put
 * together.
 */
#include "tools/mailhost/module_path.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace mailhost {

namespace {

constexpr const char* kModuleName = "libPdfTrimoraOutlookAddin.so";

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    // readlink writes no terminating null, so the string is built from the returned length.
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string DefaultModule()
{
    const std::string folder = ProgramFolder();
    std::vector<std::string> candidates;
    if (!folder.empty()) {
        candidates.push_back(folder + "/" + TRIMORA_INSTALLED_MODULE_FROM_BIN + "/" + kModuleName);
        candidates.push_back(folder + "/../mailaddin/" + kModuleName);
    }
#ifdef TRIMORA_BUILT_ADDIN
    if (std::string(TRIMORA_BUILT_ADDIN).size() > 0)
        candidates.emplace_back(TRIMORA_BUILT_ADDIN);
#endif
    for (const std::string& candidate : candidates) {
        if (!IsFile(candidate))
            continue;
        // The registry records the path as given: a plain one without "..".
        char resolved[PATH_MAX];
        // If the path cannot be resolved, the candidate itself still serves, since it was just
        // found to be a file.
        return ::realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
    }
    // Without a program folder the front is the build's recorded path, or the bare module name
    // when the list is empty.
    return candidates.empty() ? std::string(kModuleName) : candidates.front();
}

}  // namespace mailhost
