/*
 * Appends timestamped stage lines to a file that is opened once, on first use; when the variable
 * is unset or the file can't be opened, marks do nothing.
 */
#include "framework/start_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace framework {
namespace {

std::FILE* trace_file() {
    static std::FILE* file = [] {
        const char* path = std::getenv("MIRELOQUIN_START_TRACE");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

std::mutex trace_mutex;

}  // namespace

double trace_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool start_tracing() { return trace_file() != nullptr; }

void start_mark_at(double at_ms, std::string_view stage) {
    std::FILE* f = trace_file();
    if (!f) return;
    std::lock_guard lock(trace_mutex);
    std::fprintf(f, "%.3f %.*s\n", at_ms, static_cast<int>(stage.size()), stage.data());
    // Flushed line by line so that a later crash can't lose marks still in the stdio buffer.
    std::fflush(f);
}

void start_mark(std::string_view stage) {
    // Tested here too, so the clock isn't read when tracing is off.
    if (!trace_file()) return;
    start_mark_at(trace_now_ms(), stage);
}

}  // namespace framework
