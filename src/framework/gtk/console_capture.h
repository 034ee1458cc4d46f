// The pages' console messages for the test control socket: only when MIRELOQUIN_TEST_CONTROL is
// set does each web process load the small extension that reports them (console/), and the
// program keeps them here until a test asks.
#pragma once

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

namespace framework {

// Before the first web process starts.
void console_capture_prepare(WebKitWebContext* context);
// For each view, with its window's label.
void console_capture_view(WebKitWebView* view, const std::string& label);
// Every message kept so far, oldest first: {label, level, source, text, line, url}.
nlohmann::json console_messages();

}  // namespace framework
