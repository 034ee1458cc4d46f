// The event handlers with injected events and a clock.
#include "shell/handlers.h"

#include <gtest/gtest.h>

#include <set>

#include "fake_host.h"
#include "shell/hub_window.h"

using namespace shell;
using shell::testing::FakeHost;
using shell::testing::FakeWindow;

namespace {

// Drives the shell's event handlers against a fake host and a fake hub window, then compares the
// calls, events and saved maps they leave behind. The neighbour slots filled before each test only
// append to vectors, so a test reads the order of effects from them. Window effects land in the
// fake window's own call list, and emitted events in the host's. HUB_STATE, DECK_KEY_MODE and the
// other flags belong to the process, so a test sets them directly before calling a handler and
// clears the lists between its steps.
class Handlers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The flags outlive a single test; without the reset, a hub state or key stamp left by one
        // test would decide the outcome of the next.
        reset_process_flags();
        neighbours() = Neighbours{};
        neighbours().toggle_hub = [this](Host&) { calls.push_back("toggle_hub"); };
        neighbours().start_typing_mode_toggle = [this](Host&, bool on) {
            calls.push_back(on ? "typing on" : "typing off");
        };
        neighbours().show_hub_window_mode = [this](Host&, bool keep) {
            calls.push_back(keep ? "window mode, keep" : "window mode");
        };
        neighbours().save_overlay_cfg = [this](Host&, const WidgetMap& m) { saved.push_back(m); };
        hub = host.add_window("hub");
    }
    // The slots hold lambdas that captured this fixture or a test's locals, so they are emptied
    // before a later call could reach objects that are gone.
    void TearDown() override { neighbours() = Neighbours{}; }
    // The clock handed to the handler returns the given time, so gaps between presses are exact
    // and no test has to sleep.
    void press(std::uint8_t mods, std::string code, std::uint64_t at,
               framework::ShortcutState state = framework::ShortcutState::pressed) {
        on_global_shortcut(host, framework::Shortcut{mods, std::move(code)}, state,
                           [at] { return at; });
    }
    FakeHost host;
    std::shared_ptr<FakeWindow> hub;
    std::vector<std::string> calls;
    std::vector<WidgetMap> saved;
};

