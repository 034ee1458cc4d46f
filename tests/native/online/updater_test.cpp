// The updater end to end: a feed and package served locally, signatures made with minisign.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fakes/native/fake_http.h"
#include "framework/updater/updater.h"
#include "online/update_commands.h"

namespace fs = std::filesystem;
using framework::updater::Updater;
using framework::updater::UpdaterSettings;

namespace {

// These tests run the updater against a local HTTP server, with keys and signatures made by the
// minisign program. A test signs a package, serves a feed that carries the signature and the
// package address, then calls update_check or update_install with hooks that build the Updater and
// record progress and restarts. A good update must replace the program file and restart once; a
// failed one must leave the folder as it was. The last tests call the parsers for lengths,
// versions and public keys directly.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so a program started next reads the
// complete file.
void spit(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// Waits until the command has ended, so files it writes can be read right after. The command
// passes through the shell, which handles the quotes and redirections.
int sh(const std::string& command) { return std::system(command.c_str()); }

// Key pairs and signatures made once by Debian's minisign.
class Keys {
public:
    // -W makes keys without a password, so neither this nor a later signing stops to ask for one.
    // The second pair serves the cases where signature and public key do not belong together.
    Keys() {
        dir_ = fs::temp_directory_path() / ("mireloquin-keys-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        for (const char* name : {"good", "other"}) {
            sh("minisign -G -f -W -p " + (dir_ / (std::string(name) + ".pub")).string() + " -s " +
               (dir_ / (std::string(name) + ".key")).string() + " >/dev/null 2>&1");
        }
    }
    ~Keys() { fs::remove_all(dir_); }
    std::string pub(const char* name) const { return slurp(dir_ / (std::string(name) + ".pub")); }
    // Returns the full text of the .minisig file, which is what the feed carries. The comment
    // becomes the trusted comment, which the signature also covers; it stands in single quotes for
    // the shell, so it must not contain one itself.
    std::string sign(const std::string& data, const std::string& comment, bool legacy = false,
                     const char* key = "good") const {
        fs::path file = dir_ / "package";
        spit(file, data);
        // Without this, a signing that fails would hand back the signature of the previous call.
        fs::remove(dir_ / "package.minisig");
        sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
           (dir_ / (std::string(key) + ".key")).string() + " -m " + file.string() + " -t '" +
           comment + "' >/dev/null 2>&1");
        return slurp(dir_ / "package.minisig");
    }

private:
    fs::path dir_;
};

// The pairs are made on first use and shared by the tests of this process; the folder goes when
// the static object is destroyed at exit.
const Keys& keys() {
    static Keys k;
    return k;
}

// 7919 is odd, so the pattern runs through all 256 byte values before repeating: byte 0 is 0, byte
// 1 is 239. Zero bytes are therefore included, and code that treated the package as a C string
// would cut it short.
std::string package_bytes() {
    std::string data(300'000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) % 256);
    return data;
}

class UpdaterTest : public ::testing::Test {
protected:
    // The program is the one entry in the folder, and expect_untouched and the good update count
    // on that. Mode 0755 is set so that a test can see it on the replaced file.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mireloquin-update-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        exe = dir / "mireloquin";
        spit(exe, "the old program");
        fs::permissions(exe, fs::perms(0755));
    }
    void TearDown() override { fs::remove_all(dir); }

    // The feed names one platform, the same string hooks() passes to the Updater, and the package
    // address points at the same server. Without with_notes the member is left out altogether.
    void serve_feed(const std::string& version, const std::string& signature,
                    bool with_notes = true) {
        nlohmann::json feed = {{"version", version},
                               {"platforms",
                                {{"linux-x86_64",
                                  {{"url", server->base() + "/pkg"}, {"signature", signature}}}}}};
        if (with_notes) feed["notes"] = "Faster replays";
        server->script("/feed.json", {200, feed.dump()});
    }

    // Sets 3.6.31 as the running version. The key is copied into the lambda because callers pass
    // temporaries, while this is captured by pointer, so the hooks must not outlive the test. Each
    // call of obtain builds a new Updater from the server in place at that moment.
    online::UpdateHooks hooks(const std::string& pub) {
        online::UpdateHooks h;
        h.obtain = [this, pub] {
            return Updater::create(UpdaterSettings{server->base() + "/feed.json", pub, "3.6.31",
                                                   "linux-x86_64", exe.string()});
        };
        h.emit_progress = [this](const nlohmann::json& p) { events.push_back(p); };
        h.restart = [this] { ++restarts; };
        return h;
    }

    // The entry count also catches a partly written file left beside the program, which comparing
    // the program alone would miss.
    void expect_untouched() {
        EXPECT_EQ(slurp(exe), "the old program");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
        EXPECT_EQ(restarts, 0);
    }

    // Each case gets a server of its own: scripted replies are used in order.
    void fresh_server() { server = std::make_unique<fakes::FakeHttp>(); }

    std::unique_ptr<fakes::FakeHttp> server = std::make_unique<fakes::FakeHttp>();
    fs::path dir, exe;
    std::vector<nlohmann::json> events;
    int restarts = 0;
};

}  // namespace

