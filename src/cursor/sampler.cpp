/*
 * Samples the pointer and the click inputs at a steady rate while osu! is in front, and hands
 * playfield positions to the pages in batches. begin_sampler opens a session, and run_sampler then
 * loops for it until CURSOR_STATE no longer names it as running. Each pass refreshes the window,
 * settings and focus when due, takes one tick sample, sends a due batch and spends the rest of the
 * period watching for key changes. The session word and click keys are atomics and the statistics
 * sit behind a lock, since other threads may touch them; the rest of the state belongs to the
 * Sampler object. apply_start_args should run before begin_sampler, whose log line names the keys
 * it stored.
 */
#include "cursor/sampler.h"

#include <algorithm>
#include <cstdio>

#include "cursor/key_code.h"
#include "cursor/raw_mouse.h"

namespace cursor {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::mutex STATS_LOCK;
// Empty until the first session begins; sampler_stats then answers zeros.
std::optional<SamplerStats> STATS;

// The lowest bit of CURSOR_STATE; the session number fills the bits above it.
constexpr std::uint64_t RUNNING = 1;

// Folds only the ASCII letters and leaves other bytes alone, so the result does not depend on the
// locale.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Whole milliseconds since the Unix epoch; a clock set before the epoch gives 0 instead of a
// negative time.
double ms_of(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
    return ms < 0 ? 0.0 : static_cast<double>(ms);
}

// Pads to at least two digits: 5 becomes "05", 0x5A becomes "5A".
std::string hex2(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
}

}  // namespace

std::uint64_t begin_session() {
    std::uint64_t old = CURSOR_STATE.load();
    std::uint64_t next;
    // A failed exchange reloads old, so the next number is worked out again from the current word
    // and two simultaneous starts get different sessions. From 6 (session 3, stopped) next is (4
    // << 1) | 1 = 9, and the answer is 4.
    do {
        next = (((old >> 1) + 1) << 1) | RUNNING;
    } while (!CURSOR_STATE.compare_exchange_weak(old, next));
    return next >> 1;
}

// Clears only the low bit; the number stays, so the next session still counts on from it.
void stop_sampling() { CURSOR_STATE.fetch_and(~RUNNING); }

bool session_live(std::uint64_t session) {
    // One comparison of the whole word fails both after a stop and after a newer start.
    return CURSOR_STATE.load() == ((session << 1) | RUNNING);
}

void end_session(std::uint64_t session) {
    std::uint64_t mine = (session << 1) | RUNNING;
    // For session 4 this turns 9 into 8. If session 5 has begun, the word is 11, the exchange
    // fails and the newer sampler keeps running.
    CURSOR_STATE.compare_exchange_strong(mine, session << 1);
}

bool cursor_running() { return (CURSOR_STATE.load() & RUNNING) != 0; }

SamplerStats sampler_stats() {
    std::lock_guard lock(STATS_LOCK);
    return STATS.value_or(SamplerStats{});
}

StartPlan apply_start_args(const StartArgs& args,
                           const std::function<std::optional<std::string>()>& stable_cfg) {
    // Each key is settled on its own, in the order page name, osu!stable's settings, default. A
    // name the table does not know leaves its key empty, just like a missing one.
    std::optional<std::uint32_t> k1, k2;
    if (args.keys) {
        const auto& names = *args.keys;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto code = key_code_from_name(names[i]);
            if (i == 0)
                k1 = code;
            else if (i == 1)
                k2 = code;
        }
    }
    if ((!k1 || !k2) && stable_cfg) {
        if (const auto text = stable_cfg()) {
            if (!k1) k1 = stable_cfg_key_code(*text, "keyOsuLeft");
            if (!k2) k2 = stable_cfg_key_code(*text, "keyOsuRight");
        }
    }
    // The defaults are the virtual-key codes of Z and X, the same values the two atomics start
    // with.
    const std::uint32_t key1 = k1.value_or(0x5A), key2 = k2.value_or(0x58);
    if (key1 > 0) CLICK_KEY_1.store(key1, std::memory_order_relaxed);
    if (key2 > 0) CLICK_KEY_2.store(key2, std::memory_order_relaxed);
    StartPlan plan;
    // A request for 20 ms becomes 50 and one for 5000 becomes 1000. The rate passes through
    // unclamped here; begin_sampler limits it.
    plan.batch_ms = args.batch_ms ? std::clamp<std::uint64_t>(*args.batch_ms, 50, 1000) : 100;
    plan.hz = args.hz.value_or(60);
    return plan;
}