TEST_F(Handlers, HubKeyTogglesOnlyAfterMoreThan300msAndEveryPressMovesTheStamp) {
    struct Case {
        std::vector<std::uint64_t> presses;
        int toggles;
    };
    // The gap runs from the previous press, not from the last toggle. With 10000, 10200 and 10501
    // the first press toggles, the second comes 200 ms later and does not, and the third comes 301
    // ms after the second and does, which makes 2. A gap of exactly 300 ms is still too short.
    const std::vector<Case> cases = {
        {{10'000, 10'200}, 1},
        {{10'000, 10'301}, 2},
        {{10'000, 10'300}, 1},
        {{10'000, 10'200, 10'400, 10'600}, 1},  // auto-repeat: never rests for more than 300 ms
        {{10'000, 10'200, 10'501}, 2},
        {{10'000, 9'000}, 1},  // the clock went back: the gap counts as 0
    };
    for (const auto& c : cases) {
        calls.clear();
        // With the stamp at 0, the first press at 10000 has a gap of 10000 ms and toggles in every
        // case.
        LAST_HUB_KEY_MS = 0;
        for (const auto at : c.presses) press(framework::mod_shift, "KeyO", at);
        EXPECT_EQ(static_cast<int>(calls.size()), c.toggles);
        // The stamp follows the last press even when that press did not toggle or carried an
        // earlier time, as 9000 after 10000 does.
        EXPECT_EQ(LAST_HUB_KEY_MS.load(), c.presses.back());
    }
}

TEST_F(Handlers, ShortcutChecksInOrder) {
    // A release is dropped before any shortcut is looked at, although the same key would toggle
    // the hub when pressed.
    press(framework::mod_shift, "KeyO", 1000, framework::ShortcutState::released);
    EXPECT_TRUE(calls.empty());

    // Mode 1 passes on both the arrow and Escape, while mode 2 lets the arrow go and passes on
    // Enter. Together with the ignored Shift+R, the five presses give three events: left, esc,
    // enter.
    DECK_KEY_MODE = 1;
    press(framework::mod_none, "ArrowLeft", 1000);
    press(framework::mod_none, "Escape", 1000);
    press(framework::mod_shift, "KeyR", 1000);  // a modifier: not a deck key
    DECK_KEY_MODE = 2;
    press(framework::mod_none, "ArrowLeft", 1000);
    press(framework::mod_none, "Enter", 1000);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[0].target, "hub");
    EXPECT_EQ(host.events[0].name, "deck-key");
    EXPECT_EQ(host.events[0].payload, "left");
    EXPECT_EQ(host.events[1].payload, "esc");
    EXPECT_EQ(host.events[2].payload, "enter");
    // Deck keys are switched off again so that the presses below meet only the other shortcuts.
    DECK_KEY_MODE = 0;

    press(framework::mod_control | framework::mod_shift, "KeyT", 1000);
    // The handler asks for the opposite of the current flag. The recording slot does not change
    // the flag, so the test turns it on by hand to get "typing off" from the second press.
    TYPING_MODE = true;
    press(framework::mod_control | framework::mod_shift, "KeyT", 1000);
    // Modifiers must match exactly: one more key held down makes it a different shortcut, and no
    // third call is recorded.
    press(framework::mod_control | framework::mod_shift | framework::mod_alt, "KeyT", 1000);
    EXPECT_EQ(calls, (std::vector<std::string>{"typing on", "typing off"}));

    host.events.clear();
    press(framework::mod_alt, "KeyA", 1000);
    // Shift on top of Alt+A is again another shortcut, so a single event is left to check.
    press(framework::mod_alt | framework::mod_shift, "KeyA", 1000);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].target, "");
    EXPECT_EQ(host.events[0].name, "add-map-hotkey");
    EXPECT_TRUE(host.events[0].payload.is_null());

    // The player's own hub key.
    calls.clear();
    {
        // The braces end the lock before the presses, so the handler is free to take it on this
        // same thread.
        std::lock_guard l(APP_HOTKEYS.lock);
        APP_HOTKEYS.hub_key = "Ctrl+F2";
    }
    // A custom key replaces Shift+O and does not add to it. The two presses are 1000 ms apart, so
    // the single toggle comes from the key check and not from the 300 ms rule.
    press(framework::mod_shift, "KeyO", 5000);
    press(framework::mod_control, "F2", 6000);
    EXPECT_EQ(calls, std::vector<std::string>{"toggle_hub"});
}

TEST_F(Handlers, HubCloseRequestKeepsTheWindow) {
    bool prevent = false;
    // For a window other than the hub the flag stays as the caller set it, and the close goes
    // ahead.
    on_close_requested(host, "live", prevent);
    EXPECT_FALSE(prevent);

    // Window mode: geometry saved, then minimised into the taskbar (TASKBAR_KEEP) or hidden.
    HUB_STATE = 1;
    hub->visible = true;
    // A slightly negative x is a usable place; the reopening below has to bring back -20 and not
    // clamp it to 0.
    hub->position = {-20, 40};
    hub->size = {1400, 900};
    on_close_requested(host, "hub", prevent);
    EXPECT_TRUE(prevent);
    EXPECT_EQ(hub->calls, (std::vector<std::string>{"skip_taskbar 0", "minimize_inactive"}));
    // With the taskbar entry not kept, the same request hides the window instead of minimising it.
    taskbar_keep() = false;
    on_close_requested(host, "hub", prevent);
    EXPECT_EQ(hub->calls.back(), "hide");
    // A later open_app_window puts it back where it was.
    hub->calls.clear();
    // In state 1 open_app_window would only bring the window forward. State 0 makes it go through
    // the whole switch to window mode, which is where the saved place is read.
    HUB_STATE = 0;
    open_app_window(host);
    // The minimum size is in logical units, but place and size go back in physical pixels, as they
    // were saved. Both are set before "show", so the window does not appear at its old place first
    // and then jump.
    EXPECT_EQ(hub->calls, (std::vector<std::string>{
                              "always_on_top 0", "skip_taskbar 0", "resizable 1",
                              "min_size logical 900x600", "position physical -20,40",
                              "size physical 1400x900", "unminimize", "show", "set_focus"}));
    EXPECT_EQ(HUB_STATE.load(), 1);

    // Overlay mode: hidden, back to window mode, shown only when osu! is not found.
    HUB_STATE = 0;
    hub->calls.clear();
    on_close_requested(host, "hub", prevent);
    EXPECT_EQ(hub->calls, std::vector<std::string>{"hide"});
    // The slot is called with keep set to true. It only records the call here, which is why "hide"
    // is the window's only entry.
    EXPECT_EQ(calls, std::vector<std::string>{"window mode, keep"});
}

