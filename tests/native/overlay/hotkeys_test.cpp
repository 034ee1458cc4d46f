/*
 * Checks which global keys the overlay holds at each moment: the hub key and its refusals, the
 * typing-mode key, and the deck keys. Most tests call the hotkey functions directly with a fake
 * shortcut registry and an event recorder; two drive OverlayLoop pass by pass over a fake game
 * window and change the focus between passes. The functions keep their state in process-wide
 * flags, so the fixture resets these around each test. Expected keys are written in the parser's
 * spelling, such as "Alt+KeyN" for a typed "Alt+N".
 */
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
    // Entries must use the text the parsed shortcut gives back, since that is what is compared:
    // "Alt+KeyN", not "Alt+N".
    std::set<std::string> held_elsewhere;
    std::set<std::string> registered;
    std::vector<std::string> calls;
    framework::Result<framework::Shortcut> parse(std::string_view text) override { return framework::parse_shortcut(text); }
    framework::Status register_key(const framework::Shortcut& k) override {
        // Recorded before the refusal check, so calls lists attempts as well as successes, while
        // registered holds only the keys really obtained.
        calls.push_back("+" + k.text());
        if (held_elsewhere.count(k.text())) return framework::fail("BadAccess");
        registered.insert(k.text());
        return {};
    }
    framework::Status unregister_key(const framework::Shortcut& k) override {
        calls.push_back("-" + k.text());
        // Releasing a key that was not held also succeeds, and still leaves its "-" line in calls.
        registered.erase(k.text());
        return {};
    }
    bool is_registered(const framework::Shortcut& k) override { return registered.count(k.text()) != 0; }
};

class HotkeysTest : public ::testing::Test {
protected:
    // The flags outlive a test object, so they are put back to a known start. The refusal text is
    // shared under a lock, which is therefore taken before clearing it.
    void SetUp() override {
        shell::reset_process_flags();
        HOTKEYS_ACTIVE = false;
        std::lock_guard l(HUB_KEY_REFUSED.lock);
        HUB_KEY_REFUSED.text.clear();
    }
    // Resets again afterwards, so tests outside this fixture in the same process do not inherit
    // active keys or typing mode.
    void TearDown() override { SetUp(); }
    FakeShortcuts keys;
    std::vector<std::string> events;
    // Stores each event as its name, a space and compact JSON. The JSON library sorts object keys,
    // so "error" comes before "key" in expected lines whatever order the code filled them in.
    Emit emit = [this](std::string_view name, nlohmann::json p) { events.push_back(std::string(name) + " " + p.dump()); };
};

// An accepted key is answered as the user wrote it, trimmed but not respelled, so "Alt+N" stays
// "Alt+N". Empty input selects the default. Keys without a modifier are refused unless they are
// function keys, and the app's own shortcuts are refused whatever their letter case.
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

// The user must never end up without a hub key: if the new one is refused, the old key has to be
// both registered and still the stored choice.
TEST_F(HotkeysTest, NewKeyWhileActiveSwapsOrPutsTheOldOneBack) {
    HOTKEYS_ACTIVE = true;
    // Filled directly instead of through an activation, so only the hub key is held and the final
    // comparison can demand exactly one key.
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
    // Comparing the whole set also proves that the old key was released, not merely that the new
    // one was added.
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Alt+F2"}));
}

// Registration is retried while the game runs, so the same refusal must not raise a new event each
// time. A null payload tells listeners that the problem is over.
TEST_F(HotkeysTest, RefusalReportedOnceAndClearedByAnotherKey) {
    keys.held_elsewhere = {"Shift+KeyO"};
    register_hub_key(keys, emit);
    register_hub_key(keys, emit);
    EXPECT_EQ(events, (std::vector<std::string>{R"(hub-key-busy {"error":"BadAccess","key":"Shift+KeyO"})"}));
    events.clear();
    // The in-game keys are off here, so this registers nothing; choosing another key is enough to
    // clear the remembered refusal.
    EXPECT_TRUE(set_hub_key(keys, emit, "Alt+F2").ok);
    EXPECT_EQ(events, (std::vector<std::string>{"hub-key-busy null"}));
}

