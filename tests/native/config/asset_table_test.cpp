/*
 * Checks the packed asset table against the ui folder on disk, walking the folder and looking up
 * each file by its key, then tests how strictly keys are matched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "asset_pack.h"
#include "config/app_config.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<std::uint8_t> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Byte for byte as the folder has it, scripts in the ASCII form they are packed in.
TEST(AssetTable, HoldsEveryFileOfTheUiFolderAsPacked) {
    fs::path ui = fs::path(MIRELOQUIN_SOURCE_DIR) / "ui";
    auto table = config::asset_table();
    // The loop only proves that each file is in the table; comparing this count with the table's
    // size also catches entries that have no file.
    std::size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(ui)) {
        if (!e.is_regular_file()) continue;
        ++files;
        // generic_string gives forward slashes on every platform, as the keys need.
        std::string key = "/" + fs::relative(e.path(), ui).generic_string();
        auto data = table.get(key);
        ASSERT_TRUE(data.has_value()) << key;
        auto bytes = read(e.path());
        if (e.path().extension() == ".js") {
            const std::string ascii = tools::ascii_script(std::string(bytes.begin(), bytes.end()), key);
            bytes.assign(ascii.begin(), ascii.end());
        }
        EXPECT_EQ(*data, bytes) << key;
    }
    EXPECT_EQ(table.size(), files);
}

TEST(AssetTable, KeysKeepTheirLeadingSlash) {
    auto table = config::asset_table();
    EXPECT_TRUE(table.get("/hub.html").has_value());
    EXPECT_FALSE(table.get("hub.html").has_value());
    EXPECT_FALSE(table.get("/HUB.html").has_value());
    // A lookup does not strip a query, so the caller must do that first.
    EXPECT_FALSE(table.get("/hub.html?x=1").has_value());
}

}  // namespace