// Closing the window-mode hub keeps its place only when that place is one it shows at.
TEST_F(Handlers, HubCloseSavesThePlaceOnlyOfAShownNormalWindow) {
    struct Case {
        const char* name;
        bool visible, minimized, maximized;
        // Names of window queries that the fake window makes fail in this case.
        std::set<std::string> failing;
        bool saved;
    };
    // A failed query is not treated alike everywhere: unknown visibility counts as not shown and
    // saves nothing, while an unknown minimised or maximised state counts as no and the place is
    // saved.
    const std::vector<Case> cases = {
        {"shown", true, false, false, {}, true},
        {"hidden", false, false, false, {}, false},
        {"minimised", true, true, false, {}, false},
        {"maximised", true, false, true, {}, false},
        {"visibility unknown", true, false, false, {"is_visible"}, false},
        {"minimised unknown", true, false, false, {"is_minimized"}, true},
        {"maximised unknown", true, false, false, {"is_maximized"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty geometry to begin with; otherwise the place saved by the
        // "shown" case would still be there when "hidden" expects none.
        reset_process_flags();
        HUB_STATE = 1;
        hub->visible = c.visible;
        hub->minimized = c.minimized;
        hub->maximized = c.maximized;
        hub->failing = c.failing;
        hub->position = {-20, 40};
        hub->size = {1400, 900};
        bool prevent = false;
        on_close_requested(host, "hub", prevent);
        // Closing is prevented in every case; only the saving of the place depends on the window's
        // state.
        EXPECT_TRUE(prevent);
        std::lock_guard l(HUB_MODE.lock);
        ASSERT_EQ(HUB_MODE.geometry.has_value(), c.saved);
        if (c.saved) {
            EXPECT_EQ(HUB_MODE.geometry->position.x, -20);
            EXPECT_EQ(HUB_MODE.geometry->position.y, 40);
            EXPECT_EQ(HUB_MODE.geometry->size.width, 1400u);
            EXPECT_EQ(HUB_MODE.geometry->size.height, 900u);
        }
    }
    // Closed again while it sits minimised in the taskbar: the place kept before stays.
    reset_process_flags();
    HUB_STATE = 1;
    hub->failing.clear();
    hub->minimized = hub->maximized = false;
    hub->visible = true;
    bool prevent = false;
    on_close_requested(host, "hub", prevent);  // minimised into the taskbar
    // Moving the window makes the two closes distinguishable: an x of 300 below would mean that
    // the second one had overwritten the saved place.
    hub->position = {300, 300};
    on_close_requested(host, "hub", prevent);
    std::lock_guard l(HUB_MODE.lock);
    ASSERT_TRUE(HUB_MODE.geometry);
    EXPECT_EQ(HUB_MODE.geometry->position.x, -20);
}

TEST_F(Handlers, OpenAppWindowWithoutSavedPlaceCentresAndMaximises) {
    open_app_window(host);
    // With no saved place the fixed size, centring and maximising stand where the saved position
    // and size would be; the steps before and after are the same.
    EXPECT_EQ(hub->calls,
              (std::vector<std::string>{"always_on_top 0", "skip_taskbar 0", "resizable 1",
                                        "min_size logical 900x600", "size logical 1280x820",
                                        "center", "maximize", "unminimize", "show", "set_focus"}));
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].name, "hub-mode");
    EXPECT_EQ(host.events[0].payload, "window");
    // Already shown as a window: only brought forward.
    hub->calls.clear();
    // The first call left HUB_STATE at 1, so this one skips style, size and place.
    open_app_window(host);
    EXPECT_EQ(hub->calls, (std::vector<std::string>{"unminimize", "show", "set_focus"}));
    // A saved place too far off-screen or too small is not used.
    {
        std::lock_guard l(HUB_MODE.lock);
        // The right edge lies at -5000 + 1280 = -3720, so a window put back there would be out of
        // reach.
        HUB_MODE.geometry = HubGeometry{{-5000, 0}, {1280, 800}, "screen"};
    }
    HUB_STATE = 0;
    hub->calls.clear();
    open_app_window(host);
    // Index 4 comes right after the four style calls. A saved place that was used would show
    // "position physical" here.
    EXPECT_EQ(hub->calls[4], "size logical 1280x820");
    // No hub: nothing.
    host.windows.clear();
    // The fixture still holds the hub, but the host no longer finds it; the test passes if the
    // call simply returns.
    open_app_window(host);
}

