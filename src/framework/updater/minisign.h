// minisign signatures (Ed25519; "ED" signs the BLAKE2b-512 of the file, legacy "Ed" the file
// itself), checked with libsodium. The trusted comment is signed too, and the updater demands
// that it names the release, so an old signed package cannot be offered as a newer one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace framework::updater {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The key as minisign writes it: the base64 line alone, the whole .pub file, or that file in
// base64.
std::optional<PublicKey> parse_public_key(std::string_view text);

// Checks a .minisig text over data. Returns nothing when it holds; otherwise why not.
std::optional<std::string> verify_minisign(const PublicKey& key, std::string_view signature_text,
                                           std::string_view data,
                                           std::string_view expected_trusted_comment);

}  // namespace framework::updater
