/*
 * Supplies the addresses and the curl path that the online link works with. Each macro below is
 * only a fallback, so a value defined by the build wins.
 */
#include "online/link_settings.h"

#ifdef MIRELOQUIN_ONLINE_WITH_CONFIG
#include "config/service_address.h"
#endif

#ifndef MIRELOQUIN_CURL
#define MIRELOQUIN_CURL "/usr/bin/curl"
#endif
#ifndef MIRELOQUIN_MIRROR_FIRST
#define MIRELOQUIN_MIRROR_FIRST "https://catboy.best"
#endif
#ifndef MIRELOQUIN_MIRROR_THIRD
#define MIRELOQUIN_MIRROR_THIRD "https://api.nerinyan.moe"
#endif

namespace online {

namespace {

std::string service_base() {
#ifdef MIRELOQUIN_ONLINE_WITH_CONFIG
    return std::string(config::service_address());
#else
    // Built without the configuration (a developer's online-only build): the default service.
    return "https://mireloquin.quorvel.net";
#endif
}

}  // namespace

const LinkSettings& build_link_settings() {
    // Built once, at the first call; the reference stays valid until the program exits, so lambdas
    // may keep it.
    static const LinkSettings settings{MIRELOQUIN_CURL, service_base(), MIRELOQUIN_MIRROR_FIRST,
                                       MIRELOQUIN_MIRROR_THIRD};
    return settings;
}

}  // namespace online
