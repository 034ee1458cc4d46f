// The process list from /proc: the executable's link and the first argument for the names, the
// stat line for the parent and CPU ticks, smaps_rollup for private memory.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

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

std::string base_name(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

struct StatLine {
    std::uint32_t parent = 0;
    std::uint64_t ticks = 0;  // user + system
    std::uint64_t rss_pages = 0;
    bool ok = false;
};

// Fields after the command name, which may itself hold spaces and parentheses.
StatLine read_stat(const std::filesystem::path& dir) {
    StatLine out;
    const std::string text = read_small_file(dir / "stat", 4096);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return out;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(field.c_str(), &end, 10);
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

class ProcList final : public ProcessList {
public:
    void refresh() override {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        const bool have_previous = refreshed_ && seconds > 0;
        static const long ticks_per_second = std::max(1L, ::sysconf(_SC_CLK_TCK));
        static const long page = std::max(1L, ::sysconf(_SC_PAGESIZE));
        std::map<std::uint32_t, std::uint64_t> ticks_now;
        std::vector<ProcessInfo> found;
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            const unsigned long long pid = std::strtoull(name.c_str(), nullptr, 10);
            if (pid == 0 || pid > 0xFFFFFFFFull) continue;
            const StatLine stat = read_stat(it->path());
            if (!stat.ok) continue;  // ended between the listing and the read
            ProcessInfo info;
            info.pid = static_cast<std::uint32_t>(pid);
            if (stat.parent != 0) info.parent = stat.parent;
            std::error_code link_error;
            const auto exe = std::filesystem::read_symlink(it->path() / "exe", link_error);
            if (!link_error) {
                info.names.push_back(base_name(exe.string()));
                info.paths.push_back(exe.string());
            }
            const std::string cmdline = read_small_file(it->path() / "cmdline", 4096);
            const std::string first = cmdline.substr(0, cmdline.find('\0'));
            if (!first.empty()) {
                const std::string arg_name = base_name(first);
                if (info.names.empty() || info.names.front() != arg_name) {
                    info.names.push_back(arg_name);
                    info.paths.push_back(first);
                }
            }
            info.memory_bytes = stat.rss_pages * static_cast<std::uint64_t>(page);
            ticks_now[info.pid] = stat.ticks;
            if (have_previous) {
                const auto before = ticks_.find(info.pid);
                if (before != ticks_.end() && stat.ticks >= before->second)
                    info.cpu_percent = double(stat.ticks - before->second) / double(ticks_per_second) / seconds * 100.0;
            }
            found.push_back(std::move(info));
        }
        processes_ = std::move(found);
        ticks_ = std::move(ticks_now);
        last_ = now;
        refreshed_ = true;
    }
    const std::vector<ProcessInfo>& processes() const override { return processes_; }

private:
    std::vector<ProcessInfo> processes_;
    std::map<std::uint32_t, std::uint64_t> ticks_;
    std::chrono::steady_clock::time_point last_{};
    bool refreshed_ = false;
};

}  // namespace

std::unique_ptr<ProcessList> make_process_list() { return std::make_unique<ProcList>(); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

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
