#include "platform/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace plat {
namespace {

bool IsAbsolute(const char* path) noexcept { return path != nullptr && path[0] == '/'; }

std::string PasswordHome()
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || !IsAbsolute(found->pw_dir))
            return {};
        return found->pw_dir;
    }
}

}  // namespace

std::string HomeFolder()
{
    std::string home = IsAbsolute(std::getenv("HOME")) ? std::getenv("HOME") : PasswordHome();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

}  // namespace plat
