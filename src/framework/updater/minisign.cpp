/*
 * Checks minisign signatures with libsodium. parse_public_key turns key text into a key id and a
 * key, which verify_minisign then uses twice: the first signature covers the data, the second
 * covers that signature plus the trusted comment. The comment is compared with the expected one
 * only after its own signature holds. verify_minisign returns nothing on success and a sentence on
 * failure, so a filled optional means rejection.
 */
#include "framework/updater/minisign.h"

#include <sodium.h>

#include <vector>

namespace framework::updater {
namespace {

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Base64 turns four characters into at most three bytes, so the text's own length is room
    // enough; len later cuts the buffer to what was decoded.
    std::vector<std::uint8_t> out(text.size());
    std::size_t len = 0;
    // With no characters to ignore and no end pointer, a stray space or line break fails the
    // decode.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(len);
    return out;
}

// The views point into text, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

bool init_sodium() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view text) {
    // The configuration may hold the whole key file in base64 (it is one line that way).
    if (text.find("untrusted comment:") == std::string_view::npos) {
        std::string_view trimmed = text;
        while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r')) trimmed.remove_suffix(1);
        if (auto whole = base64_decode(trimmed)) {
            std::string file(whole->begin(), whole->end());
            // Recurses once at most: the decoded text contains the marker, so the inner call skips
            // this block.
            if (file.starts_with("untrusted comment:")) return parse_public_key(file);
        }
    }
    std::string_view b64;
    for (std::string_view line : lines_of(text)) {
        if (line.empty() || line.starts_with("untrusted comment:")) continue;
        b64 = line;
        break;
    }
    auto bytes = base64_decode(b64);
    // The 42 bytes are 2 of algorithm, 8 of key id and 32 of key; the copies below rely on that
    // size.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::nullopt;
    }
    PublicKey key;
    std::copy(bytes->begin() + 2, bytes->begin() + 10, key.key_id.begin());
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

std::optional<std::string> verify_minisign(const PublicKey& key, std::string_view signature_text,
                                           std::string_view data,
                                           std::string_view expected_trusted_comment) {
    if (!init_sodium()) return "the signature library could not start";
    auto lines = lines_of(signature_text);
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with("trusted comment: ")) {
        return "the update's signature is not a minisign signature";
    }
    auto sig = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature, which therefore starts at
    // offset 10.
    if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
        return "the update's signature is damaged";
    }
    const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
    const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
    if (!prehashed && !legacy) return "the update's signature uses an unknown algorithm";
    if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2)) {
        return "the update was signed with another key";
    }
    const std::uint8_t* signature = sig->data() + 10;
    int bad;
    if (prehashed) {
        // In this form the signature covers the 64-byte BLAKE2b digest of the data, not the data
        // itself.
        std::uint8_t digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const std::uint8_t*>(data.data()),
                           data.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
    } else {
        bad = crypto_sign_verify_detached(signature, reinterpret_cast<const std::uint8_t*>(data.data()),
                                          data.size(), key.key.data());
    }
    if (bad) return "the update's signature does not match";
    // 17 is the length of "trusted comment: ", whose presence was checked above.
    std::string_view trusted = lines[2].substr(17);
    // Rebuilds the signed bytes: the raw signature, then the comment without its prefix. This ties
    // the comment to this one signature.
    std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0) {
        return "the update's signed comment does not match";
    }
    if (trusted != expected_trusted_comment) {
        return "the update's signature is for another release";
    }
    return std::nullopt;
}

}  // namespace framework::updater