TEST_F(HotkeysTest, TypingModeEndsWhenTheKeysGoOff) {
    activate_in_game_keys(keys, emit);
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Ctrl+Shift+KeyT", "Shift+KeyO", "Alt+KeyA"}));
    // Set directly, without the toggle, so the "typing-mode false" event below can only come from
    // the deactivation.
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

// Follows the focus through whole passes: the game in front brings the keys, a lost registration
// is repaired, and another program in front takes everything away, typing mode included.
TEST_F(HotkeysTest, LoopRegistersTheKeysOnlyWhileTheGameHasTheFocus) {
    auto procs = std::make_shared<testing::Processes>();
    procs->list = {testing::process(42, "/games/osu!.exe")};
    testing::FakeWindows windows;
    windows.windows = {testing::top(1, 42, 0, 0, 1920, 1080)};
    windows.foreground = 42;
    testing::FakeDesk desk;
    // One fixed instant that the watch and the loop both read by reference. It never advances, so
    // what changes between passes comes from the test's own edits, not from elapsed time.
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
    // Declared after the desk and the fake windows it points to, so it is destroyed before them.
    OverlayLoop loop(std::move(in));
    loop.pass();
    EXPECT_TRUE(HOTKEYS_ACTIVE.load());
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Ctrl+Shift+KeyT", "Shift+KeyO", "Alt+KeyA"}));
    // Another program took the hub key meanwhile: the fifth pass finds it gone and tries again.
    keys.registered.erase("Shift+KeyO");
    for (int i = 0; i < 5; ++i) loop.pass();
    EXPECT_TRUE(keys.registered.count("Shift+KeyO"));
    // Pid 7 belongs to no listed process, so the game still runs but no longer has the focus.
    windows.foreground = 7;
    shell::TYPING_MODE = true;
    loop.pass();
    EXPECT_FALSE(HOTKEYS_ACTIVE.load());
    EXPECT_TRUE(keys.registered.empty());
    EXPECT_FALSE(shell::TYPING_MODE.load());
}

TEST_F(HotkeysTest, TypingModeTwiceGivesTwoCardsAndTwoEventsAndHandsTheKeysBack) {
    HOTKEYS_ACTIVE = true;
    activate_in_game_keys(keys, emit);
    std::vector<bool> started;
    // Stands in for the way a toggle is launched and runs it at once, so the typing flag is
    // already set when the next request is checked. The started list shows which requests got
    // through.
    const auto start = [&](bool on) {
        started.push_back(on);
        toggle_typing_mode(&keys, emit, on);
    };
    start_typing_mode_toggle(true, start);
    start_typing_mode_toggle(true, start);  // already on: nothing starts
    EXPECT_TRUE(shell::TYPING_MODE.load());
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Ctrl+Shift+KeyT"}));
    start_typing_mode_toggle(false, start);
    EXPECT_EQ(started, (std::vector<bool>{true, false}));
    EXPECT_EQ(keys.registered, (std::set<std::string>{"Ctrl+Shift+KeyT", "Shift+KeyO", "Alt+KeyA"}));
    // The raw strings need the j delimiter because the first card's title ends in a bracket
    // followed by a quote, which would close a plain raw string early.
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "typing-mode true",
                  R"j(notice-push {"actions":[],"icon":"⌨","id":"toast","text":"","title":"Typing mode on: app hotkeys paused (Ctrl+Shift+T to resume)","ttl":3600})j",
                  "typing-mode false",
                  R"j(notice-push {"actions":[],"icon":"⌨","id":"toast","text":"","title":"Typing mode off: hotkeys are back","ttl":3600})j"}));
    // With the in-game keys off only the event and the card go out.
    HOTKEYS_ACTIVE = false;
    keys.calls.clear();
    toggle_typing_mode(&keys, emit, true);
    EXPECT_TRUE(keys.calls.empty());
}

