// The updater as the program uses it: the configuration's feed and public key, the build's version.
#include "config/app_config.h"
#include "online/update_commands.h"

namespace online {

framework::Result<framework::updater::Updater> build_updater() {
    const nlohmann::json settings = config::plugin_settings().value("updater", nlohmann::json::object());
    std::string endpoint;
    if (auto e = settings.find("endpoints"); e != settings.end() && e->is_array() && !e->empty() &&
                                             e->front().is_string()) {
        endpoint = e->front().get<std::string>();
    }
    const std::string pubkey = settings.value("pubkey", std::string());
    return framework::updater::Updater::create(framework::updater::UpdaterSettings{
        endpoint, pubkey, std::string(config::VERSION), "linux-x86_64", startup_executable()});
}

}  // namespace online
