// Set downloads through the real curl child against scripted mirrors on 127.0.0.1: what each
// mirror's answer does to the order, the cache and what osu! is handed.
#include <gtest/gtest.h>

#include "fakes/native/fake_http.h"
#include "fakes/native/osu_folders.h"
#include "osu/maps/curl_child.h"
#include "osu/maps/download.h"

namespace {

using namespace osu;
using fakes::FakeHttp;
using fakes::FakeReply;
using fakes::read_all;
using fakes::TempFolder;

// The first test asserts that this path exists, so a machine without curl there stops with that
// message instead of a row of failed downloads.
const std::string CURL = "/usr/bin/curl";
// Serves both as the body the mirrors send and as the bytes expected in the cache, so the
// comparison covers the whole transfer.
const std::string OSZ = read_all(std::string(MIRELOQUIN_FIXTURES) + "/archives/241526-renatus.osz");
constexpr std::uint64_t SET = 241526;

// The markup around the filler is 27 + 14 = 41 bytes, which makes the body exactly 2048 bytes. The
// status is left at its default, so only the type and content tell this reply from an archive.
FakeReply html_page() {
    FakeReply r;
    r.headers = {{"Content-Type", "text/html"}};
    r.body = "<!doctype html><html><body>" + std::string(2048 - 41, 'x') + "</body></html>";
    return r;
}
FakeReply archive() {
    FakeReply r;
    r.headers = {{"Content-Type", "application/x-osu-beatmap-archive"}};
    r.body = OSZ;
    return r;
}
FakeReply status(int code) {
    FakeReply r;
    r.status = code;
    r.body = "nope";
    return r;
}
// The connection closes halfway through the announced archive.
FakeReply cut_short() {
    // The header names the full size while the body holds the first half, so curl can tell that
    // bytes are missing.
    FakeReply r;
    r.headers = {{"Content-Length", std::to_string(OSZ.size())}};
    r.no_content_length = true;
    r.body = OSZ.substr(0, OSZ.size() / 2);
    return r;
}
// The connection closes halfway, with no length announced: curl sees a whole, shorter body.
FakeReply cut_unannounced() {
    // Clearing the headers drops the hand-written length, and no_content_length stays set from
    // cut_short, so no length is announced at all.
    FakeReply r = cut_short();
    r.headers.clear();
    return r;
}
FakeReply redirect(const std::string& to) {
    FakeReply r;
    r.status = 302;
    r.headers = {{"Location", to}};
    return r;
}

// Each instance has its own server, temporary folder and cache, so nothing carries over between
// cases. The shell_open lambda captures this, so an instance must stay where it was built.
struct Mirrors {
    FakeHttp http;
    TempFolder t;
    std::vector<std::string> opened;
    SetDownload d;
    explicit Mirrors(const std::string& curl = CURL) {
        // All three mirrors are paths on one server, so a single request log shows the order in
        // which they were asked.
        d.mirrors = mirror_set_prefixes(http.base() + "/one", http.base() + "/two",
                                        http.base() + "/three");
        d.cache_dir = t / "cache" / "mireloquin-maps";
        d.curl = child_curl(curl);
        // Records the hand-over instead of opening anything. The empty optional is the answer
        // under which the success cases pass.
        d.shell_open = [this](const std::string& target) {
            opened.push_back(target);
            return std::optional<std::string>{};
        };
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : http.requests()) out.push_back(r.target);
        return out;
    }
    // With the error code overload a cache folder that does not exist gives an empty list instead
    // of an exception. The names are sorted because directory order is unspecified.
    std::vector<std::string> cache_names() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d.cache_dir, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The third mirror is asked under /api/d/ and the first two under /d/, so a test has to script the
// exact path of the mirror it means.
const std::string ONE = "/one/d/241526", TWO = "/two/d/241526", THREE = "/three/api/d/241526";
const std::string FAILED = "download failed (all mirrors down or map unavailable)";

TEST(MirrorsOverCurl, EachAnswerEitherGivesTheArchiveOrPassesToTheNextMirror) {
    ASSERT_TRUE(fs::exists(CURL));
    // Above 4096 bytes, the half sent by the cut replies is at least 2048 bytes, so it is no
    // shorter than the HTML page.
    ASSERT_GT(OSZ.size(), 4096u);
    struct Case {
        std::string what;
        std::vector<std::pair<std::string, FakeReply>> script;
        // Compared as a whole, so a mirror asked needlessly after a success fails the case too.
        // The target of a followed redirect counts as a request of its own.
        std::vector<std::string> asked;  // in order
        bool got;                        // the archive arrives, else every mirror failed
    };
    const Case cases[] = {
        {"the first mirror has it", {{ONE, archive()}}, {ONE}, true},
        {"404, then 2 KB of HTML, then the archive",
         {{ONE, status(404)}, {TWO, html_page()}, {THREE, archive()}},
         {ONE, TWO, THREE},
         true},
        {"an HTML page is never the set, even from every mirror",
         {{ONE, html_page()}, {TWO, html_page()}, {THREE, html_page()}},
         {ONE, TWO, THREE},
         false},
        {"a connection closed mid-archive", {{ONE, cut_short()}, {TWO, archive()}}, {ONE, TWO}, true},
        {"a body cut off without a length is no archive",
         {{ONE, cut_unannounced()}, {TWO, status(500)}, {THREE, archive()}},
         {ONE, TWO, THREE},
         true},
        {"a redirect is followed", {{ONE, redirect("/files/241526.osz")}, {"/files/241526.osz", archive()}},
         {ONE, "/files/241526.osz"},
         true},
        {"nothing anywhere", {}, {ONE, TWO, THREE}, false},
    };
    for (const auto& c : cases) {
        // A fresh instance per case matters: an archive cached by an earlier case would be handed
        // over without any request.
        Mirrors m;
        for (const auto& [path, reply] : c.script) m.http.script(path, reply);
        const auto got = download_map_set(m.d, SET);
        const fs::path osz = m.d.cache_dir / "241526.osz";
        EXPECT_EQ(m.targets(), c.asked) << c.what;
        if (c.got) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got)) << c.what;
            EXPECT_EQ(std::get<std::string>(got), osz.string()) << c.what;
            EXPECT_EQ(read_all(osz), OSZ) << c.what;
            EXPECT_EQ(m.opened, std::vector<std::string>{osz.string()}) << c.what;
            // After a cut transfer this also shows that the partial file is gone and only the
            // finished archive remains.
            EXPECT_EQ(m.cache_names(), std::vector<std::string>{"241526.osz"}) << c.what;
        } else {
            ASSERT_TRUE(std::holds_alternative<DownloadFailure>(got)) << c.what;
            EXPECT_EQ(std::get<DownloadFailure>(got).text, FAILED) << c.what;
            EXPECT_TRUE(m.opened.empty()) << c.what;
            EXPECT_TRUE(m.cache_names().empty()) << c.what;  // no page, no .part left behind
        }
    }
}

