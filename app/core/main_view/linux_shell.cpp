#include "app/core/main_view/linux_shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "trimora/program_support.h"

extern char** environ;

namespace trimora_app {

namespace {

bool AbsoluteBytes(const std::u16string& path, std::string& bytes)
{
    return !path.empty() && path[0] == u'/' && trimora::TextToFsBytes(path, bytes);
}

// The argument is one argument of xdg-open; no shell ever sees it.
bool Launch(std::string argument)
{
    std::string program = "xdg-open";
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open returns once the program is started; reap it without blocking the caller.
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
    return true;
}

}  // namespace

bool LinuxShell::OpenFile(const std::u16string& path)
{
    std::string bytes;
    if (!AbsoluteBytes(path, bytes))
        return false;
    return Launch(std::move(bytes));
}

bool LinuxShell::OpenAddress(std::string_view address)
{
    // Only web addresses: anything else could be taken for a local file or an option.
    if (!address.starts_with("https://") && !address.starts_with("http://"))
        return false;
    return Launch(std::string(address));
}

HRESULT LinuxShell::MoveToTrash(const std::u16string& path)
{
    if (path.empty() || path[0] != u'/')
        return E_INVALIDARG;
    return trimora::MoveToTrash(path);
}

HRESULT LinuxShell::DeleteTree(const std::u16string& path)
{
    std::string bytes;
    if (!AbsoluteBytes(path, bytes))
        return E_INVALIDARG;
    std::error_code error;
    std::filesystem::remove_all(bytes, error);
    return error ? E_FAIL : S_OK;
}

HRESULT LinuxShell::DeleteFile(const std::u16string& path)
{
    std::string bytes;
    if (!AbsoluteBytes(path, bytes))
        return E_INVALIDARG;
    struct stat info {};
    if (::lstat(bytes.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return E_FAIL;
    return ::unlink(bytes.c_str()) == 0 ? S_OK : E_FAIL;
}

}  // namespace trimora_app