// Follows a good update through both commands: the check reports it, the install downloads,
// verifies, replaces and restarts.
TEST_F(UpdaterTest, GoodUpdateReplacesTheProgramAndRestarts) {
    std::string pkg = package_bytes();
    serve_feed("3.7.0", keys().sign(pkg, "mireloquin 3.7.0 linux-x86_64"));
    server->script("/pkg", {200, pkg});
    auto check = online::update_check(hooks(keys().pub("good")));
    ASSERT_TRUE(check) << check.error();
    EXPECT_EQ(check.value(), (nlohmann::json{{"version", "3.7.0"}, {"current", "3.6.31"},
                                             {"notes", "Faster replays"}}));
    // The install gets hooks of its own and nothing from the check, so it has to find the update
    // by itself.
    auto result = online::update_install(hooks(keys().pub("good")));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(restarts, 1);
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing 300,000 bytes.
    EXPECT_TRUE(slurp(exe) == pkg);
    struct stat st {};
    ::stat(exe.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // One entry means that neither a temporary file nor a copy of the old program stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
    ASSERT_FALSE(events.empty());
    std::uint64_t previous = 0;
    for (const auto& e : events) {
        // Starting from 0, the byte count must grow with each event, so an event without progress
        // fails. The last one must reach the full size.
        EXPECT_GT(e["got"].get<std::uint64_t>(), previous);
        previous = e["got"].get<std::uint64_t>();
        EXPECT_EQ(e["total"], pkg.size());
    }
    EXPECT_EQ(previous, pkg.size());
    auto requests = server->requests();
    // The package download is the last request made, so back() is that one.
    EXPECT_EQ(requests.back().header("accept"), "application/octet-stream");
    EXPECT_EQ(requests.back().header("user-agent"), "mireloquin-updater/3.6.31");
}

// Covers the -l signature form, which must verify like the default one, and a feed without notes,
// which reads as null in the check's answer.
TEST_F(UpdaterTest, LegacySignatureAndNoNotes) {
    std::string pkg = package_bytes();
    serve_feed("4.0.0", keys().sign(pkg, "mireloquin 4.0.0 linux-x86_64", true), false);
    server->script("/pkg", {200, pkg});
    auto check = online::update_check(hooks(keys().pub("good")));
    ASSERT_TRUE(check);
    EXPECT_TRUE(check.value()["notes"].is_null());
    ASSERT_TRUE(online::update_install(hooks(keys().pub("good"))));
    EXPECT_TRUE(slurp(exe) == pkg);
}

// Each row spoils one thing in an otherwise good update, and the error text shows which check
// stopped it.
TEST_F(UpdaterTest, BadUpdatesChangeNothing) {
    std::string pkg = package_bytes();
    std::string tampered = pkg;
    // Flips the lowest bit of one byte, 152 to 153. The size stays the same, so a length check
    // cannot notice it.
    tampered[1000] ^= 1;
    struct Case {
        const char* name;
        std::string feed_version;
        std::string signature;
        fakes::FakeReply package;
        const char* pub;
        std::string failure;
    };
    // The header announces 300,000 bytes but the body has 1,000, so the download ends 299,000
    // bytes early.
    fakes::FakeReply truncated{200, pkg.substr(0, 1000), {{"Content-Length", std::to_string(pkg.size())}}};
    truncated.no_content_length = true;
    // In the row with the old package, key and signature are both right; what differs is the
    // release in the trusted comment, 3.7.0 against the feed's 3.9.0. Without that comparison an
    // older signed package could be passed off as a new one.
    const Case cases[] = {
        {"tampered", "3.7.0", keys().sign(pkg, "mireloquin 3.7.0 linux-x86_64"), {200, tampered},
         "good", "the update's signature does not match"},
        {"truncated", "3.7.0", keys().sign(pkg, "mireloquin 3.7.0 linux-x86_64"), truncated, "good",
         ""},
        {"wrong key", "3.7.0", keys().sign(pkg, "mireloquin 3.7.0 linux-x86_64"), {200, pkg}, "other",
         "the update was signed with another key"},
        {"signed by another key", "3.7.0",
         keys().sign(pkg, "mireloquin 3.7.0 linux-x86_64", false, "other"), {200, pkg}, "good",
         "the update was signed with another key"},
        {"old package offered as newer", "3.9.0", keys().sign(pkg, "mireloquin 3.7.0 linux-x86_64"),
         {200, pkg}, "good", "the update's signature is for another release"},
        {"damaged signature", "3.7.0", "untrusted comment: x\nAAAA\ntrusted comment: y\nBBBB\n",
         {200, pkg}, "good", "the update's signature is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve_feed(c.feed_version, c.signature);
        server->script("/pkg", c.package);
        auto result = online::update_install(hooks(keys().pub(c.pub)));
        ASSERT_FALSE(result);
        // An empty failure means the exact text is not compared; the truncated row looks for a
        // part of it below.
        if (!c.failure.empty()) {
            EXPECT_EQ(result.error(), c.failure);
        }
        if (std::string(c.name) == "truncated") {
            EXPECT_NE(result.error().find("broke off"), std::string::npos) << result.error();
        }
        expect_untouched();
        fresh_server();
    }
}

TEST_F(UpdaterTest, NotNewerAndMissingPackage) {
    std::string pkg = package_bytes();
    // The running version is 3.6.31, so these are the same, an older and a much older one. 3.6.9
    // would win if compared as text.
    for (const char* version : {"3.6.31", "3.6.9", "2.99.99"}) {
        serve_feed(version, keys().sign(pkg, std::string("mireloquin ") + version + " linux-x86_64"));
        auto check = online::update_check(hooks(keys().pub("good")));
        ASSERT_TRUE(check) << version;
        // Nothing newer is a successful check with a null value, while the install treats the same
        // situation as an error.
        EXPECT_TRUE(check.value().is_null()) << version;
        auto install = online::update_install(hooks(keys().pub("good")));
        ASSERT_FALSE(install);
        EXPECT_EQ(install.error(), "there is no newer version");
        fresh_server();
    }
    serve_feed("3.7.0", keys().sign(pkg, "mireloquin 3.7.0 linux-x86_64"));
    auto install = online::update_install(hooks(keys().pub("good")));  // /pkg answers 404
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), "`Download request failed with status: 404 Not Found`");
    // The events are not cleared in this test, so this covers the installs in the loop as well.
    EXPECT_TRUE(events.empty());
    expect_untouched();
}