Session begin_sampler(std::uint32_t hz, std::uint64_t batch_ms,
                      const std::function<void()>& delete_log, const Log& log) {
    Session s;
    s.id = begin_session();
    {
        std::lock_guard lock(STATS_LOCK);
        // A fresh value makes the sample count and last position start over with the session.
        STATS = SamplerStats{};
    }
    // The lower bound also keeps the division by the rate in Sampler's constructor away from zero.
    s.hz = std::clamp<std::uint32_t>(hz, 10, 250);
    s.batch_ms = batch_ms;
    if (delete_log) delete_log();
    if (log) {
        log("sampler starts: " + std::to_string(s.hz) + " Hz, a batch every " +
            std::to_string(s.batch_ms) + " ms");
        log("keys watched for the click ring: K1 = 0x" +
            hex2(CLICK_KEY_1.load(std::memory_order_relaxed)) + ", K2 = 0x" +
            hex2(CLICK_KEY_2.load(std::memory_order_relaxed)));
    }
    return s;
}

std::string client_text(const ClientRect& r) {
    if (!r.found) return "None";
    return "Some((" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
           std::to_string(r.w) + ", " + std::to_string(r.h) + "))";
}

bool is_lazer_path(std::string_view exe_path) {
    const auto l = lower(exe_path);
    return l.find("osulazer") != std::string::npos || l.ends_with("osu!lazer.exe");
}

namespace {

// One sampler thread's state.
class Sampler {
  public:
    Sampler(SamplerPorts& ports, const Session& s) : p_(ports), s_(s) {
        const auto now = p_.now();
        // Ten seconds in the past is beyond both the 500 ms and the 2 s interval, so the first
        // pass looks for the window at once and, if it finds one, reads the settings too.
        window_timer_ = settings_timer_ = now - std::chrono::seconds(10);
        batch_timer_ = summary_timer_ = deadline_ = now;
        // Integer division: 60 Hz gives 16666 microseconds.
        period_ = std::chrono::microseconds(1'000'000 / s_.hz);
    }

    void run() {
        while (session_live(s_.id)) pass();
        // Leaving: the pending samples are dropped unsent.
        end_session(s_.id);
    }

  private:
    void log(std::string_view text) {
        if (p_.log) p_.log(text);
    }

    // Needs the listener's flag as well as lazer's setting: when the listener fails the flag
    // drops, and samples go back to the system cursor's position.
    bool relative_mode() const { return input_ && input_->relative && RAW_MOUSE_STARTED.load(); }

    // The four bits as one reading of the pointer and the keyboard; the reading too.
    std::uint32_t read_keys(std::optional<platform::PointerReading>& pointer) {
        if (!p_.input) {
            pointer.reset();
            return 0;
        }
        // One look for both: a reading at every tick and after each told change between ticks.
        read_codes_ = {CLICK_KEY_1.load(std::memory_order_relaxed),
                       CLICK_KEY_2.load(std::memory_order_relaxed)};
        const auto [at, keys] = p_.input->pointer_and_keys(read_codes_.first, read_codes_.second);
        pointer = at;
        std::uint32_t k = 0;
        // Left button 1, right button 2, first key 4, second key 8: the left button with the
        // second key gives 9. Without a pointer reading the key bits still count.
        if (pointer) k |= (pointer->left ? 1u : 0u) | (pointer->right ? 2u : 0u);
        k |= (keys.first ? 4u : 0u) | (keys.second ? 8u : 0u);
        return k;
    }

    // Whether a key reading now could differ from the last one: the system told of an input
    // change, or cursor_start has named other keys since. Asking costs no round trip to the
    // display server where a reading does, and a tick has up to four readings between sleeps.
    bool keys_may_differ() {
        if (!p_.input) return false;
        const std::pair codes{CLICK_KEY_1.load(std::memory_order_relaxed),
                              CLICK_KEY_2.load(std::memory_order_relaxed)};
        // Both asked: the first question also starts the listening.
        const bool told = p_.input->inputs_may_have_changed();
        return told || codes != read_codes_;
    }

    // The owner of the foreground window: followed by the reader where it can, else asked for.
    std::uint32_t foreground_pid() {
        if (p_.input)
            if (const auto followed = p_.input->foreground_pid()) return *followed;
        return p_.windows ? p_.windows->foreground_pid() : 0;
    }

    // Takes client pixels and relies on the window size and drawn area last stored in client_ and
    // area_.
    PlayfieldPoint map(double px, double py) const {
        return to_playfield(px, py, client_.w, client_.h, area_);
    }

