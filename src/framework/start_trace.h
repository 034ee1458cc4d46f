// Where a start's time goes: with MIRELOQUIN_START_TRACE naming a file, the program appends one
// line per stage ("<ms since 1970> <stage>") as it starts, for the start-up benchmark to read.
// Without it each mark is a single branch.
#pragma once

#include <string_view>

namespace framework {

// Wall-clock milliseconds since 1970, with microseconds.
double trace_now_ms();
// Appends "<ms> <stage>" when tracing; stage must hold no newline. Any thread.
void start_mark(std::string_view stage);
// Appends "<at> <stage>" with a time taken earlier.
void start_mark_at(double at_ms, std::string_view stage);
bool start_tracing();

}  // namespace framework
