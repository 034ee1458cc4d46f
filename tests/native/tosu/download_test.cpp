// Installing tosu from a local release feed: archives built here, served by the scripted server.
#include "tosu/download.h"

#include <gtest/gtest.h>

#include <thread>

#include "fakes/native/fake_http.h"
#include "platform/child_process.h"
#include "temp_folder.h"
#include "tosu/settings.h"

namespace fs = std::filesystem;
using tosu_test::read_all;
using tosu_test::TempFolder;

namespace {

// A zip of the files under `root`, entry names optionally renamed by a bsdtar substitution.
std::string make_zip(const TempFolder& work, const fs::path& root, const std::string& rename = "") {
    // The name is fixed, so another call with the same work folder replaces the earlier archive.
    // That is why the bytes are returned and not the path.
    const auto zip = work.path() / "made.zip";
    fs::remove(zip);
    // With -a bsdtar picks the archive format from the file's suffix, here ZIP.
    std::vector<std::string> args = {"-a", "-cf", zip.string()};
    if (!rename.empty()) {
        args.push_back("-s");
        args.push_back(rename);
    }
    // Packing "." from inside root gives entry names that start with "./", which the rename
    // patterns rely on: ",^\./,../," turns "./tosu-v4/tosu" into "../tosu-v4/tosu".
    args.insert(args.end(), {"-C", root.string(), "."});
    const auto run = platform::run_child({"/usr/bin/bsdtar", args, {}, {}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return read_all(zip);
}

// Builds the release answer with a Windows asset first, so the installer has to pass over it to
// reach the asset under test. An empty digest leaves the field out altogether.
std::string feed(const std::string& base, const std::string& name, const std::string& digest) {
    nlohmann::json asset = {{"name", name}, {"browser_download_url", base + "/dl/tosu.zip"}};
    if (!digest.empty()) asset["digest"] = digest;
    return nlohmann::json{
        {"name", "v4"},
        {"assets", nlohmann::json::array(
                       {{{"name", "tosu-windows-v4.zip"}, {"browser_download_url", "x"}}, asset})}}
        .dump();
}

// An `exe` means the install must succeed; without one it must fail with exactly the text in
// `failure`.
struct Case {
    const char* name;
    std::string asset;               // asset name in the feed
    bool good_digest;                // publish the zip's real digest (else a wrong one)
    std::string rename;              // bsdtar substitution for the entries
    int zip_status;                  // the download's HTTP status
    std::optional<std::string> exe;  // relative to the install folder on success
    std::string failure;
};

TEST(TosuInstall, FromTheLocalFeed) {
    // It has the form of a real digest, 64 hex digits, so the case fails on the comparison and not
    // on the format.
    const std::string wrong = "sha256:" + std::string(64, '0');
    // Each failing case has to get through the steps before its own. "tosu-Linux-v4.ZIP" reaches
    // the checksum error, which shows that case does not matter in asset names, while the "../"
    // archive has a correct digest and so is refused for its entry.
    const std::vector<Case> cases = {
        {"exe in a subfolder", "tosu-linux-v4.zip", true, "", 200, "tosu-v4/tosu", ""},
        {"no asset", "tosu-darwin-linux-v4.zip", true, "", 200, std::nullopt,
         "Could not download tosu: no Linux build in the latest tosu release"},
        {"bad digest", "tosu-Linux-v4.ZIP", false, "", 200, std::nullopt,
         "Could not download tosu: the download does not match its published checksum"},
        {"../ entry", "tosu-linux-v4.zip", true, ",^\\./,../,", 200, std::nullopt,
         "Could not download tosu: the archive holds a path outside its folder"},
        {"404", "tosu-linux-v4.zip", true, "", 404, std::nullopt,
         "Could not download tosu: curl: (22) The requested URL returned error: 404"},
    };
    for (const auto& c : cases) {
        TempFolder work, data;
        work.write("pkg/tosu-v4/tosu", "#!/bin/sh\n");
        work.write("pkg/tosu-v4/static/readme", "x");
        // This second top-level folder has no tosu in it and sorts before "tosu-v4", so taking the
        // first folder as the install would give the wrong path.
        work.write("pkg/a-notes/readme", "x");
        const auto zip = make_zip(work, work.path() / "pkg", c.rename);
        const auto digest_file = work.write("digest.zip", zip);
        fakes::FakeHttp http;
        // file_sha256 reads a file, which is why the archive's bytes were written out again as
        // digest.zip.
        const auto digest = c.good_digest ? "sha256:" + *tosu::file_sha256(digest_file) : wrong;
        // The feed can be written only once the server exists, because its download link holds the
        // server's own base address.
        http.script("/releases/latest", {200, feed(http.base(), c.asset, digest)});
        http.script("/dl/tosu.zip", {c.zip_status, c.zip_status == 200 ? zip : "gone"});
        auto s = tosu::machine_install_settings();
        s.feed = http.base() + "/releases/latest";
        // The extra "games" level keeps an escaping entry inside the temporary folder:
        // "../tosu-v4/tosu" would land in games/tosu-v4, which is checked below.
        const auto folder = work.path() / "games" / "tosu";
        fs::create_directories(folder);
        const auto json = tosu::tosu_json_path(data.path());
        const auto r = tosu::install_tosu(folder, s, "mireloquin.localhost", json);
        // These two checks hold for success and failure alike: the downloaded archive is gone and
        // nothing was unpacked beside the install folder.
        EXPECT_FALSE(fs::exists(folder / "tosu.zip")) << c.name;
        EXPECT_FALSE(fs::exists(work.path() / "games" / "tosu-v4")) << c.name;
        if (c.exe) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(r.value(), folder / *c.exe) << c.name;
            // The package has no tosu.env, so the install itself makes it next to the program,
            // with the host name it was given at the end of the allow-list.
            EXPECT_EQ(read_all(r.value().parent_path() / "tosu.env"),
                      "ALLOWED_IPS=127.0.0.1,localhost,absolute,mireloquin.localhost\r\n");
            const auto stored = tosu::read_tosu_json(json);
            EXPECT_EQ(stored["path"], r.value().string());
            EXPECT_EQ(stored["installed_by_app"], true);
            EXPECT_EQ(http.requests().front().header("user-agent"), "mireloquin");
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), c.failure) << c.name;
            // A failed install leaves neither a stored path nor an unpacked folder behind.
            EXPECT_FALSE(fs::exists(*json)) << c.name;
            EXPECT_FALSE(fs::exists(folder / "tosu-v4")) << c.name;
        }
    }
}

