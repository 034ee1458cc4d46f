/*
 * Answers the two update commands by getting an updater from the hooks, asking it for an offer and
 * turning the outcome into JSON or a failure text. Checking stops at describing the offer;
 * installing goes on to download, install and restart, each step run only after the one before it
 * succeeded.
 */
#include "online/update_commands.h"

#include "platform/self_executable.h"

namespace online {

using framework::fail;
using framework::Result;

namespace {

// Read while the process starts, before any update can replace the file.
const std::string kStartupExecutable = platform::self_executable_path();

}  // namespace

const std::string& startup_executable() { return kStartupExecutable; }


framework::Result<nlohmann::json> update_check(const UpdateHooks& hooks) {
    auto updater = hooks.obtain();
    if (!updater) return fail("updater: " + updater.error());
    auto offer = updater.value().check();
    if (!offer) return fail(offer.error());
    // Two layers: the outer result says whether the check worked, the inner one whether there is
    // an offer. No offer is a normal answer here but a failure in update_install.
    if (!offer.value()) return nlohmann::json(nullptr);
    const auto& o = *offer.value();
    nlohmann::json info = nlohmann::json::object();
    info["version"] = o.version;
    info["current"] = o.current;
    info["notes"] = o.notes ? nlohmann::json(*o.notes) : nlohmann::json(nullptr);
    return info;
}

framework::Result<nlohmann::json> update_install(const UpdateHooks& hooks) {
    auto updater = hooks.obtain();
    if (!updater) return fail("updater: " + updater.error());
    auto offer = updater.value().check();
    if (!offer) return fail(offer.error());
    if (!offer.value()) return fail("there is no newer version");
    std::uint64_t got = 0;
    auto package = updater.value().download(
        *offer.value(), [&](std::uint64_t piece, std::optional<std::uint64_t> total) {
            // Each call brings only the size of one piece, so the sum is kept here: pieces of 100
            // and 50 report 100, then 150.
            got += piece;
            nlohmann::json progress = {{"got", got},
                                       {"total", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}};
            try {
                if (hooks.emit_progress) hooks.emit_progress(progress);
            } catch (...) {
                // A window that cannot hear the progress does not stop the download.
            }
        });
    if (!package) return fail(package.error());
    auto installed = updater.value().install(package.value());
    if (!installed) return fail(installed.error());
    // Comes last, so a failed download or install leaves the running program going.
    if (hooks.restart) hooks.restart();
    return nlohmann::json(nullptr);
}

}  // namespace online
