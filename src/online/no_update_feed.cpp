// A build without the configuration library has no update feed; the updater refuses with its
// own text, so the update rows still answer.
#include "online/update_commands.h"

namespace online {

framework::Result<framework::updater::Updater> build_updater() {
    return framework::updater::Updater::create(framework::updater::UpdaterSettings{});
}

}  // namespace online
