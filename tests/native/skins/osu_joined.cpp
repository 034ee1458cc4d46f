// The skins tests read real osu!lazer databases and osu!stable folders through the osu! area's
// slots, filled as the program fills them: the osu! area joins the process's neighbour set once.
#include <gtest/gtest.h>

#include "osu/install.h"
#include "shell/joins.h"

namespace {

class OsuJoined : public ::testing::Environment {
  public:
    void SetUp() override {
        shell::Joins joins(shell::all_commands(), shell::neighbours());
        joins.join("osu", osu::install);
    }
};

const auto* const JOINED = ::testing::AddGlobalTestEnvironment(new OsuJoined);

}  // namespace
