#include "online/link_settings.h"

#ifndef MIRELOQUIN_CURL
#define MIRELOQUIN_CURL "/usr/bin/curl"
#endif
#ifndef MIRELOQUIN_SERVICE_URL
#define MIRELOQUIN_SERVICE_URL "https://mireloquin.quorvel.net"
#endif
#ifndef MIRELOQUIN_MIRROR_FIRST
#define MIRELOQUIN_MIRROR_FIRST "https://catboy.best"
#endif
#ifndef MIRELOQUIN_MIRROR_THIRD
#define MIRELOQUIN_MIRROR_THIRD "https://api.nerinyan.moe"
#endif

namespace online {

const LinkSettings& build_link_settings() {
    static const LinkSettings settings{MIRELOQUIN_CURL, MIRELOQUIN_SERVICE_URL,
                                       MIRELOQUIN_MIRROR_FIRST, MIRELOQUIN_MIRROR_THIRD};
    return settings;
}

}  // namespace online
