/*
 * Pins glibc's mmap and trim thresholds at one fixed value, through mallopt for the running
 * process and through GLIBC_TUNABLES for programs started later.
 */
#include "framework/heaps.h"

#include <malloc.h>

#include <cstdlib>

namespace framework {

namespace {
constexpr int threshold = 262144;  // 256 KiB
}

std::optional<std::string> heap_tunables(const char* current) {
    const std::string ours = "glibc.malloc.mmap_threshold=" + std::to_string(threshold) +
                             ":glibc.malloc.trim_threshold=" + std::to_string(threshold);
    if (!current || !*current) return ours;
    const std::string set(current);
    // Any malloc tunable already present, even one unrelated to thresholds, leaves the variable as
    // it is.
    if (set.find("glibc.malloc.") != std::string::npos) return std::nullopt;
    return set + ":" + ours;
}

void bound_heaps() {
    mallopt(M_MMAP_THRESHOLD, threshold);
    mallopt(M_TRIM_THRESHOLD, threshold);
    if (auto value = heap_tunables(std::getenv("GLIBC_TUNABLES"))) ::setenv("GLIBC_TUNABLES", value->c_str(), 1);
}

}  // namespace framework
