/*
 * Compares through ascii_iequal, so letters outside ASCII must match byte for byte.
 */
#include "platform/processes.h"

#include "platform/text.h"

namespace platform {

bool same_name_ascii(std::string_view a, std::string_view b) { return ascii_iequal(a, b); }

}  // namespace platform
