// The slot of the file chooser a "close" request closes.
#include "platform/latest_dialog.h"

#include <gtest/gtest.h>

namespace {

struct Dialog {};

TEST(LatestDialog, AnOlderDialogEndingLeavesTheNewerClosable) {
    platform::LatestDialog<Dialog> slot;
    Dialog first, second;
    slot.hold(&first);
    slot.hold(&second);
    slot.ended(&first);
    EXPECT_EQ(slot.take(), &second);
    EXPECT_EQ(slot.take(), nullptr);
    slot.hold(&first);
    slot.ended(&first);
    EXPECT_EQ(slot.take(), nullptr);
}

}  // namespace
