// How many processors this process may run on: its affinity mask, bounded by the CPU quota of
// its cgroup where one is set (a container's limit, systemd's CPUQuota).
#pragma once

#include <optional>
#include <string_view>

namespace plat {

// At least 1.
unsigned UsableCpus() noexcept;

// The processors a quota text "QUOTA PERIOD" grants, rounded up (cgroup v2's "cpu.max"; v1's
// cpu.cfs_quota_us and cpu.cfs_period_us joined by a blank); nullopt for no limit ("max", -1)
// or a text that cannot be read.
std::optional<unsigned> CpusOfQuota(std::string_view cpuMax) noexcept;

}  // namespace plat
