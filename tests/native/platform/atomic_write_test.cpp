// Whole-file replacement: a reader sees the old bytes or the new, never a part; failures leave
// the target as it was, with the system's reason, and no temporary file behind.
#include "platform/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/read_file.h"

namespace fs = std::filesystem;

namespace {

// The process id and test name in the folder name keep tests running side by side out of each
// other's files.
struct AtomicWrite : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("atomic-write-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // Directory order is unspecified, so tests compare the whole list only where one entry is
    // expected, and otherwise just its size.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(AtomicWrite, ReplacesWholeWithTheModeGiven) {
    // Long first, then short: writing over the old bytes without cutting the file would leave
    // 9,998 letters behind the new text.
    ASSERT_TRUE(platform::write_file_atomically(dir / "app.json", std::string(10000, 'x')));
    ASSERT_TRUE(platform::write_file_atomically(dir / "app.json", "{}", nullptr, 0600));
    EXPECT_EQ(platform::read_file(dir / "app.json"), "{}");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "app.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(platform::write_file_atomically(dir / "empty", ""));
    EXPECT_EQ(platform::read_file(dir / "empty"), "");
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(AtomicWrite, FailuresKeepTheTargetAndSayWhy) {
    struct Case {
        const char* name;
        fs::path target;
        std::string reason;
    };
    // The inner folder lets the check below show that the failed write left the contents of the
    // target alone too.
    fs::create_directories(dir / "taken" / "inside");  // a folder where the file should go
    const std::vector<Case> cases = {
        {"missing folder", dir / "none" / "app.json", "No such file or directory (os error 2)"},
        {"folder in the way", dir / "taken", "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(platform::write_file_atomically(c.target, "{}", &why)) << c.name;
        EXPECT_EQ(why, c.reason) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
    EXPECT_EQ(names(), std::vector<std::string>{"taken"});  // no temporary file left
}

// A program others run keeps its mode whatever the umask; the step of a failure is named.
TEST_F(AtomicWrite, AnExactModeAndTheFailedStep) {
    // This mask strips all group and other bits, so 0755 becomes 0700 unless the mode is asked for
    // exactly.
    const mode_t old = ::umask(077);
    platform::AtomicWriteStep step = platform::AtomicWriteStep::rename;
    const bool exact = platform::write_file_atomically(dir / "prog", "#!", nullptr, {0755, true}, &step);
    const bool narrowed = platform::write_file_atomically(dir / "narrow", "x", nullptr, {0755, false});
    ::umask(old);
    // Checked only now because a failed ASSERT leaves the test at once, and the umask belongs to
    // the whole process: later tests would inherit it.
    ASSERT_TRUE(exact);
    ASSERT_TRUE(narrowed);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "prog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((dir / "narrow").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string why;
    // The new bytes cannot even be written in a folder that does not exist, so the failure comes
    // before any rename.
    EXPECT_FALSE(platform::write_file_atomically(dir / "none" / "prog", "#!", &why, {0755, true}, &step));
    EXPECT_EQ(step, platform::AtomicWriteStep::write);
    fs::create_directories(dir / "taken" / "inside");
    // Here the bytes can be written beside the target and only the final rename meets the folder.
    // The step still holds write from the call above, so this call must have set it.
    EXPECT_FALSE(platform::write_file_atomically(dir / "taken", "#!", &why, {0755, true}, &step));
    EXPECT_EQ(step, platform::AtomicWriteStep::rename);
    EXPECT_EQ(why, "Is a directory (os error 21)");
}

// Six threads replace the same file 100 times each. Every write has to succeed, so writers may not
// disturb each other's temporary files.
TEST_F(AtomicWrite, WritersAtOnceLeaveOneWholeFile) {
    // Each writer's bytes are one letter repeated: a file of two letters is torn.
    std::vector<std::thread> writers;
    for (char letter = 'a'; letter < 'a' + 6; ++letter) {
        writers.emplace_back([this, letter] {
            for (int i = 0; i < 100; ++i)
                EXPECT_TRUE(platform::write_file_atomically(dir / "overlay.json",
                                                            std::string(64 * 1024, letter)));
        });
    }
    for (auto& w : writers) w.join();
    const auto text = platform::read_file(dir / "overlay.json");
    ASSERT_TRUE(text);
    // The size catches a file cut short, and the search below catches one mixed from two writers;
    // which letter wins is left open.
    ASSERT_EQ(text->size(), 64u * 1024u);
    EXPECT_EQ(text->find_first_not_of(text->front()), std::string::npos);
    EXPECT_EQ(names(), std::vector<std::string>{"overlay.json"});
}

}  // namespace
