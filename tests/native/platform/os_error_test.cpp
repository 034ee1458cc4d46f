// The error texts the pages show for a failed system call, whichever area reports it.
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(OsErrorText, SystemMessageThenTheCode) {
    EXPECT_EQ(platform::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(platform::os_error_text(std::make_error_code(std::errc::permission_denied)),
              "Permission denied (os error 13)");
    EXPECT_EQ(platform::os_error_text(std::error_code(28, std::system_category())),
              "No space left on device (os error 28)");
}

TEST(OsErrorText, OtherErrorsKeepTheirOwnMessage) {
    const std::error_code error = std::make_error_code(std::future_errc::no_state);
    EXPECT_EQ(platform::os_error_text(error), error.message());
}

}  // namespace
