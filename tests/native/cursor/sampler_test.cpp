// The sampler on fakes with a clock of the test's own: what is sampled and sent, when, and the
// session word that decides which thread samples.
#include "cursor/sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "cursor/raw_mouse.h"
#include "overlay/fakes.h"
#include "overlay/osu_window.h"

namespace cursor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using overlay::testing::FakeProcessList;
using overlay::testing::FakeWindows;
using overlay::testing::Processes;

constexpr std::uint32_t OSU_PID = 42;

class FakeInput : public platform::PointerKeys {
  public:
    // Starts as a reading at (0, 0) with no button down; an empty optional would stand for a
    // pointer that cannot be read.
    std::optional<platform::PointerReading> at{platform::PointerReading{}};
    std::set<std::uint32_t> held;
    // Counts calls of pointer(), which lets a test prove that the sampler left the reader alone
    // between ticks.
    int readings = 0;
    // Whether it tells of input changes (`changed`: one was told since the last reading).
    bool tells = false;
    bool changed = false;
    // The foreground window's owner it follows; nothing: it does not follow one.
    std::optional<std::uint32_t> foreground;
    std::optional<platform::PointerReading> pointer() override {
        ++readings;
        // A reading uses up the told change, so the next poll reports one only if a script step
        // sets it again.
        changed = false;
        return at;
    }
    std::pair<bool, bool> keys_held(std::uint32_t a, std::uint32_t b) override {
        return {held.count(a) > 0, held.count(b) > 0};
    }
    // A reader that does not tell of changes must answer true each time, or a key pressed between
    // two ticks would wait for the next tick.
    bool inputs_may_have_changed() override { return !tells || changed; }
    std::optional<std::uint32_t> foreground_pid() override { return foreground; }
};

// osu!lazer's window with a 1000 × 800 client at (200, 100), the game scaled to 0.8.
class SamplerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The click keys, the listener flag and the raw totals are globals; what an earlier test
        // left in them would alter the samples of this one.
        CLICK_KEY_1 = 0x5A;
        CLICK_KEY_2 = 0x58;
        RAW_MOUSE_STARTED = false;
        raw_mouse_take();
        procs->list = {overlay::testing::process(OSU_PID, "/games/osu/osu!lazer.exe")};
        // The frame is larger than the client by 1 px at the left, right and bottom and by 20 px
        // at the top: 1002 - 2 = 1000 and 821 - 21 = 800.
        windows.windows = {overlay::testing::top(7, OSU_PID, 199, 80, 1002, 821)};
        windows.foreground = OSU_PID;
        watch = overlay::osu_watch_new(std::make_unique<FakeProcessList>(procs), &windows,
                                       [this] { return mono; });
        point_at(500, 410);
        ports.now = [this] { return mono; };
        // The wall clock runs in step with the fake steady clock from 1,000,000 s after 1970, so a
        // sample taken 30 ms into a test carries the time 1'000'000'030.
        ports.wall = [this] {
            return std::chrono::system_clock::time_point{} + 1'000'000s + (mono - start);
        };
        // Time moves here and nowhere else, so a test runs without real waiting and gives the same
        // ticks on each run. Steps that fall due during a sleep run after the clock has moved past
        // them, before the sampler gets control back.
        ports.sleep = [this](std::chrono::steady_clock::duration d) {
            mono += d;
            while (!script.empty() && script.front().first <= mono - start) {
                // The step is taken out of the script before it runs, so a step that itself adds
                // to the script would not disturb the element being run.
                auto step = std::move(script.front().second);
                script.erase(script.begin());
                step();
            }
        };
        ports.input = &input;
        ports.windows = &windows;
        // The game watch as the overlay area hands it out through the shell's osu_watch slot.
        ports.look_osu = [this] {
            OsuSeen seen;
            if (overlay::find_osu_window(watch).found) {
                const auto c = overlay::osu_client_rect(watch);
                seen.client = ClientRect{c.found, c.x, c.y, c.w, c.h};
            }
            seen.pid = watch.pid;
            seen.exe_path = watch.exe_path;
            return seen;
        };
        // The scaled game is 800 × 640 px in the middle of the client. One playfield unit is then
        // 1.25 px, which is why a move of 10 px shows up as 8 units in the samples.
        ports.lazer_scaling = [] {
            return json{{"mode", "everything"}, {"x", 0.5}, {"y", 0.5}, {"w", 0.8}, {"h", 0.8}};
        };
        ports.emit_batch = [this](json batch) {
            // Kept with the time since the start, so tests can check when a batch went out as well
            // as what it held.
            batches.push_back({mono - start, std::move(batch)});
            return true;
        };
        ports.log = [this](std::string_view text) { lines.emplace_back(text); };
    }
    // A cursor at client pixel (x, y).
    void point_at(int x, int y) {
        input.at = platform::PointerReading{200 + x, 100 + y, false, false};
    }
    // Times count from the start of the test, not of the session. The sleep port looks at the
    // front step alone, so steps must be added in order of time.
    void at(std::chrono::milliseconds when, std::function<void()> step) {
        script.emplace_back(when, std::move(step));
    }
    // Runs a new session until the script stops it.
    void run(std::uint32_t hz, std::uint64_t batch_ms) {
        // Everything happens on the test's own thread: run_sampler returns once a step has called
        // stop_sampling, and without such a step it would loop for ever.
        const auto s = begin_sampler(hz, batch_ms, {}, ports.log);
        run_sampler(ports, s);
    }
    int count(std::string_view line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    std::size_t samples() const {
        std::size_t n = 0;
        for (const auto& b : batches) n += b.second.size();
        return n;
    }

    std::chrono::steady_clock::time_point start{std::chrono::seconds(1000)};
    // Initialised from start, so it has to be declared after it.
    std::chrono::steady_clock::time_point mono = start;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> script;
    std::shared_ptr<Processes> procs = std::make_shared<Processes>();
    FakeWindows windows;
    FakeInput input;
    overlay::OsuWatch watch;
    SamplerPorts ports;
    std::vector<std::pair<std::chrono::steady_clock::duration, json>> batches;
    std::vector<std::string> lines;
};

