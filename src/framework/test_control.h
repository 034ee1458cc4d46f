// A control socket for end-to-end tests, started only when MIRELOQUIN_TEST_CONTROL names a socket
// path: one JSON request per line ("windows", "run" a script in a window's page, "console": the
// pages' console messages so far, "exit"), one JSON answer per line. The program never opens it
// on its own.
#pragma once

#include <string>

#include "framework/app.h"

namespace framework {

void start_test_control(const App& app, const std::string& socket_path);

}  // namespace framework