TEST_F(Handlers, TrayLeftReleaseOpensTheHubOtherClicksDoNothing) {
    using B = framework::TrayClick::Button;
    using S = framework::TrayClick::State;
    on_tray_icon_event(host, {B::left, S::pressed, false});
    on_tray_icon_event(host, {B::right, S::released, false});
    on_tray_icon_event(host, {B::middle, S::released, false});
    // This click differs from the one that opens the hub only in its third field, and that is
    // enough for it to be ignored.
    on_tray_icon_event(host, {B::left, S::released, true});
    EXPECT_TRUE(hub->calls.empty());
    on_tray_icon_event(host, {B::left, S::released, false});
    EXPECT_EQ(hub->calls.back(), "set_focus");
}

TEST_F(Handlers, MenuFlipsTicksAndSavesTheMapAsItStandsUnderTheLock) {
    auto cfg = std::make_shared<LockedWidgetMap>();
    // Only "chat" has an entry in the map. "live" gets a menu tick below but no entry, to show
    // what a click on it does then.
    cfg->map["chat"] = WidgetCfg{true, 0.1, 0.2, std::nullopt, 0, 0};
    std::vector<bool> locked_while_saving;
    neighbours().save_overlay_cfg = [&](Host&, const WidgetMap& m) {
        const bool free = cfg->lock.try_lock();
        if (free) cfg->lock.unlock();
        locked_while_saving.push_back(!free);
        saved.push_back(m);
    };
    auto chat = std::make_shared<shell::testing::FakeCheck>("chat", true);
    auto live = std::make_shared<shell::testing::FakeCheck>("live", true);
    MenuHandler menu(host, {{"live", live}, {"chat", chat}}, cfg);
    // A click changes the tick and the map entry at once, while the write is queued on the host
    // until run_all.
    menu("chat");
    EXPECT_FALSE(chat->checked);
    EXPECT_FALSE(cfg->map["chat"].enabled);
    EXPECT_TRUE(saved.empty());  // on the pool, not on the main thread
    menu("chat");
    EXPECT_TRUE(chat->checked);
    menu("live");  // no entry: nothing changes, nothing written
    EXPECT_TRUE(live->checked);
    // Meanwhile another writer changes the map: a save that comes later must not undo it.
    cfg->map["chat"].fx = 0.7;
    // Two clicks on "chat" queue two writes and the click on "live" none. The map is read when a
    // write runs, not when the item is clicked, so both carry fx 0.7; a copy taken at the click
    // would have put 0.1 back.
    EXPECT_EQ(host.run_all(), (std::vector<std::string>{"pool overlay.json", "pool overlay.json"}));
    ASSERT_EQ(saved.size(), 2u);
    for (const auto& m : saved) EXPECT_EQ(m.at("chat"), (WidgetCfg{true, 0.7, 0.2, std::nullopt, 0, 0}));
    EXPECT_EQ(locked_while_saving, (std::vector<bool>{true, true}));

    menu("hub");
    EXPECT_EQ(calls, std::vector<std::string>{"toggle_hub"});
    menu("app");
    EXPECT_EQ(hub->calls.back(), "set_focus");
    // An unknown id falls through without effect; in particular it must not end the program.
    menu("something");
    EXPECT_TRUE(host.exits.empty());
    menu("quit");
    EXPECT_EQ(host.exits, std::vector<int>{0});
}

