#include <gtest/gtest.h>

#include <set>

#include "fakes.h"
#include "overlay/hotkeys.h"
#include "overlay/layout.h"
#include "overlay/loop.h"
#include "shell/shared_state.h"

namespace overlay {
namespace {

// The real parser; registrations kept in a set, with keys another program holds refused.
struct FakeShortcuts : Shortcuts {
    std::set<std::string> held_elsewhere;
    std::set<std::string> registered;
    std::vector<std::string> calls;
    framework::Result<framework::Shortcut> parse(std::string_view text) override { return framework::parse_shortcut(text); }
    framework::Status register_key(const framework::Shortcut& k) override {
        calls.push_back("+" + k.text());
        if (held_elsewhere.count(k.text())) return framework::fail("BadAccess");
        registered.insert(k.text());
        return {};
    }
    framework::Status unregister_key(const framework::Shortcut& k) override {
        calls.push_back("-" + k.text());
        registered.erase(k.text());
        return {};
    }
    bool is_registered(const framework::Shortcut& k) override { return registered.count(k.text()) != 0; }
};

class HotkeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::reset_process_flags();
        HOTKEYS_ACTIVE = false;
        std::lock_guard l(HUB_KEY_REFUSED.lock);
        HUB_KEY_REFUSED.text.clear();
    }
    void TearDown() override { SetUp(); }
    FakeShortcuts keys;
    std::vector<std::string> events;
    Emit emit = [this](std::string_view name, nlohmann::json p) { events.push_back(std::string(name) + " " + p.dump()); };
};

TEST_F(HotkeysTest, ChoosingAKeyAnswersTheTextOrWhyNot) {
    const std::string typed =
        "A key you type with can't open the hub (it would stop working in osu! chat). Use Ctrl, Alt or Shift together "
        "with a key, or a function key.";
    struct Case {
        std::string key;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Shift+KeyO", true, "Shift+KeyO"},
        {"  Ctrl+Shift+5\xE3\x80\x80", true, "Ctrl+Shift+5"},  // trimmed, Unicode space too
        {"Alt+1", true, "Alt+1"},
        {"Alt+N", true, "Alt+N"},
        {"Alt+F2", true, "Alt+F2"},
        {"F5", true, "F5"},
        {"", true, "Shift+KeyO"},
        {"Enter", false, typed},
        {"KeyO", false, typed},
        {"Digit3", false, typed},
        {"Space", false, typed},
        {"Ctrl+Shift+T", false, "Ctrl+Shift+T is the typing-mode key (it pauses every app key while you type in osu!)"},
        {"ctrl+shift+t", false, "Ctrl+Shift+T is the typing-mode key (it pauses every app key while you type in osu!)"},
        {"Alt+A", false, "Alt+A already adds the current map to your room"},
        {"Shift+Nonsense", false, "\"Shift+Nonsense\" can't be used as a key"},
    };
    for (const auto& c : cases) {
        const auto r = set_hub_key(keys, emit, c.key);
        EXPECT_EQ(r.ok, c.ok) << c.key;
        EXPECT_EQ(r.text, c.text) << c.key;
    }
    EXPECT_TRUE(keys.calls.empty());  // nothing registered while the in-game keys are off
}

TEST_F(HotkeysTest, NewKeyWhileActiveSwapsOrPutsTheOldOneBack) {
    HOTKEYS_ACTIVE = true;
    keys.registered = {"Shift+KeyO"};
    keys.held_elsewhere = {"Alt+KeyN"};
    const auto refused = set_hub_key(keys, emit, "Alt+N");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "Windows won't give the app that key (another program may use it): BadAccess");
    EXPECT_EQ(hub_key_text(), "Shift+KeyO");
    EXPECT_TRUE(keys.registered.count("Shift+KeyO"));
    const auto ok = set_hub_key(keys, emit, "Alt+F2");
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(hub_key_text(), "Alt+F2");
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Alt+F2"}));
}

TEST_F(HotkeysTest, RefusalReportedOnceAndClearedByAnotherKey) {
    keys.held_elsewhere = {"Shift+KeyO"};
    register_hub_key(keys, emit);
    register_hub_key(keys, emit);
    EXPECT_EQ(events, (std::vector<std::string>{R"(hub-key-busy {"error":"BadAccess","key":"Shift+KeyO"})"}));
    events.clear();
    EXPECT_TRUE(set_hub_key(keys, emit, "Alt+F2").ok);
    EXPECT_EQ(events, (std::vector<std::string>{"hub-key-busy null"}));
}

TEST_F(HotkeysTest, TypingModeEndsWhenTheKeysGoOff) {
    activate_in_game_keys(keys, emit);
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Ctrl+Shift+KeyT", "Shift+KeyO", "Alt+KeyA"}));
    shell::TYPING_MODE = true;
    deactivate_in_game_keys(keys, emit);
    EXPECT_TRUE(keys.registered.empty());
    EXPECT_FALSE(shell::TYPING_MODE.load());
    EXPECT_EQ(events, (std::vector<std::string>{"typing-mode false"}));
    keys.calls.clear();
    shell::TYPING_MODE = true;
    activate_in_game_keys(keys, emit);  // typing: only the typing-mode key
    EXPECT_EQ(keys.calls, (std::vector<std::string>{"+Ctrl+Shift+KeyT"}));
}

TEST_F(HotkeysTest, LoopRegistersTheKeysOnlyWhileTheGameHasTheFocus) {
    auto procs = std::make_shared<testing::Processes>();
    procs->list = {testing::process(42, "/games/osu!.exe")};
    testing::FakeWindows windows;
    windows.windows = {testing::top(1, 42, 0, 0, 1920, 1080)};
    windows.foreground = 42;
    testing::FakeDesk desk;
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    LoopInputs in;
    in.desk = &desk;
    in.watch = osu_watch_new(std::make_unique<testing::FakeProcessList>(procs), &windows, [&] { return now; });
    in.windows = &windows;
    in.layout = std::make_shared<shell::LockedWidgetMap>();
    in.layout->map = default_widget_cfgs();
    in.editing = std::make_shared<std::atomic<bool>>(false);
    in.popped = std::make_shared<shell::LockedLabels>();
    in.stream = std::make_shared<shell::StreamState>();
    in.clock = [&] { return now; };
    in.shortcuts = &keys;
    OverlayLoop loop(std::move(in));
    loop.pass();
    EXPECT_TRUE(HOTKEYS_ACTIVE.load());
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Ctrl+Shift+KeyT", "Shift+KeyO", "Alt+KeyA"}));
    // Another program took the hub key meanwhile: the fifth pass finds it gone and tries again.
    keys.registered.erase("Shift+KeyO");
    for (int i = 0; i < 5; ++i) loop.pass();
    EXPECT_TRUE(keys.registered.count("Shift+KeyO"));
    windows.foreground = 7;
    shell::TYPING_MODE = true;
    loop.pass();
    EXPECT_FALSE(HOTKEYS_ACTIVE.load());
    EXPECT_TRUE(keys.registered.empty());
    EXPECT_FALSE(shell::TYPING_MODE.load());
}

}  // namespace
}  // namespace overlay
