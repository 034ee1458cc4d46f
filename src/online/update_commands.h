// The pages' update_check and update_install over the framework's updater. Each call reads the
// feed anew; update_install reports every piece of the package as update-progress and restarts
// the program once the new executable is in place.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "framework/result.h"
#include "framework/updater/updater.h"

namespace online {

struct UpdateHooks {
    std::function<framework::Result<framework::updater::Updater>()> obtain;
    std::function<void(const nlohmann::json& progress)> emit_progress;  // to every window
    std::function<void()> restart;  // never returns in the program
};

// The program's executable as it was when the process started (the path a restart runs).
const std::string& startup_executable();

// The updater with the build's feed, key and version, replacing the program at its start-up path.
framework::Result<framework::updater::Updater> build_updater();

// An UpdateInfo {version, current, notes}, or null when nothing newer is offered.
framework::Result<nlohmann::json> update_check(const UpdateHooks& hooks);

// Fails with a text, or installs and restarts. Returns null only when restart returns (tests).
framework::Result<nlohmann::json> update_install(const UpdateHooks& hooks);

}  // namespace online
