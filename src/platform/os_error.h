// The system's error texts as the pages and logs show them: the message, then the number, so a
// failure reads the same whichever area reports it.
#pragma once

#include <string>
#include <system_error>

namespace platform {

// The message for an errno value followed by " (os error N)".
std::string os_error_text(int error_number);

// The same for an error from the system (std::filesystem and friends); any other kind of error
// keeps its own message.
std::string os_error_text(const std::error_code& error);

}  // namespace platform
