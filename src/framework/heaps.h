// How the program's processes keep freed memory. glibc raises its trim and mmap thresholds to the
// largest block freed so far, so one large buffer freed during start-up leaves a process holding
// up to twice its size at the top of its heap for good (12-19 MiB in the web process, measured;
// 3-4 MiB with fixed thresholds). Fixed thresholds give freed memory back.
#pragma once

#include <optional>
#include <string>

namespace framework {

// The GLIBC_TUNABLES value that adds the fixed thresholds to what is set now (null: nothing set);
// nothing when the user has set malloc tunables of their own, which are kept as they are.
std::optional<std::string> heap_tunables(const char* current);

// Fixes this process's thresholds and sets the tunables for the processes it starts (WebKit's
// inherit the environment). Called first thing in main, before any other thread exists.
void bound_heaps();

}  // namespace framework
