// The process list the overlay needs: every process's id, parent, the names it runs under, its
// executable path, and CPU and memory figures between two refreshes of the same list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::optional<std::uint32_t> parent;
    // The file names the process is known by: the base name of its executable and, when it
    // differs, the base name of its first argument split at '/' and '\\' (a Windows program
    // under Wine shows its .exe there). Never the kernel's 15-byte short name.
    std::vector<std::string> names;
    // The full path each name was taken from, in the same order.
    std::vector<std::string> paths;
    double cpu_percent = 0;               // of one logical processor, since the previous refresh
    std::uint64_t memory_bytes = 0;       // resident set size
    // The user the process runs as (the owner of its /proc entry), when it could be read.
    std::optional<std::uint32_t> uid;
};

class ProcessList {
public:
    virtual ~ProcessList() = default;
    // Re-reads every process: new ones are added, ended ones dropped, CPU figures cover the time
    // since the previous refresh (0 for a process seen for the first time).
    virtual void refresh() = 0;
    // The same, for callers that only match names: ids, names and paths are filled, the parent,
    // CPU and memory figures are not (about half the work of a full refresh).
    virtual void refresh_names() { refresh(); }
    virtual const std::vector<ProcessInfo>& processes() const = 0;
};

std::unique_ptr<ProcessList> make_process_list();

std::uint32_t current_process_id();
// The user this program runs as (its effective id, the owner /proc gives its entry).
std::uint32_t current_user_id();
// The logical processors this process may run on; 1 when unknown.
unsigned logical_processor_count();
// The process's private memory (what it alone holds), or nothing when it cannot be read.
std::optional<std::uint64_t> process_private_bytes(std::uint32_t pid);

// ASCII case-insensitive whole-name comparison.
bool same_name_ascii(std::string_view a, std::string_view b);

}  // namespace platform
