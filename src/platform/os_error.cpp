/*
 * Builds the shared error text, for example "No such file or directory (os error 2)".
 */
#include "platform/os_error.h"

#include <cstring>

namespace platform {

std::string os_error_text(int error_number) {
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
           ")";
}

std::string os_error_text(const std::error_code& error) {
    // Numbers of other categories are not errno values, so strerror would misname them.
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return os_error_text(error.value());
    return error.message();
}

}  // namespace platform
