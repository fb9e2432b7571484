/*
 * Counts the CPUs this process may use: the affinity mask's count, lowered to the ceiling of the
 * tightest cgroup quota found. Each /proc/self/cgroup line adds candidates: a v2 line (empty
 * controller list) reads cpu.max in its group and every ancestor, and a v1 line naming cpu reads
 * the cfs quota and period files there. Every candidate goes through Tighter, so a missing or
 * unlimited file never loosens a smaller quota found elsewhere.
 */
#include "platform/CpuCount.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace panomix {
namespace {

// The control files hold a line of a few numbers; anything longer is not one of them.
constexpr std::size_t kMaxControlFileBytes = 64;

// Reads one byte past the limit, so a longer file is refused rather than cut short into a number
// that would look valid.
std::optional<std::string> ReadControlFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  char buffer[kMaxControlFileBytes + 1];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  if (got > kMaxControlFileBytes) return std::nullopt;
  return std::string(buffer, got);
}

// All-blank text gives an empty view, which PositiveNumber then refuses because from_chars fails
// on empty input.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A whole number above 0 that is all of `text`.
std::optional<long long> PositiveNumber(std::string_view text) {
  text = Trimmed(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing text is refused, so "max" and "12abc" give none, and so are zero and negatives such
  // as the v1 quota -1.
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// An absent side never wins: Tighter(none, 2.0) is 2.0 and Tighter(1.5, 2.0) is 1.5.
std::optional<double> Tighter(std::optional<double> a, std::optional<double> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// `folder` and each folder above it up to `top`, which `folder` starts with.
std::vector<std::string> FolderAndAncestors(const std::string& top, std::string_view below) {
  // Empty components from doubled or leading slashes are skipped; top "/sys/fs/cgroup" with below
  // "/a/b" gives the top, then top/a, then top/a/b.
  std::vector<std::string> folders{top};
  std::string path = top;
  std::size_t at = 0;
  while (at < below.size()) {
    const std::size_t next = below.find('/', at);
    const std::size_t end = next == std::string_view::npos ? below.size() : next;
    if (end > at) {
      path += '/';
      path += below.substr(at, end - at);
      folders.push_back(path);
    }
    at = end + 1;
  }
  return folders;
}

// Matches "cpu" only as a whole comma-separated name, so "cpu,cpuacct" counts but "cpuset" does
// not.
bool NamesCpuController(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

// The quota of one /proc/self/cgroup line "id:controllers:path", tightest up the tree.
std::optional<double> QuotaOfLine(const std::string& root, std::string_view line) {
  const std::size_t first = line.find(':');
  const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
  // A line without two colons gives no quota.
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view controllers = line.substr(first + 1, second - first - 1);
  const std::string_view path = line.substr(second + 1);
  std::optional<double> quota;
  if (controllers.empty()) {
    for (const std::string& folder : FolderAndAncestors(root, path)) {
      if (const auto text = ReadControlFile(folder + "/cpu.max")) {
        quota = Tighter(quota, CpuQuotaFromCpuMax(*text));
      }
    }
  } else if (NamesCpuController(controllers)) {
    // The v1 hierarchy is looked for under root joined with the whole controller list as the line
    // writes it, for example root/cpu,cpuacct.
    for (const std::string& folder :
         FolderAndAncestors(root + "/" + std::string(controllers), path)) {
      const auto cfsQuota = ReadControlFile(folder + "/cpu.cfs_quota_us");
      const auto cfsPeriod = ReadControlFile(folder + "/cpu.cfs_period_us");
      // A folder counts only when both of its files can be read.
      if (cfsQuota && cfsPeriod) quota = Tighter(quota, CpuQuotaFromCfs(*cfsQuota, *cfsPeriod));
    }
  }
  return quota;
}

int AffinityCpuCount() {
  // Tries masks of 1024, 4096, 16384 and 65536 CPUs, growing only while the kernel says the mask
  // is too small; any other failure falls back to hardware_concurrency, which may be 0 and is
  // raised to 1 later by CpusWithin.
  for (int size = 1024; size <= 65536; size *= 4) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const int result = sched_getaffinity(0, bytes, set);
    const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (result == 0) return count;
    if (errno != EINVAL) break;  // EINVAL: the kernel's mask is wider than ours
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

std::optional<double> CpuQuotaFromCpuMax(std::string_view text) {
  text = Trimmed(text);
  // Splits at the first space; a quota of "max" fails PositiveNumber and gives none.
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = PositiveNumber(text.substr(0, space));
  const auto period = PositiveNumber(text.substr(space + 1));
  if (!quota || !period) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> CpuQuotaFromCfs(std::string_view quota, std::string_view period) {
  const auto q = PositiveNumber(quota);
  const auto p = PositiveNumber(period);
  if (!q || !p) return std::nullopt;
  return static_cast<double>(*q) / static_cast<double>(*p);
}

std::optional<double> CgroupCpuQuota(const std::string& root, std::string_view selfCgroup) {
  std::optional<double> quota;
  // A last line without a newline is still read, and blank or malformed lines add nothing.
  while (!selfCgroup.empty()) {
    const std::size_t end = selfCgroup.find('\n');
    quota = Tighter(quota, QuotaOfLine(root, selfCgroup.substr(0, end)));
    if (end == std::string_view::npos) break;
    selfCgroup.remove_prefix(end + 1);
  }
  return quota;
}

int CpusWithin(int cpus, std::optional<double> quota) {
  int count = std::max(cpus, 1);
  // A quota that is not positive, or at least the CPU count, leaves the count; 8 CPUs with a quota
  // of 1.5 give ceil(1.5) = 2, and 0 CPUs with no quota give 1.
  if (quota && *quota > 0 && *quota < count) count = static_cast<int>(std::ceil(*quota));
  return std::max(count, 1);
}

int UsableCpuCount() {
  std::string self;
  // An unreadable /proc/self/cgroup leaves the text empty, so no quota applies.
  if (std::FILE* file = std::fopen("/proc/self/cgroup", "rb")) {
    // A few lines per hierarchy; a bounded read is plenty.
    char buffer[4096];
    self.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
  }
  return CpusWithin(AffinityCpuCount(), CgroupCpuQuota("/sys/fs/cgroup", self));
}

}  // namespace panomix