TEST_F(Handlers, SecondLaunchOpensTheHubUnlessALinkDoes) {
    struct Case {
        std::vector<std::string> args;
        bool hub_opened_here;
    };
    // A link counts in any letter case but needs the full "://". The long one has 13 + 400 = 413
    // bytes, over the 400 limit, so it is dropped and the hub opens as if no link had been given.
    const std::vector<Case> cases = {
        {{}, true},
        {{"/usr/bin/mireloquin"}, true},
        {{"/usr/bin/mireloquin", "mireloquin://watch/AB12"}, false},
        {{"/usr/bin/mireloquin", "MIRELOQUIN://watch/AB12"}, false},
        {{"mireloquin:/"}, true},
        {{"/usr/bin/mireloquin", "mireloquin://" + std::string(400, 'x')}, true},  // dropped link
        {{"https://osu.ppy.sh"}, true},
    };
    for (const auto& c : cases) {
        hub->calls.clear();
        host.link_arguments.clear();
        // In state 1 opening the hub only brings it forward, which still leaves calls in the list
        // for the check below.
        HUB_STATE = 1;
        hub->visible = true;
        on_second_instance(host, c.args);
        // The arguments are handed on unchanged in every case, even when none of them is a link.
        EXPECT_EQ(host.link_arguments, std::vector<std::vector<std::string>>{c.args});
        EXPECT_EQ(!hub->calls.empty(), c.hub_opened_here) << (c.args.empty() ? "" : c.args.back());
    }
}

TEST_F(Handlers, DeepLinksKeptOnlyForOurSchemeUpTo400Bytes) {
    // The scheme with "://" takes 13 bytes and 387 more make exactly 400, the longest link that is
    // kept; one more byte and it is refused.
    const std::string longest = "mireloquin://" + std::string(387, 'x');
    ASSERT_EQ(longest.size(), 400u);
    const std::vector<std::pair<std::string, bool>> cases = {
        {"mireloquin://rec/5", true},
        {"MireLoquin://rp/tok", true},
        {longest, true},
        {longest + "x", false},
        {"", false},
        {"mireloquin:/x", false},
        {"osu://b/1", false},
    };
    for (const auto& [link, kept] : cases) {
        host.events.clear();
        EXPECT_EQ(handle_deep_link(host, link), kept) << link;
        // Taking the link also empties the store. A refused link must leave nothing there, and a
        // kept one must not show up again in the next case.
        const auto taken = deep_link_take();
        EXPECT_EQ(taken.has_value(), kept);
        if (kept) {
            EXPECT_EQ(*taken, link);  // unchanged, not lower-cased
            EXPECT_EQ(host.events.back().name, "deep-link");
            EXPECT_EQ(host.events.back().target, "hub");
        }
    }
}

TEST_F(Handlers, ExitStopsTosuWhenAsked) {
    int stops = 0;
    // The slot only counts, so the result shows that on_exit reaches it exactly once.
    neighbours().tosu_stop_on_exit = [&](Host&) { ++stops; };
    on_exit(host);
    EXPECT_EQ(stops, 1);
}

}  // namespace
