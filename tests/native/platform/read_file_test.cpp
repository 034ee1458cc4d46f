// Whole-file reads: the bytes exactly as stored, and nothing (not an empty text) for a file that
// is not there, so callers can tell a missing settings file from an empty one.
#include "platform/read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

struct ReadFile : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("read-file-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    void write(const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

TEST_F(ReadFile, BytesAsStored) {
    const char raw[] = "osu file format v14\r\n\0\xFF\xEF\xBB\xBF tail";
    const std::string bytes(raw, sizeof raw - 1);
    write(dir / "map.osu", bytes);
    EXPECT_EQ(platform::read_file(dir / "map.osu"), bytes);
    write(dir / "empty.json", "");
    EXPECT_EQ(platform::read_file(dir / "empty.json"), std::string());
}

TEST_F(ReadFile, NothingForAMissingFile) {
    EXPECT_EQ(platform::read_file(dir / "missing.cfg"), std::nullopt);
    EXPECT_EQ(platform::read_file(dir / "no-folder" / "x.cfg"), std::nullopt);
}

TEST_F(ReadFile, AFolderNeverThrows) {
    // A folder opens as a stream and fails on the first read; callers treat the answer as a file
    // that is not what they want, never as a crash.
    EXPECT_NO_THROW((void)platform::read_file(dir));
}

}  // namespace
