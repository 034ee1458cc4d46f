// The process list from /proc: the executable's link and the first argument for the names, the
// stat line for the parent and CPU ticks, smaps_rollup for private memory.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/processes.h"

namespace platform {

namespace {

std::string read_small_file(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string out(limit, '\0');
    in.read(out.data(), static_cast<std::streamsize>(limit));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

std::string_view base_name(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

struct StatLine {
    std::uint32_t parent = 0;
    std::uint64_t ticks = 0;  // user + system
    std::uint64_t rss_pages = 0;
    bool ok = false;
};

// Fields after the command name, which may itself hold spaces and parentheses.
StatLine parse_stat(std::string_view text) {
    StatLine out;
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) return out;
    std::size_t at = close + 1;
    for (int index = 3; at < text.size(); ++index) {
        while (at < text.size() && text[at] == ' ') ++at;
        const std::size_t from = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\n') ++at;
        if (from == at) break;
        std::uint64_t value = 0;
        for (std::size_t i = from; i < at && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (index == 4) out.parent = static_cast<std::uint32_t>(value);
        else if (index == 14 || index == 15) out.ticks += value;
        else if (index == 24) {
            out.rss_pages = value;
            out.ok = true;
            break;
        }
    }
    return out;
}

// A /proc file of one process kept open between refreshes: opening a /proc file costs several
// times more than reading it again, and the list is read every second. An open file keeps
// naming the process it was opened for: once that process has ended, reads fail with ESRCH even
// when its id has been given to a new process, and the file is opened again.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { close(); }

    // Bytes read, or -1 when the process is gone. `keep` says whether the file may stay open.
    long read(int proc_dir, const char* relative, char* buf, std::size_t size, bool keep) {
        if (fd_ >= 0) {
            const ssize_t n = ::pread(fd_, buf, size, 0);
            if (n >= 0) return static_cast<long>(n);
            close();
        }
        const int fd = ::openat(proc_dir, relative, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        const ssize_t n = ::pread(fd, buf, size, 0);
        if (keep && n >= 0) fd_ = fd;
        else ::close(fd);
        return n < 0 ? -1 : static_cast<long>(n);
    }
    bool open() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// How many /proc files one list keeps open: a share of this process's descriptor limit, so a
// machine with many processes never starves the program of descriptors.
std::size_t held_file_budget() {
    rlimit limit{};
    std::size_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = static_cast<std::size_t>(limit.rlim_cur);
    return std::min<std::size_t>(512, soft / 8);
}

class ProcList final : public ProcessList {
public:
    ProcList() : budget_(held_file_budget()) {}
    ~ProcList() override {
        if (proc_ >= 0) ::close(proc_);
    }
    void refresh() override { scan(true); }
    void refresh_names() override { scan(false); }
    const std::vector<ProcessInfo>& processes() const override { return processes_; }

private:
    struct Held {
        HeldFile stat, cmdline;
        bool seen = false;
    };

    void scan(bool figures) {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        const bool have_previous = figures && refreshed_ && seconds > 0;
        static const long ticks_per_second = std::max(1L, ::sysconf(_SC_CLK_TCK));
        static const long page = std::max(1L, ::sysconf(_SC_PAGESIZE));
        if (proc_ < 0) proc_ = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<ProcessInfo> found;
        std::map<std::uint32_t, std::uint64_t> ticks_now;
        found.reserve(processes_.size() + 16);
        for (auto& [pid, held] : held_) held.seen = false;
        const int listing = proc_ >= 0 ? ::dup(proc_) : -1;
        DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir && listing >= 0) ::close(listing);
        if (dir) ::rewinddir(dir);  // the copy shares its offset with the kept descriptor
        char buf[4096];
        char path[PATH_MAX];
        char relative[48];
        while (dir) {
            const dirent* entry = ::readdir(dir);
            if (!entry) break;
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9') continue;
            char* end = nullptr;
            const unsigned long long pid = std::strtoull(name, &end, 10);
            if (*end != '\0' || pid == 0 || pid > 0xFFFFFFFFull) continue;
            auto& held = held_[static_cast<std::uint32_t>(pid)];
            held.seen = true;
            StatLine stat;
            if (figures) {
                std::snprintf(relative, sizeof relative, "%llu/stat", pid);
                const long n = read_held(held.stat, relative, buf, sizeof buf);
                if (n <= 0) continue;  // ended between the listing and the read
                stat = parse_stat(std::string_view(buf, static_cast<std::size_t>(n)));
                if (!stat.ok) continue;
            }
            ProcessInfo info;
            info.pid = static_cast<std::uint32_t>(pid);
            struct stat owner {};
            if (::fstatat(proc_, name, &owner, 0) == 0) info.uid = static_cast<std::uint32_t>(owner.st_uid);
            if (stat.parent != 0) info.parent = stat.parent;
            std::snprintf(relative, sizeof relative, "%llu/exe", pid);
            const ssize_t link = ::readlinkat(proc_, relative, path, sizeof path);
            if (link > 0 && static_cast<std::size_t>(link) < sizeof path) {
                const std::string_view exe(path, static_cast<std::size_t>(link));
                info.names.emplace_back(base_name(exe));
                info.paths.emplace_back(exe);
            }
            std::snprintf(relative, sizeof relative, "%llu/cmdline", pid);
            const long n = read_held(held.cmdline, relative, buf, sizeof buf);
            if (n < 0 && !figures) continue;  // ended
            if (n > 0) {
                std::string_view first(buf, static_cast<std::size_t>(n));
                first = first.substr(0, first.find('\0'));
                const std::string_view arg_name = base_name(first);
                if (!first.empty() && (info.names.empty() || info.names.front() != arg_name)) {
                    info.names.emplace_back(arg_name);
                    info.paths.emplace_back(first);
                }
            }
            if (figures) {
                info.memory_bytes = stat.rss_pages * static_cast<std::uint64_t>(page);
                ticks_now[info.pid] = stat.ticks;
                if (have_previous) {
                    const auto before = ticks_.find(info.pid);
                    if (before != ticks_.end() && stat.ticks >= before->second)
                        info.cpu_percent =
                            double(stat.ticks - before->second) / double(ticks_per_second) / seconds * 100.0;
                }
            }
            found.push_back(std::move(info));
        }
        if (dir) ::closedir(dir);
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->second.seen) {
                ++it;
                continue;
            }
            open_files_ -= (it->second.stat.open() ? 1 : 0) + (it->second.cmdline.open() ? 1 : 0);
            it = held_.erase(it);
        }
        processes_ = std::move(found);
        if (figures) {
            ticks_ = std::move(ticks_now);
            last_ = now;
            refreshed_ = true;
        }
    }

    long read_held(HeldFile& file, const char* relative, char* buf, std::size_t size) {
        const bool was_open = file.open();
        const long n = file.read(proc_, relative, buf, size, was_open || open_files_ < budget_);
        open_files_ = open_files_ + (file.open() ? 1 : 0) - (was_open ? 1 : 0);
        return n;
    }

    std::vector<ProcessInfo> processes_;
    std::map<std::uint32_t, std::uint64_t> ticks_;
    std::map<std::uint32_t, Held> held_;
    std::size_t budget_;
    std::size_t open_files_ = 0;
    int proc_ = -1;
    std::chrono::steady_clock::time_point last_{};
    bool refreshed_ = false;
};

}  // namespace

std::unique_ptr<ProcessList> make_process_list() { return std::make_unique<ProcList>(); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t current_user_id() { return static_cast<std::uint32_t>(::geteuid()); }

unsigned logical_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::optional<std::uint64_t> process_private_bytes(std::uint32_t pid) {
    const std::string text =
        read_small_file(std::filesystem::path("/proc") / std::to_string(pid) / "smaps_rollup", 16384);
    std::istringstream lines(text);
    std::string line;
    std::uint64_t kib = 0;
    bool any = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Private_", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        kib += std::strtoull(line.c_str() + colon + 1, nullptr, 10);
        any = true;
    }
    if (!any || kib == 0) return std::nullopt;
    return kib * 1024;
}

}  // namespace platform
