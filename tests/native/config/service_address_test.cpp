/*
 * Tests how the service address is chosen and how it reaches the pages. A pure function picks
 * between the built-in address and one given for tests; the chosen address is then written into
 * the config script, and the table is served with that script in place of the packed one.
 */
#include "config/service_address.h"

#include <gtest/gtest.h>

#include <string>

#include "config/app_config.h"

namespace {

// Turns a missing file into visible text, so a failed lookup shows up in the comparison instead of
// dereferencing an empty optional.
std::string text_of(const std::optional<std::vector<std::uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

TEST(ServiceAddress, TheTestAddressCountsOnlyUnderTheTestControlSocket) {
    // A null control or address stands for a value that is not set. An override needs both, and
    // must be http or https with a host and optional port; a trailing slash, a path or a quote
    // brings back the built address.
    struct Case {
        const char* control;
        const char* address;
        std::string want;
    };
    const std::string built = "https://mireloquin.quorvel.net";
    const std::vector<Case> cases = {
        {nullptr, nullptr, built},
        {nullptr, "http://127.0.0.1:4100", built},  // a player's environment cannot move it
        {"/run/ctl.sock", nullptr, built},
        {"/run/ctl.sock", "http://127.0.0.1:4100", "http://127.0.0.1:4100"},
        {"/run/ctl.sock", "https://svc.test", "https://svc.test"},
        {"/run/ctl.sock", "http://127.0.0.1:4100/", built},  // not an origin
        {"/run/ctl.sock", "http://127.0.0.1:4100/api", built},
        {"/run/ctl.sock", "ftp://127.0.0.1", built},
        {"/run/ctl.sock", "http://a'b", built},
        {"/run/ctl.sock", "", built},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config::service_address_from(c.control, c.address, built), c.want)
            << (c.control ? "control " : "") << (c.address ? c.address : "(none)");
}

TEST(ServiceAddress, ThePagesGetTheAddressInTheConfigScriptTheProgramServes) {
    const auto table =
        config::table_with_service_address(config::asset_table(), "http://127.0.0.1:4100");
    const std::string script = text_of(table.get("/config.js"));
    EXPECT_NE(script.find("BACKEND_URL: \"http://127.0.0.1:4100\","), std::string::npos) << script;
    EXPECT_NE(script.find("TOSU_WS: 'ws://127.0.0.1:24050/ws'"), std::string::npos) << script;
    // Every other file is served as it was packed.
    const auto packed = config::asset_table();
    // Equal sizes, together with the lookup of each packed key below, show that no file was added
    // or lost.
    ASSERT_EQ(table.size(), packed.size());
    for (const auto& entry : packed.entries()) {
        if (entry.key == "/config.js") continue;
        EXPECT_EQ(text_of(table.get(entry.key)), text_of(packed.get(entry.key))) << entry.key;
    }
    // The program's own configuration carries it.
    EXPECT_NE(text_of(config::build_app_config().assets.get("/config.js"))
                  .find(std::string(config::service_address())),
              std::string::npos);
}

// The old value goes together with its quotes, and the new one is written in double quotes with
// any inner quote escaped: a"b becomes "a\"b". The text around the member, such as a following
// comma, stays as it was.
TEST(ServiceAddress, TheMemberIsReplacedWholeOrNotAtAll) {
    EXPECT_EQ(
        config::config_script_with("const CONFIG = {\n  BACKEND_URL: '',\n};", "https://a.test"),
        "const CONFIG = {\n  BACKEND_URL: \"https://a.test\",\n};");
    EXPECT_EQ(config::config_script_with("x = { BACKEND_URL:'https://old' }", "https://a\"b"),
              "x = { BACKEND_URL: \"https://a\\\"b\" }");
    // Without a BACKEND_URL member there is nothing to replace, and the result is empty rather
    // than an unchanged script.
    EXPECT_FALSE(
        config::config_script_with("const CONFIG = { TOSU_WS: 'ws://x' };", "https://a.test"));
}

}  // namespace
