// A child's output handed over piece by piece, the child stopped when the reader has enough,
// and variables set for the child alone.
#include "platform/child_process.h"

#include <gtest/gtest.h>

namespace {

TEST(ChildStream, OutputArrivesInPiecesAndTheReaderCanStopTheChild) {
    struct Case {
        std::string what;
        std::uint64_t stop_after;  // bytes; 0: read to the end
        bool stopped;
    };
    const Case cases[] = {{"read to the end", 0, false}, {"stopped part-way", 100000, true}};
    for (const auto& c : cases) {
        platform::ChildCommand cmd;
        platform::ChildStream stream;
        cmd.program = "/bin/sh";
        // 4 MB, far more than a pipe holds, so a child that is not stopped runs to its end.
        cmd.args = {"-c", "head -c 4000000 /dev/zero"};
        std::uint64_t got = 0;
        stream.on_output = [&](std::string_view piece) {
            got += piece.size();
            return c.stop_after == 0 || got < c.stop_after;
        };
        const auto run = platform::run_child(cmd, stream);
        ASSERT_TRUE(run.ran()) << c.what;
        EXPECT_TRUE(run.out.empty()) << c.what;
        EXPECT_EQ(run.stopped, c.stopped) << c.what;
        if (c.stopped) {
            EXPECT_LT(got, 4000000u) << c.what;
            EXPECT_EQ(run.exit_code, 128 + 9) << c.what;
        } else {
            EXPECT_EQ(got, 4000000u) << c.what;
            EXPECT_EQ(run.exit_code, 0) << c.what;
        }
    }
}

TEST(ChildStream, VariablesReplaceOursForTheChildOnly) {
    ::setenv("MIRELOQUIN_CHILD_VAR", "ours", 1);
    platform::ChildCommand cmd;
    platform::ChildStream stream;
    cmd.program = "/bin/sh";
    cmd.args = {"-c", "printf '%s|%s' \"$MIRELOQUIN_CHILD_VAR\" \"$LC_ALL\""};
    stream.env = {"MIRELOQUIN_CHILD_VAR=theirs", "LC_ALL=C.UTF-8"};
    const auto run = platform::run_child(cmd, stream);
    EXPECT_EQ(run.out, "theirs|C.UTF-8");
    EXPECT_STREQ(::getenv("MIRELOQUIN_CHILD_VAR"), "ours");
}

}  // namespace