    // Works out from the executable's path which game runs, then refreshes the drawn area and
    // lazer's input settings. It needs client_ filled in, because osu!stable's area depends on the
    // window size.
    void settings() {
        const auto& exe = seen_.exe_path;
        // Starting from the default area means that an unknown executable or unreadable settings
        // bring the default back instead of keeping the last game's area.
        GameArea area;
        const bool lazer = exe && is_lazer_path(*exe);
        if (lazer) {
            if (p_.lazer_scaling)
                if (const auto scaling = p_.lazer_scaling())
                    area = game_area_from_scaling(*scaling);
        } else if (exe) {
            const auto folder = std::filesystem::path(*exe).parent_path();
            if (!folder.empty() && p_.stable_cfg)
                if (const auto text = p_.stable_cfg(folder))
                    area = read_stable_display(*text, client_.w, client_.h);
        }
        if (!(area == area_)) {
            area_ = area;
            log("the game is drawn in " + area_text(area_) +
                " of the window (left, top, width, height: osu!lazer's screen scaling or "
                "osu!stable's letterboxing)");
        }
        // Only lazer has a data folder here. For osu!stable, or when no folder is known, input_ is
        // emptied, which also ends relative mode.
        const auto data = lazer && p_.lazer_data_dir ? p_.lazer_data_dir() : std::nullopt;
        if (!data) {
            input_.reset();
            return;
        }
        const auto read = [&](const char* name) {
            auto t = p_.read_text ? p_.read_text(*data / name) : std::nullopt;
            // An unreadable file counts as empty text, so the parser still runs on whatever the
            // other file holds.
            return t.value_or(std::string());
        };
        const auto in = read_lazer_input(read("input.json"), read("framework.ini"));
        // Unchanged settings end here, so the log line and the request to start the listener come
        // once per change and not every two seconds.
        if (input_ && *input_ == in) return;
        log("osu!lazer's input: " + input_text(in) +
            (in.tablet ? " (its own tablet support moves no cursor of Windows': the one shown "
                         "may not be lazer's)"
                       : ""));
        if (in.relative) {
            if (p_.start_raw_mouse) p_.start_raw_mouse();
            log("listening to the mouse's raw moves, for lazer's High precision mouse");
        }
        input_ = in;
    }