TEST(MirrorsOverCurl, TheCachedArchiveIsHandedOverWithoutAskingAgain) {
    Mirrors m;
    m.http.script(ONE, archive());
    ASSERT_TRUE(std::holds_alternative<std::string>(download_map_set(m.d, SET)));
    // The second call finds the file of the first in the cache: one request in total, but two
    // hand-overs, because each call still opens the set.
    ASSERT_TRUE(std::holds_alternative<std::string>(download_map_set(m.d, SET)));
    EXPECT_EQ(m.http.request_count(), 1u);
    EXPECT_EQ(m.opened.size(), 2u);
}

TEST(MirrorsOverCurl, AnUnreachableMirrorPassesToTheNext) {
    // A port that was free a moment ago: the connection is refused.
    int dead_port;
    {
        // The inner scope ends the fake server before the download starts, while the port number
        // outlives it.
        FakeHttp gone;
        dead_port = gone.port();
    }
    Mirrors m;
    m.d.mirrors = mirror_set_prefixes("http://127.0.0.1:" + std::to_string(dead_port),
                                      m.http.base() + "/two", m.http.base() + "/three");
    m.http.script(TWO, archive());
    const auto got = download_map_set(m.d, SET);
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    // A refused connection never reaches a server, so the dead mirror leaves no trace in the log.
    EXPECT_EQ(m.targets(), std::vector<std::string>{TWO});
}

// A player's own curl settings file does not steer the download: one that sends everything
// through a proxy that is not there would fail every mirror, and one with an output of its own
// would put the archive elsewhere.
TEST(MirrorsOverCurl, ThePlayersCurlSettingsFileIsNotRead) {
    TempFolder home;
    fakes::write_file(home / ".curlrc", "proxy = \"http://127.0.0.1:1\"\noutput = \"" +
                                            (home / "stolen.osz").string() + "\"\n");
    const char* was = std::getenv("CURL_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set at all.
    const std::string before = was ? was : "";
    ::setenv("CURL_HOME", home.path().c_str(), 1);
    Mirrors m;
    m.http.script(ONE, archive());
    const auto got = download_map_set(m.d, SET);
    // The environment is restored before the first ASSERT, which would return from the test and
    // leave the changed variable to later tests.
    if (was) ::setenv("CURL_HOME", before.c_str(), 1);
    else ::unsetenv("CURL_HOME");
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    EXPECT_EQ(m.targets(), std::vector<std::string>{ONE});
    EXPECT_EQ(read_all(std::get<std::string>(got)), OSZ);
    EXPECT_FALSE(fs::exists(home / "stolen.osz"));
}

TEST(MirrorsOverCurl, AMissingCurlFailsWithTheSystemsTextAndAsksNoMirror) {
    TempFolder t;
    Mirrors m((t / "no-curl-here").string());
    // The first mirror could deliver, so the failure can only come from the curl that does not
    // start.
    m.http.script(ONE, archive());
    const auto got = download_map_set(m.d, SET);
    ASSERT_TRUE(std::holds_alternative<DownloadFailure>(got));
    EXPECT_EQ(std::get<DownloadFailure>(got).text,
              "curl failed to start: No such file or directory (os error 2)");
    EXPECT_EQ(m.http.request_count(), 0u);
    EXPECT_TRUE(m.opened.empty());
    EXPECT_TRUE(m.cache_names().empty());
}

}  // namespace
