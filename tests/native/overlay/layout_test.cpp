#include <gtest/gtest.h>
#include "overlay/layout.h"
TEST(Layout, Builds) { EXPECT_EQ(overlay::default_widget_cfgs().size(), 28u); }
