#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/gtk/core.h"
#include "framework/gtk/instance.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DesktopExec, QuotesThePathByTheDesktopEntryRules) {
    EXPECT_EQ(framework::desktop_exec_line("/usr/bin/mireloquin"), "\"/usr/bin/mireloquin\" %u");
    EXPECT_EQ(framework::desktop_exec_line("/opt/My Apps/mireloquin"), "\"/opt/My Apps/mireloquin\" %u");
    // $ and " are escaped inside the quotes; the backslash that escapes them is escaped again
    // by the file's own string rules; a % is doubled so it is not a field code.
    EXPECT_EQ(framework::desktop_exec_line("/a$b\"c/100%"), "\"/a\\\\$b\\\\\"c/100%%\" %u");
}

TEST(DeepLinks, RegisteringWritesTheEntryAndTheDefaultHandler) {
    fs::path home = fs::temp_directory_path() / ("deep-link-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // Another program's defaults stay; an old line for our scheme is replaced.
    std::ofstream(home / "config" / "mimeapps.list")
        << "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
           "x-scheme-handler/mireloquin=old.desktop\nx-scheme-handler/https=browser.desktop\n";
    auto s = framework::register_desktop_schemes("com.example.app", "Example", "/opt/ex/app", {"mireloquin"});
    ASSERT_TRUE(s) << s.error();
    std::string entry = slurp(home / "data" / "applications" / "com.example.app.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/ex/app\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/mireloquin;\n"), std::string::npos) << entry;
    std::string mime = slurp(home / "config" / "mimeapps.list");
    EXPECT_EQ(mime,
              "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
              "x-scheme-handler/mireloquin=com.example.app.desktop\nx-scheme-handler/https=browser.desktop\n");
    // Twice gives the same files.
    ASSERT_TRUE(framework::register_desktop_schemes("com.example.app", "Example", "/opt/ex/app", {"mireloquin"}));
    EXPECT_EQ(slurp(home / "config" / "mimeapps.list"), mime);
    fs::remove_all(home);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(DeepLinks, LinksAmongArgumentsAreThoseOfTheConfiguredScheme) {
    framework::AppConfig config;
    config.plugins = {{"deep-link", {{"desktop", {{"schemes", {"mireloquin"}}}}}}};
    std::vector<std::string> args = {"/usr/bin/mireloquin", "--flag", "mireloquin://watch/x", "MIRELOQUIN://rec/1",
                                     "https://example.com", "mireloquinx://no", "mireloquin:"};
    EXPECT_EQ(framework::deep_link_arguments(config, args, true),
              (std::vector<std::string>{"mireloquin://watch/x", "MIRELOQUIN://rec/1", "mireloquin:"}));
    EXPECT_EQ(framework::deep_link_arguments(config, {"mireloquin://a"}, true), std::vector<std::string>{});
    EXPECT_EQ(framework::deep_link_arguments(config, {"mireloquin://a"}, false), std::vector<std::string>{"mireloquin://a"});
}

TEST(SingleInstance, NoRunningInstanceMeansNoHandOver) {
    fs::path dir = fs::temp_directory_path() / ("instance-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    EXPECT_FALSE(framework::hand_to_running_instance(dir, {"x"}, "/"));
    fs::remove_all(dir);
}

}  // namespace