TEST(TosuInstall, TwoInstallsIntoOneFolderTakeTurns) {
    TempFolder work, data;
    work.write("pkg/tosu-v4/tosu", "#!/bin/sh\n");
    const auto zip = make_zip(work, work.path() / "pkg");
    const auto digest = "sha256:" + *tosu::file_sha256(work.write("digest.zip", zip));
    fakes::FakeHttp http;
    http.script("/releases/latest", {200, feed(http.base(), "tosu-linux-v4.zip", digest)});
    // The first download takes its time: the second install would meanwhile share its tosu.zip.
    http.script("/dl/tosu.zip", {200, zip, {}, 400, false, false, 1});
    // The same address is scripted twice: the first download gets the slow answer and the second
    // gets this one.
    http.script("/dl/tosu.zip", {200, zip});
    auto s = tosu::machine_install_settings();
    s.feed = http.base() + "/releases/latest";
    const auto folder = work.path() / "tosu";
    fs::create_directories(folder);
    const auto json = tosu::tosu_json_path(data.path());
    // Both results start as failures, so a thread that never stored its result would fail the
    // assertions below. Each thread writes only its own result, and they are read after the joins.
    framework::Result<fs::path> first = framework::fail(std::string("not run"));
    framework::Result<fs::path> second = first;
    std::thread a([&] { first = tosu::install_tosu(folder, s, "h", json); });
    ASSERT_TRUE(http.wait_for(2));  // the first is downloading
    // The second install starts only when the server has seen the feed and archive requests of the
    // first, so their order is certain.
    std::thread b([&] { second = tosu::install_tosu(folder, s, "h", json); });
    // The pause gives the second install time to send a request if it does not wait. A count still
    // at 2 shows that it has not even asked for the feed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(http.requests().size(), 2u) << "the second install did not wait for the first";
    a.join();
    b.join();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    // Two requests for each install, feed and archive: the second does its own full download after
    // its wait.
    EXPECT_EQ(http.requests().size(), 4u);
    EXPECT_FALSE(fs::exists(folder / "tosu.zip"));
}

TEST(TosuInstall, FolderRules) {
    TempFolder t;
    const auto base = t.path();
    // The default is passed in as a result, so the last check can hand over a failed one instead.
    const framework::Result<fs::path> def = base / "local" / "tosu";
    struct F {
        std::optional<std::string> dir;
        std::optional<fs::path> folder;
    };
    // No choice, blanks or empty quotes give the default. Otherwise outer blanks and quotes are
    // dropped and "tosu" is added, unless the last folder already has that name in any case: Games
    // becomes Games/tosu, but Games/TOSU stays. Relative paths are refused, "C:tosu" among them.
    const std::vector<F> cases = {
        {std::nullopt, base / "local/tosu"},
        {std::string("  "), base / "local/tosu"},
        {std::string("\"\""), base / "local/tosu"},
        {" \"" + (base / "Games").string() + "\" ", base / "Games/tosu"},
        {(base / "Games/TOSU").string(), base / "Games/TOSU"},
        {(base / "Player's Games").string(), base / "Player's Games/tosu"},
        {std::string("tosu"), std::nullopt},
        {std::string("C:tosu"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto r = tosu::install_folder(c.dir, def);
        if (c.folder) {
            ASSERT_TRUE(r) << c.dir.value_or("(none)");
            EXPECT_EQ(r.value(), *c.folder);
            // A successful call also creates the folder, parents included.
            EXPECT_TRUE(fs::is_directory(*c.folder));
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Pick a full folder path, e.g. C:\\tosu");
        }
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "tosu" / "tosu"));
    // With nothing picked, the default's own error comes back unchanged instead of the advice to
    // pick a full path.
    EXPECT_EQ(tosu::install_folder(std::nullopt, framework::fail("no local folder")).error(),
              "no local folder");
}

TEST(TosuInstall, WindowsFullPathRule) {
    // A full path needs a drive with a backslash after it, or a network share. "C:Games" depends
    // on the current folder of drive C, and "\Games" on the current drive.
    for (auto [text, full] :
         std::vector<std::pair<const char*, bool>>{{"C:\\Games", true},
                                                   {"\\\\server\\share\\x", true},
                                                   {"C:Games", false},
                                                   {"\\Games", false},
                                                   {"Games", false},
                                                   {"D:\\", true}})
        EXPECT_EQ(tosu::windows_absolute(text), full) << text;
}

}  // namespace
