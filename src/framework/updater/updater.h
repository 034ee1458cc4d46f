// The program's updater: reads the release feed, downloads the package with progress, checks its
// minisign signature and replaces the program's executable atomically.
//
// Feed: {"version":"3.7.0","notes":"...","platforms":{"linux-x86_64":{"url":"...",
// "signature":"<the .minisig text>"}}}. The package is the program's single executable (every
// page and picture is inside it). An update is offered only for a strictly newer version.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "framework/updater/minisign.h"

namespace framework::updater {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    auto operator<=>(const Version&) const = default;
};
std::optional<Version> parse_version(std::string_view text);

struct UpdaterSettings {
    std::string feed_url;      // https, or http to 127.0.0.1 only (tests)
    std::string public_key;    // minisign public key text
    std::string current_version;
    std::string platform = "linux-x86_64";
    std::string executable;    // the program's path as recorded at start-up
};

struct Offer {
    std::string version;
    std::string current;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;
};

// Called once per piece of the package as it arrives: its length and the announced total.
using Progress = std::function<void(std::uint64_t piece, std::optional<std::uint64_t> total)>;

// The standard reason phrase of an HTTP status; "<unknown status code>" for others.
std::string_view reason_phrase(int status);

// Reads a Content-Length value: digits after at most one "+", fitting 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// What a feed offers for a platform over a running version: an offer, nothing, or why not.
Result<std::optional<Offer>> offer_from_feed(std::string_view feed_json, std::string_view platform,
                                             std::string_view current_version);

class Updater {
public:
    static Result<Updater> create(UpdaterSettings settings);

    Result<std::optional<Offer>> check() const;
    // Downloads the offered package, calling progress per piece, then checks its signature.
    Result<std::string> download(const Offer& offer, const Progress& progress) const;
    // Replaces the executable with the package: a temporary file beside it, synced, made
    // executable, renamed over it, and the folder synced. Nothing changes when it fails.
    Status install(const std::string& package) const;

    const UpdaterSettings& settings() const { return settings_; }

private:
    Updater(UpdaterSettings settings, PublicKey key) : settings_(std::move(settings)), key_(key) {}
    UpdaterSettings settings_;
    PublicKey key_;
};

// Replaces target with data through a temporary file in its folder.
Status replace_executable(const std::string& target, const std::string& data);

}  // namespace framework::updater