    // The order matters: the window look supplies the client area that the settings and the sample
    // use, and the process id that the focus test compares.
    void pass() {
        auto now = p_.now();
        // Window.
        if (now - window_timer_ > milliseconds(500)) {
            window_timer_ = now;
            // Without a port the empty look clears the process id and client area, so no sample is
            // taken.
            seen_ = p_.look_osu ? p_.look_osu() : OsuSeen{};
            client_ = seen_.client;
        }
        // Settings.
        if (now - settings_timer_ > std::chrono::seconds(2) && client_.found) {
            settings_timer_ = now;
            settings();
        }
        // Focus.
        const std::uint32_t fg = foreground_pid();
        // A foreground id of 0 stands for no known owner and never counts as focus.
        const bool focused = fg != 0 && seen_.pid && *seen_.pid == fg;
        // Raw moves, drained whether focused or not.
        const RawMouseTotals totals =
            RAW_MOUSE_STARTED.load() ? raw_mouse_take() : RawMouseTotals{};
        if (!focus_shown_ || *focus_shown_ != focused) {
            // The optional is empty at first, so the first pass logs the state whichever it is;
            // later passes log only a change.
            focus_shown_ = focused;
            log(focused ? "osu! has the focus: sampling"
                        : "osu! is not the focused window: not sampling");
        }
        // A client area not found is always the empty rectangle, so one comparison covers both.
        if (!area_shown_ || !(*area_shown_ == client_)) {
            area_shown_ = client_;
            log("game area: " + client_text(client_));
        }
        // Summary.
        if (now - summary_timer_ >= std::chrono::seconds(5)) {
            summary_timer_ = now;
            // Works on a copy, so the lock is not held while the text is built and logged.
            const auto st = sampler_stats();
            const std::string mouse = st.last ? "Some((" + std::to_string(st.last->first) + ", " +
                                                    std::to_string(st.last->second) + "))"
                                              : "None";
            log("5 s: " + std::to_string(st.samples) + " samples in all, " +
                std::to_string(batches_) +
                " batches sent, focused=" + (focused ? "true" : "false") +
                ", area=" + client_text(client_) + ", mouse=" + mouse);
        }
        // Tick sample.
        bool sampled = false;
        // Kept beyond the tick sample because key changes during the wait may reuse this position.
        double tick_x = 0, tick_y = 0;
        if (focused && client_.found) {
            std::optional<platform::PointerReading> pointer;
            const std::uint32_t k = read_keys(pointer);
            if (pointer) {
                // Screen pixels become client pixels: a pointer at x = 500 over a client starting
                // at 100 gives 400.
                PointF rel{static_cast<double>(pointer->x - client_.x),
                           static_cast<double>(pointer->y - client_.y)};
                PointF at = rel;
                if (relative_mode()) {
                    platform::RawScreens screens;
                    // The screen layout is needed only to place a fresh absolute report that is
                    // not mapped to the window, so other passes skip the question.
                    if (totals.abs_kind != 2 && !input_->to_window && p_.screens)
                        screens = p_.screens().value_or(platform::RawScreens{});
                    at = relative_position(relative_, rel,
                                           {client_.x, client_.y, client_.w, client_.h}, totals,
                                           input_->sensitivity, input_->to_window, screens);
                }
                const auto pf = map(at.x, at.y);
                tick_x = pf.x;
                tick_y = pf.y;
                // One row holds wall-clock milliseconds, playfield x, playfield y and the key
                // bits. Pacing uses the steady clock, so a change of the system time alters the
                // stamps but not the rate.
                pending_.push_back({ms_of(p_.wall()), pf.x, pf.y, static_cast<double>(k)});
                // The baseline for the wait below, which adds a row only when the bits differ from
                // it.
                last_keys_ = k;
                {
                    std::lock_guard lock(STATS_LOCK);
                    if (STATS) {
                        STATS->samples += 1;
                        STATS->last = std::pair{pointer->x, pointer->y};
                    }
                }
                // Stays false without focus, client area or pointer, and the wait then sleeps
                // without reading keys.
                sampled = true;
            }
        }
        // Batch.
        now = p_.now();
        if (now - batch_timer_ >= milliseconds(s_.batch_ms)) {
            // Moves on even when nothing is pending, so an empty interval sends no batch. At 60 Hz
            // and 100 ms a batch holds about six tick samples, plus a row for each key change.
            batch_timer_ = now;
            if (!pending_.empty()) {
                ++batches_;
                if (batches_ == 1) log("first batch goes to the page");
                if (p_.emit_batch) p_.emit_batch(std::move(pending_));
                // A new array is set whether or not a port took the old one, so rows do not pile
                // up when there is none.
                pending_ = nlohmann::json::array();
            }
        }
        // Wait, watching the keys; a missed deadline is not caught up.
        deadline_ += period_;
        now = p_.now();
        // If a pass overruns by 40 ms, the wait is skipped and the next deadline counts from now;
        // otherwise several passes would run back to back to make up the time.
        if (deadline_ <= now) deadline_ = now;
        while ((now = p_.now()) < deadline_) {
            // Sleeping at most 1 ms at a time lets a short click between two ticks be noticed,
            // where a full period's sleep could miss both its press and its release.
            p_.sleep(std::min<Clock::duration>(deadline_ - now, milliseconds(1)));
            if (!(sampled && focused)) continue;
            // Nothing can have changed: the reading would give the last bits again.
            if (!keys_may_differ()) continue;
            std::optional<platform::PointerReading> pointer;
            const std::uint32_t k = read_keys(pointer);
            if (k == last_keys_) continue;
            // In relative mode the tick's position stands, because the raw totals are taken once a
            // pass and the system cursor may be held at the centre. Otherwise the new reading
            // gives a fresher position.
            double x = tick_x, y = tick_y;
            if (client_.found && !relative_mode() && pointer) {
                const auto pf = map(pointer->x - client_.x, pointer->y - client_.y);
                x = pf.x;
                y = pf.y;
            }
            // These rows go out with the next batch but are not counted in the statistics, which
            // cover tick samples only.
            pending_.push_back({ms_of(p_.wall()), x, y, static_cast<double>(k)});
            last_keys_ = k;
        }
    }

    // Held by reference, so the ports must outlive the sampler's run.
    SamplerPorts& p_;
    Session s_;
    Clock::duration period_{};
    Clock::time_point window_timer_, settings_timer_, batch_timer_, summary_timer_, deadline_;
    OsuSeen seen_;
    ClientRect client_;
    GameArea area_;
    // Empty unless lazer is running with a known data folder.
    std::optional<LazerInput> input_;
    nlohmann::json pending_ = nlohmann::json::array();
    std::uint32_t batches_ = 0;
    // What the log last reported, here and in area_shown_; empty until the first pass.
    std::optional<bool> focus_shown_;
    std::optional<ClientRect> area_shown_;
    std::uint32_t last_keys_ = 0;
    std::pair<std::uint32_t, std::uint32_t> read_codes_{};  // the click keys of the last reading
    // Carries the followed position from one pass to the next and starts empty with each session.
    RelativeState relative_;
};

}  // namespace

void run_sampler(SamplerPorts& ports, const Session& session) { Sampler(ports, session).run(); }

}  // namespace cursor
