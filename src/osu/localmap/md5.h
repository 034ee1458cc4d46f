// MD5 (RFC 1321), the digest osu! names maps by. Our own routine: one small function is all
// the program needs of a crypto library.
#pragma once

#include <string>
#include <string_view>

namespace osu {

// The digest as 32 lower-case hex digits.
std::string md5_hex(std::string_view bytes);

}  // namespace osu