// Mode 1 holds six keys, mode 2 only Enter and mode 0 none. The cases form a chain, each starting
// where the last ended. Going from 1 to 2 releases all six and takes Enter again, so the old set
// is gone before the new one is requested.
TEST_F(HotkeysTest, DeckKeysMoveFromOneModeToTheNext) {
    struct Case {
        std::uint8_t from, to;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {0, 1, {"+ArrowLeft", "+ArrowRight", "+Enter", "+KeyR", "+KeyK", "+Escape"}},
        {1, 2, {"-ArrowLeft", "-ArrowRight", "-Enter", "-KeyR", "-KeyK", "-Escape", "+Enter"}},
        {2, 0, {"-Enter"}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        keys.calls.clear();
        set_deck_keys(keys, c.from, c.to);
        // The modes are cast to int because a uint8_t would be printed as a character.
        EXPECT_EQ(keys.calls, c.calls) << int(c.from) << "->" << int(c.to);
        EXPECT_EQ(shell::DECK_KEY_MODE.load(), c.to);
    }
    EXPECT_TRUE(keys.registered.empty());
}

// DECK_KEYS is what the deck asks for and DECK_KEY_MODE is what it has. The loop grants the
// request only while the game has the focus, the hub window is hidden and typing mode is off.
TEST_F(HotkeysTest, LoopGivesTheDeckItsKeysOnlyOverTheGameWithoutPanelOrTyping) {
    auto procs = std::make_shared<testing::Processes>();
    procs->list = {testing::process(42, "/games/osu!.exe")};
    testing::FakeWindows windows;
    windows.windows = {testing::top(1, 42, 0, 0, 1920, 1080)};
    windows.foreground = 42;
    testing::FakeDesk desk;
    auto hub = desk.add("hub");
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    LoopInputs in;
    in.desk = &desk;
    in.watch = osu_watch_new(std::make_unique<testing::FakeProcessList>(procs), &windows, [&] { return now; });
    in.windows = &windows;
    in.own_pid = 999;
    in.layout = std::make_shared<shell::LockedWidgetMap>();
    in.editing = std::make_shared<std::atomic<bool>>(false);
    in.popped = std::make_shared<shell::LockedLabels>();
    in.stream = std::make_shared<shell::StreamState>();
    in.clock = [&] { return now; };
    in.shortcuts = &keys;
    OverlayLoop loop(std::move(in));
    const std::set<std::string> six = {"ArrowLeft", "ArrowRight", "Enter", "KeyR", "KeyK", "Escape"};
    // Leaves out the hub, typing-mode and add-map keys, which come and go by their own rules in
    // the same registry.
    const auto deck_keys = [&] {
        std::set<std::string> out;
        for (const auto& k : keys.registered)
            if (six.count(k)) out.insert(k);
        return out;
    };
    struct Step {
        const char* what;
        std::uint8_t asked;
        bool panel_up, typing;
        std::uint32_t foreground;
        std::set<std::string> keys;
    };
    // The steps share one loop, so each also tests the change from the step before. The request
    // stays at 2 while the panel is up, and Enter must return once it goes down without being
    // asked for again.
    const std::vector<Step> steps = {
        {"a hand to choose", 1, false, false, 42, six},
        {"the hand hidden to a note", 2, false, false, 42, {"Enter"}},
        {"the panel is up", 2, true, false, 42, {}},
        {"the panel went down", 2, false, false, 42, {"Enter"}},
        {"typing in osu!", 2, false, true, 42, {}},
        {"typing over", 1, false, false, 42, six},
        {"another program has the focus", 1, false, false, 7, {}},
        {"back in osu!, nothing asked", 0, false, false, 42, {}},
    };
    for (const auto& s : steps) {
        shell::DECK_KEYS = s.asked;
        hub->visible = s.panel_up;
        shell::TYPING_MODE = s.typing;
        windows.foreground = s.foreground;
        loop.pass();
        EXPECT_EQ(deck_keys(), s.keys) << s.what;
        // The expected mode follows from the number of keys: none is 0, all six is 1, and Enter
        // alone is 2.
        const int mode = s.keys.empty() ? 0 : s.keys.size() == 6 ? 1 : 2;
        EXPECT_EQ(shell::DECK_KEY_MODE.load(), mode) << s.what;
    }
}

}  // namespace
}  // namespace overlay
