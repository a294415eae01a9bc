#include "platform/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace plat {
namespace {

// Masks of up to this many processors are read; a larger machine counts what fits.
constexpr int kMostMaskCpus = 4096;

std::optional<unsigned> AffinityCpus() noexcept
{
    cpu_set_t* set = CPU_ALLOC(kMostMaskCpus);
    if (!set)
        return std::nullopt;
    const size_t size = CPU_ALLOC_SIZE(kMostMaskCpus);
    CPU_ZERO_S(size, set);
    std::optional<unsigned> count;
    if (sched_getaffinity(0, size, set) == 0)
        count = static_cast<unsigned>(CPU_COUNT_S(size, set));
    CPU_FREE(set);
    return count && *count > 0 ? count : std::nullopt;
}

bool ReadNumber(std::string_view text, uint64_t& value) noexcept
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string FirstLineOf(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Where this process's CPU controller keeps its files: the cgroup v2 path ("0::/path" in
// /proc/self/cgroup) under the unified hierarchy, or the v1 path of the hierarchy whose
// controllers include "cpu". Empty when neither is there.
struct CpuCgroup {
    std::string path;
    bool v1 = false;
};

bool NamesCpuController(std::string_view controllers)
{
    for (size_t start = 0; start <= controllers.size();) {
        const size_t comma = std::min(controllers.find(',', start), controllers.size());
        if (controllers.substr(start, comma - start) == "cpu")
            return true;
        start = comma + 1;
    }
    return false;
}

CpuCgroup OwnCpuCgroup()
{
    std::ifstream file("/proc/self/cgroup");
    CpuCgroup found;
    for (std::string line; std::getline(file, line);) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
        if (NamesCpuController(controllers))
            return {line.substr(second + 1), true};  // a v1 CPU controller is the one in force
        if (line.starts_with("0::"))
            found = {line.substr(3), false};
    }
    return found;
}

// The quota of one cgroup as "QUOTA PERIOD".
std::string QuotaTextOf(const CpuCgroup& group, const std::string& path)
{
    if (!group.v1)
        return FirstLineOf("/sys/fs/cgroup" + path + "/cpu.max");
    const std::string folder = "/sys/fs/cgroup/cpu" + path;
    return FirstLineOf(folder + "/cpu.cfs_quota_us") + " " + FirstLineOf(folder + "/cpu.cfs_period_us");
}

// The tightest quota of the process's cgroup and of every cgroup above it: a parent's limit
// holds for its children too.
std::optional<unsigned> QuotaCpus()
{
    const CpuCgroup group = OwnCpuCgroup();
    std::string path = group.path;
    if (path.empty() || path.front() != '/' || path.find("/..") != std::string::npos)
        return std::nullopt;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::optional<unsigned> tightest;
    for (;;) {
        if (const std::optional<unsigned> cpus = CpusOfQuota(QuotaTextOf(group, path == "/" ? "" : path)))
            tightest = tightest ? std::min(*tightest, *cpus) : *cpus;
        if (path == "/")
            return tightest;
        const size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

}  // namespace

std::optional<unsigned> CpusOfQuota(std::string_view cpuMax) noexcept
{
    const size_t blank = cpuMax.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    uint64_t quota = 0;
    uint64_t period = 0;
    if (!ReadNumber(cpuMax.substr(0, blank), quota) || !ReadNumber(cpuMax.substr(blank + 1), period) || quota == 0 ||
        period == 0)
        return std::nullopt;  // "max" (no limit) or an unreadable text
    const uint64_t cpus = (quota + period - 1) / period;
    return static_cast<unsigned>(std::min<uint64_t>(cpus, kMostMaskCpus));
}

unsigned UsableCpus() noexcept
{
    unsigned count = 0;
    if (const std::optional<unsigned> affinity = AffinityCpus())
        count = *affinity;
    else
        count = std::max(1u, std::thread::hardware_concurrency());
    try {
        if (const std::optional<unsigned> quota = QuotaCpus())
            count = std::min(count, *quota);
    } catch (...) {
        // no quota that can be read: the mask alone
    }
    return std::max(1u, count);
}

}  // namespace plat
