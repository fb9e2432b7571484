#pragma once

#include <optional>
#include <string>
#include <string_view>

// How many CPUs this process may use: the CPUs of its affinity mask, bounded by the CPU
// quota of its control group. A Slurm task, a container or a CI runner is usually given
// fewer CPUs than the machine has, and a worker per core of the machine would then only
// wait its turn and cost memory.
namespace panomix {

// The CPUs the calling thread may run on and its control group's quota allow, at least 1.
// Every default worker count (builds, batches, faces, render, the viewer) comes from here.
int UsableCpuCount();

// The quota a cgroup v2 `cpu.max` text gives, in CPUs: "150000 100000" is 1.5; "max ...",
// and text that is not two positive numbers, give none.
std::optional<double> CpuQuotaFromCpuMax(std::string_view text);

// The quota of the cgroup v1 files `cpu.cfs_quota_us` and `cpu.cfs_period_us`, in CPUs;
// a quota of -1 (none), and text that is not a positive number, give none.
std::optional<double> CpuQuotaFromCfs(std::string_view quota, std::string_view period);

// The tightest CPU quota of the control groups that `selfCgroup` (the text of
// /proc/self/cgroup) names, under the cgroup mount `root` (/sys/fs/cgroup): the group's
// own and each of its ancestors', cgroup v2 and v1 alike. None when no group has one.
std::optional<double> CgroupCpuQuota(const std::string& root, std::string_view selfCgroup);

// Workers for `cpus` CPUs of the affinity mask under `quota` CPUs: a part of a CPU counts
// as one, so a quota of 1.5 gives 2; at least 1.
int CpusWithin(int cpus, std::optional<double> quota);

}  // namespace panomix
