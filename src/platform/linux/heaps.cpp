/*
 * Keeps malloc's mmap and trim thresholds at a fixed size, in this process through mallopt and in
 * programs that inherit the environment through GLIBC_TUNABLES. The user's earlier value is
 * remembered, so that child_environment can build an environment without this change. bound_heaps
 * writes the environment and the shared record without a lock, so it must run before other threads
 * use either.
 */
#include "platform/heaps.h"

#include <malloc.h>

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

constexpr int threshold = 262144;  // 256 KiB
constexpr std::string_view tunables_name = "GLIBC_TUNABLES";

// What GLIBC_TUNABLES held before bound_heaps changed it, once it has.
struct Before {
    bool changed = false;
    std::optional<std::string> value;
};
Before& before() {
    static Before b;
    return b;
}

std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

// Nullopt means leave the variable alone, because it already holds a malloc setting. Other
// tunables are kept in front: "a=1" becomes "a=1:glibc.malloc.mmap_threshold=262144:..." and so
// on.
std::optional<std::string> heap_tunables(const char* current) {
    const std::string ours = "glibc.malloc.mmap_threshold=" + std::to_string(threshold) +
                             ":glibc.malloc.trim_threshold=" + std::to_string(threshold);
    if (!current || !*current) return ours;
    const std::string set(current);
    if (set.find("glibc.malloc.") != std::string::npos) return std::nullopt;
    return set + ":" + ours;
}

// A second call finds its own malloc settings in the variable and returns early, so the remembered
// user value is not overwritten.
void bound_heaps() {
    mallopt(M_MMAP_THRESHOLD, threshold);
    mallopt(M_TRIM_THRESHOLD, threshold);
    const char* current = std::getenv(std::string(tunables_name).c_str());
    auto value = heap_tunables(current);
    if (!value) return;
    before() = {true, current ? std::optional<std::string>(current) : std::nullopt};
    ::setenv(std::string(tunables_name).c_str(), value->c_str(), 1);
}

// The outer nullopt says the variable was not changed; an inner nullopt says it was changed and
// had been unset before.
std::optional<std::optional<std::string>> user_tunables() {
    if (!before().changed) return std::nullopt;
    return before().value;
}

std::vector<std::string> child_environment(const std::vector<std::string>& replaced) {
    std::vector<std::string> out;
    const auto& b = before();
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const auto name = name_of(entry);
        bool mine = false;
        for (const auto& r : replaced) mine = mine || name_of(r) == name;
        if (mine) continue;
        // Replaced names were skipped above, so a caller's own GLIBC_TUNABLES wins over the
        // remembered one.
        if (b.changed && name == tunables_name) {
            if (b.value) out.push_back(std::string(tunables_name) + "=" + *b.value);
            continue;
        }
        out.emplace_back(entry);
    }
    for (const auto& r : replaced) out.push_back(r);
    return out;
}

ChildEnvironment::ChildEnvironment(const std::vector<std::string>& replaced)
    : entries_(child_environment(replaced)) {
    // The pointers lead into entries_, which must not change once they are taken; the closing null
    // ends the list for exec.
    for (auto& e : entries_) pointers_.push_back(e.data());
    pointers_.push_back(nullptr);
}

}  // namespace platform
