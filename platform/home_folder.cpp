/*
 * Finds the user's home folder and login name. The home folder is taken from the environment first
 * and the name from the password database first, each with the other source as fallback; both
 * lookups share one helper that handles the buffer.
 */
#include "platform/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace plat {
namespace {

bool IsAbsolute(const char* path) noexcept { return path != nullptr && path[0] == '/'; }

// The field of the real user's password entry that pick chooses; empty when there is none.
template <class Pick>
std::string PasswordField(Pick pick)
{
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small; it doubles until it reaches 1 MiB, after which
        // the lookup counts as failed.
        if (error == ERANGE && buffer.size() < (size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry gives error 0 with found null, so both are tested.
        const char* field = error == 0 && found != nullptr ? pick(*found) : nullptr;
        // The entry's strings lie in buffer, so the field is copied before that goes.
        return field != nullptr ? std::string(field) : std::string();
    }
}

std::string PasswordHome()
{
    return PasswordField([](const struct passwd& entry) { return IsAbsolute(entry.pw_dir) ? entry.pw_dir : nullptr; });
}

}  // namespace

std::string HomeFolder()
{
    std::string home = IsAbsolute(std::getenv("HOME")) ? std::getenv("HOME") : PasswordHome();
    // "/home/a//" becomes "/home/a", while "//" stops at "/".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::string UserName()
{
    std::string name = PasswordField([](const struct passwd& entry) { return entry.pw_name; });
    if (name.empty())
        if (const char* user = std::getenv("USER"))
            name = user;
    return name;
}

}  // namespace plat
