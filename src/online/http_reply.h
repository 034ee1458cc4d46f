// One reply of the online service as curl delivered it.
#pragma once

#include <cstdint>
#include <string>

namespace online {

struct HttpReply {
    std::uint16_t status = 0;  // 0 when curl gave no readable status
    std::string body;          // valid UTF-8 (invalid sequences became U+FFFD)
};

}  // namespace online
