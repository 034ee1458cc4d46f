// The skin area's part of the program: the rows skin_list, skin_pack, skin_now, install_skin
// and upload_skin, and the reload of the osu!lazer imports that waited when the program ended.
#pragma once

#include "shell/joins.h"

namespace skins {

void install(shell::Joins& j);

}  // namespace skins
