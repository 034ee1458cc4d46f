// Bytes from the system's cryptographic random source, for secrets such as the stream key.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// Fills the whole buffer; false when the source could not give enough bytes (nothing else is
// used in its place).
bool random_bytes(std::span<std::uint8_t> out);

}  // namespace platform