TEST_F(UpdaterTest, UpdaterThatCannotBeObtained) {
    online::UpdateHooks h = hooks("not a key");
    EXPECT_EQ(online::update_check(h).error(), "updater: the update public key is not a minisign key");
    // The key is empty here too, yet the error names the address, so the address is checked before
    // the key.
    h.obtain = [] {
        return Updater::create(UpdaterSettings{"http://example.com/feed", "", "1.0.0", "linux-x86_64", "/x"});
    };
    EXPECT_EQ(online::update_install(h).error(), "updater: the update feed address is not usable");
}

TEST_F(UpdaterTest, UnwritableFolderChangesNothing) {
    // The parent folder does not exist, so the write fails before there is anything to put in
    // place.
    auto result = framework::updater::replace_executable((dir / "missing" / "mireloquin").string(), "new");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("could not be written"), std::string::npos);
    expect_untouched();
}

TEST(UpdaterParts, ContentLengthVersionsAndReasons) {
    using framework::updater::parse_content_length;
    EXPECT_EQ(parse_content_length("123"), 123u);
    EXPECT_EQ(parse_content_length("+45"), 45u);
    // This is the largest 64-bit value. One more, in the list below, must be refused and not wrap
    // round to 0.
    EXPECT_EQ(parse_content_length("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"", "+", "-5", "12kb", "18446744073709551616", "1 2"}) {
        EXPECT_FALSE(parse_content_length(bad)) << bad;
    }
    using framework::updater::parse_version;
    // Parts compare as numbers, 31 above 9; as text the order would be reversed.
    EXPECT_TRUE(parse_version("3.6.31") > parse_version("3.6.9"));
    // A version is exactly three numbers: a missing or empty part, a leading v and a suffix are
    // all refused.
    for (const char* bad : {"3.6", "3.6.x", "v3.6.1", "3..1", "3.6.1-beta", ""}) {
        EXPECT_FALSE(parse_version(bad)) << bad;
    }
    EXPECT_EQ(framework::updater::reason_phrase(404), "Not Found");
    EXPECT_EQ(framework::updater::reason_phrase(599), "<unknown status code>");
}

TEST(UpdaterParts, PublicKeyForms) {
    using framework::updater::parse_public_key;
    const std::string file = keys().pub("good");
    auto from_file = parse_public_key(file);
    ASSERT_TRUE(from_file);
    // Skips the comment line. The rest still ends with the file's newline, which the parser has to
    // accept.
    const std::string line = file.substr(file.find('\n') + 1);
    auto from_line = parse_public_key(line);
    ASSERT_TRUE(from_line);
    EXPECT_EQ(from_line->key, from_file->key);
    // The whole file in base64, as the build's configuration holds it.
    std::string b64(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(file.data()),
                      file.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes the closing zero byte; it is cut off here so that the parser
    // sees base64 characters only.
    b64.resize(std::strlen(b64.c_str()));
    auto from_b64 = parse_public_key(b64);
    ASSERT_TRUE(from_b64);
    EXPECT_EQ(from_b64->key_id, from_file->key_id);
    EXPECT_FALSE(parse_public_key("not a key"));
    EXPECT_FALSE(parse_public_key(""));
}