TEST_F(SamplerTest, FocusedSamplesMapIntoThePlayfieldAndGoOutInBatches) {
    at(350ms, stop_sampling);
    // 100 Hz gives a tick every 10 ms. The cursor rests at client pixel (500, 410), which is the
    // playfield's centre (256, 192): the playfield sits 10 px below the middle of the client.
    run(100, 100);
    ASSERT_GE(batches.size(), 3u);
    const auto& first = batches[0].second;
    ASSERT_FALSE(first.empty());
    EXPECT_NEAR(first[0][1].get<double>(), 256, 1e-9);
    EXPECT_NEAR(first[0][2].get<double>(), 192, 1e-9);
    EXPECT_EQ(first[0][3], 0);
    EXPECT_EQ(first[0][0], 1'000'000'000.0);  // ms since 1970, from the wall clock
    for (std::size_t i = 1; i < batches.size(); ++i)
        EXPECT_GE(batches[i].first - batches[i - 1].first, 100ms);
    EXPECT_EQ(count("first batch goes to the page"), 1);
    EXPECT_EQ(count("osu! has the focus: sampling"), 1);
    EXPECT_EQ(count("game area: Some((200, 100, 1000, 800))"), 1);
    EXPECT_EQ(lines[0], "sampler starts: 100 Hz, a batch every 100 ms");
    EXPECT_EQ(lines[1], "keys watched for the click ring: K1 = 0x5A, K2 = 0x58");
    // Ticks at 0, 10, …, 340 ms; the four after the batch at 300 ms are dropped at the stop.
    EXPECT_EQ(sampler_stats().samples, 35u);
    EXPECT_EQ(samples(), 31u);
    // The statistics keep the position in screen pixels: 200 + 500 and 100 + 410.
    EXPECT_EQ(sampler_stats().last, (std::pair<int, int>{700, 510}));
    EXPECT_FALSE(cursor_running());
}

TEST_F(SamplerTest, WithoutFocusNothingIsSampledButRawMovesAreDrained) {
    // With the flag set, start_raw_mouse takes the listener as already running and does nothing,
    // so the raw moves come from the script alone.
    RAW_MOUSE_STARTED = true;
    at(150ms, [this] { windows.foreground = 9; });
    at(200ms, [] { raw_mouse_add({false, 50, 0}); });
    at(900ms, stop_sampling);
    run(100, 100);
    RAW_MOUSE_STARTED = false;
    ASSERT_FALSE(batches.empty());
    // The samples pending when the focus went still go out; after that nothing is sent.
    EXPECT_LE(batches.back().first, 260ms);
    // The 50 px reported at 200 ms were taken by the loop while it was not sampling. Left in the
    // totals, they would move the cursor in one jump when the focus came back.
    EXPECT_EQ(raw_mouse_take().dx, 0);
    EXPECT_EQ(count("osu! is not the focused window: not sampling"), 1);
    // Equal counts show that losing the focus sends what is pending, unlike a stop, which drops
    // it.
    EXPECT_EQ(samples(), sampler_stats().samples);
}

TEST_F(SamplerTest, AKeyBetweenTicksIsSampledWhenSeen) {
    // The ticks are 100 ms apart, so the press at 30 ms falls well between two of them. The
    // pointer moves in the same step to show that the sample reads the position anew and does not
    // repeat that of the last tick.
    at(30ms, [this] {
        input.held.insert(0x5A);
        point_at(510, 410);
    });
    // The batch at 400 ms has just taken the fifth tick, so the stop leaves nothing pending and
    // the counts below can be compared: five ticks and one key change make six samples sent.
    at(450ms, stop_sampling);
    run(10, 200);
    std::vector<json> all;
    for (const auto& b : batches)
        for (const auto& s : b.second) all.push_back(s);
    ASSERT_GE(all.size(), 2u);
    // The fourth field is a bit mask of what is held; 4 is the first click key.
    EXPECT_EQ(all[1][3], 4);
    EXPECT_GE(all[1][0].get<double>(), 1'000'000'030.0);
    EXPECT_LE(all[1][0].get<double>(), 1'000'000'031.0);  // within a millisecond of the press
    EXPECT_NEAR(all[1][1].get<double>(), 264, 1e-9);      // the fresh position
    EXPECT_EQ(sampler_stats().samples + 1, all.size());   // key-change samples are not counted
}

// The samples of all batches, in order.
std::vector<json> all_samples(
    const std::vector<std::pair<std::chrono::steady_clock::duration, json>>& batches) {
    std::vector<json> all;
    for (const auto& b : batches)
        for (const auto& s : b.second) all.push_back(s);
    return all;
}

TEST_F(SamplerTest, AReaderThatTellsOfChangesIsReadBetweenTicksOnlyAfterOne) {
    // From here the fake reports no change until the step sets the flag, so the sampler has no
    // cause to read it before 30 ms.
    input.tells = true;
    at(30ms, [this] {
        input.held.insert(0x5A);
        point_at(510, 410);
        input.changed = true;
    });
    at(450ms, stop_sampling);
    run(10, 200);
    const auto all = all_samples(batches);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[1][3], 4);
    EXPECT_GE(all[1][0].get<double>(), 1'000'000'030.0);
    EXPECT_LE(all[1][0].get<double>(), 1'000'000'031.0);
    EXPECT_NEAR(all[1][1].get<double>(), 264, 1e-9);
    // The ticks at 0, 100, …, 400 ms and the one reading after the told change; a reader that
    // tells nothing is read after each of the 1 ms sleeps.
    EXPECT_EQ(input.readings, 6);
}

TEST_F(SamplerTest, ClickKeysNamedAnewAreReadWithoutAToldChange) {
    input.tells = true;
    // C is down from the start but is not yet a click key, so the first sample must show nothing
    // held. The step then changes which key is watched and leaves the changed flag alone.
    input.held.insert(0x43);
    at(30ms, [] { CLICK_KEY_1 = 0x43; });
    at(250ms, stop_sampling);
    run(10, 100);
    const auto all = all_samples(batches);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0][3], 0);
    EXPECT_EQ(all[1][3], 4);
    EXPECT_LE(all[1][0].get<double>(), 1'000'000'031.0);
}

TEST_F(SamplerTest, TheForegroundTheReaderFollowsDecidesOverTheWindowsOne) {
    // The two sources disagree throughout and swap at 200 ms, so using the wrong one would give
    // samples in exactly the other half of the run.
    windows.foreground = 9;
    input.foreground = OSU_PID;
    at(200ms, [this] {
        input.foreground = 9;
        windows.foreground = OSU_PID;
    });
    at(600ms, stop_sampling);
    run(100, 50);
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(sampler_stats().samples, 20u);  // ticks at 0, 10, …, 190 ms
    EXPECT_LE(batches.back().first, 250ms);
    const auto on = std::find(lines.begin(), lines.end(), "osu! has the focus: sampling");
    const auto off =
        std::find(lines.begin(), lines.end(), "osu! is not the focused window: not sampling");
    ASSERT_NE(on, lines.end());
    ASSERT_NE(off, lines.end());
    EXPECT_LT(on, off);
}

TEST_F(SamplerTest, StoppingDropsThePendingBatch) {
    at(500ms, stop_sampling);
    // The first batch would be due after 1000 ms, twice the length of the run. The samples are
    // still counted when taken, so the statistics are not zero.
    run(60, 1000);
    EXPECT_TRUE(batches.empty());
    EXPECT_GT(sampler_stats().samples, 0u);
}

TEST_F(SamplerTest, ARestartDeletesTheLogAndLogsTheFirstBatchAgain) {
    int deleted = 0;
    for (int round = 0; round < 2; ++round) {
        // The clock runs on from one round to the next, so the stop is set 250 ms after the
        // present moment. A fixed 250 ms would already be past when the second round begins.
        at(std::chrono::duration_cast<std::chrono::milliseconds>(mono - start) + 250ms,
           stop_sampling);
        const auto s = begin_sampler(
            0, 50, [&] { ++deleted; }, ports.log);
        // Beginning a session clears the statistics of the one before, before its loop has run at
        // all.
        EXPECT_EQ(sampler_stats(), SamplerStats{});
        run_sampler(ports, s);
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(count("first batch goes to the page"), 2);
    EXPECT_EQ(count("sampler starts: 10 Hz, a batch every 50 ms"), 2);
}

TEST_F(SamplerTest, TheSummaryAndTheAreaLinesFollowTheWindow) {
    // The window list is emptied but the foreground owner stays, so the summary reports
    // focused=true together with area=None.
    at(600ms, [this] { windows.windows.clear(); });
    at(5200ms, stop_sampling);
    run(10, 100);
    EXPECT_EQ(count("game area: Some((200, 100, 1000, 800))"), 1);
    EXPECT_EQ(count("game area: None"), 1);
    const auto summary = std::find_if(lines.begin(), lines.end(),
                                      [](const auto& l) { return l.starts_with("5 s: "); });
    ASSERT_NE(summary, lines.end());
    // Ticks at 0, 100, …, 500 ms come before the window goes: six samples. The batch at 100 ms
    // takes the first two and the four after it take one each, so five batches are sent. The mouse
    // entry is the last position sampled.
    EXPECT_EQ(
        *summary,
        "5 s: 6 samples in all, 5 batches sent, focused=true, area=None, mouse=Some((700, 510))");
}

// GCC 12 takes the optionals of the table's temporaries for uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST(StartArguments, RateIntervalAndKeys) {
    int cfg_reads = 0;
    const auto cfg = [&](std::optional<std::string> text) {
        // The text is captured by copy because the parameter is gone when the returned function
        // runs; the counter is captured by reference so that its reads are seen outside.
        return [&cfg_reads, text]() -> std::optional<std::string> {
            ++cfg_reads;
            return text;
        };
    };
    struct Case {
        StartArgs args;
        std::optional<std::string> cfg;
        StartPlan plan;
        std::uint32_t k1, k2;
        int reads;
    };
    using V = std::vector<std::string>;
    // Each click key is looked up by itself: the name in the arguments, then the configuration,
    // then the default. In the fifth row "what" is no key, so K1 comes from NumPad4 = 0x64, while
    // D1 gives K2 = 0x31. The configuration is not read when both names are good, and a default
    // replaces the key set by the row before. The batch interval is held within 50 to 1000 ms.
    const std::vector<Case> cases = {
        {{}, std::nullopt, {60, 100}, 0x5A, 0x58, 1},
        {{0, 0, V{"C", "V"}}, "keyOsuLeft = A", {0, 50}, 0x43, 0x56, 0},
        {{1000, 5000, V{"C"}}, "keyOsuRight = B", {1000, 1000}, 0x43, 0x42, 1},
        {{5, 49, V{"C"}}, std::nullopt, {5, 50}, 0x43, 0x58, 1},
        {{std::nullopt, 51, V{"what", "D1", "V"}},
         "keyOsuLeft = NumPad4\n",
         {60, 51},
         0x64,
         0x31,
         1},
        {{std::nullopt, std::nullopt, V{}}, "keyOsuLeft = nothing\n", {60, 100}, 0x5A, 0x58, 1},
    };
    for (const auto& c : cases) {
        cfg_reads = 0;
        EXPECT_EQ(apply_start_args(c.args, cfg(c.cfg)), c.plan);
        EXPECT_EQ(CLICK_KEY_1.load(), c.k1);
        EXPECT_EQ(CLICK_KEY_2.load(), c.k2);
        EXPECT_EQ(cfg_reads, c.reads);
    }
    std::vector<std::string> log;
    const auto s = begin_sampler(1000, 100, {}, [&](std::string_view l) { log.emplace_back(l); });
    stop_sampling();
    // The plan passes 1000 Hz through unchanged; the upper bound of 250 is applied when the
    // session begins.
    EXPECT_EQ(s.hz, 250u);
    EXPECT_EQ(log.at(0), "sampler starts: 250 Hz, a batch every 100 ms");
    CLICK_KEY_1 = 0x5A;
    CLICK_KEY_2 = 0x58;
}
#pragma GCC diagnostic pop

// A thread leaving its session must never stop a newer one: a start racing with the old thread's
// exit always leaves the new session running, and a stop always wins over an older start.
TEST(SessionWord, TheLastCallDecides) {
    // One round may miss the overlap between the two threads, so the race is run many times.
    for (int i = 0; i < 300; ++i) {
        const auto old = begin_session();
        std::atomic<int> go{0};
        std::uint64_t fresh = 0;
        std::thread leaving([&] {
            // The leaving thread spins so that its end_session starts at nearly the same moment as
            // the begin_session of the other thread.
            while (go.load() == 0) {
            }
            end_session(old);
        });
        std::thread starting([&] {
            go = 1;
            fresh = begin_session();
        });
        leaving.join();
        starting.join();
        // Both threads are joined, so fresh can be read without a lock. Whichever call came first,
        // end_session(old) must not touch a session that is not its own.
        ASSERT_TRUE(session_live(fresh)) << "round " << i;
        ASSERT_TRUE(cursor_running());
        end_session(old);  // far too late: still nothing changes
        ASSERT_TRUE(session_live(fresh));
    }
    // Stops and starts from several threads: the one made last holds.
    std::vector<std::thread> storm;
    for (int t = 0; t < 4; ++t)
        storm.emplace_back([t] {
            for (int i = 0; i < 5000; ++i) {
                const auto s = begin_session();
                // The thread number shifts the rounds that stop: thread 0 stops at i = 0, 3, 6 and
                // thread 1 at i = 2, 5, 8. Stops thus mix with the starts of other threads.
                if ((i + t) % 3 == 0) stop_sampling();
                end_session(s);
            }
        });
    for (auto& t : storm) t.join();
    // Made after all the joins, so it is certainly the last call, and no late end_session from the
    // storm may have an effect on it.
    const auto last = begin_session();
    EXPECT_TRUE(session_live(last));
    stop_sampling();
    EXPECT_FALSE(cursor_running());
    EXPECT_FALSE(session_live(last));
}

}  // namespace
}  // namespace cursor
