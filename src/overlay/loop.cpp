#include "overlay/loop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "overlay/click_through.h"
#include "overlay/edit_mode.h"
#include "overlay/layout.h"
#include "shell/helpers.h"

namespace overlay {

namespace {

using namespace std::chrono_literals;
using shell::WidgetCfg;

constexpr auto SETTLE = 4s;
constexpr auto SAVE_DELAY = 700ms;
constexpr std::uint32_t REFOCUS_PASSES = 50;
constexpr std::uint32_t PANEL_RAISE_PASSES = 4;
constexpr std::uint32_t STUDIO_OFF_PASSES = 10;
constexpr std::uint32_t GRACE_PASSES = 3;
constexpr auto ELEMENTS_KEEP = 60s;
constexpr int DRAG_PX = 3;
constexpr std::uint32_t SWITCH_SETTLE_PASSES = 10;

bool inside(int px, int py, int x, int y, std::int64_t w, std::int64_t h) {
    return x <= px && px < std::int64_t(x) + w && y <= py && py < std::int64_t(y) + h;
}

int clamp_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

nlohmann::json item(std::string_view label, const char* why, bool shown) {
    return nlohmann::json{{"label", label}, {"reason", why}, {"shown", shown}};
}

}  // namespace

ReadBack read_back(const PlacedSpot& placed, int x, int y) {
    const bool far = std::abs(std::int64_t(x) - placed.x) >= DRAG_PX || std::abs(std::int64_t(y) - placed.y) >= DRAG_PX;
    if (!far) return ReadBack::near;
    return placed.seen ? ReadBack::dragged : ReadBack::manager;
}

int place_axis(double fraction, double anchor, int area_start, int area_length, int size) {
    const double raw = fraction * double(area_length) + double(area_start) - anchor * double(size);
    int v = clamp_i32(std::round(raw));
    if (size < area_length) {
        const std::int64_t hi = std::int64_t(area_start) + area_length - size;
        if (v < area_start) v = area_start;
        if (v > hi) v = static_cast<int>(hi);
    }
    return v;
}

OverlayLoop::OverlayLoop(LoopInputs in) : in_(std::move(in)) {}

std::chrono::steady_clock::time_point OverlayLoop::now() const {
    return in_.clock ? in_.clock() : std::chrono::steady_clock::now();
}

bool OverlayLoop::osu_foreground() { return osu_holds_foreground(in_.watch); }

bool OverlayLoop::own_foreground() {
    return in_.windows && in_.own_pid != 0 && in_.windows->foreground_pid() == in_.own_pid;
}

void OverlayLoop::emit_to(const std::string& label, const char* name, nlohmann::json payload) {
    (void)in_.desk->emit_to(label, name, std::move(payload));
}

unsigned OverlayLoop::pass() {
    Desk& desk = *in_.desk;
    const bool editing = in_.editing && in_.editing->load();
    editing_ = editing;
    if (remade_) {
        forget_overlay_windows();
        remade_ = false;
    }
    const auto t = now();

    // 2-3. osu! and whether it has settled.
    const OsuWindowRect osu = find_osu_window(in_.watch);
    const bool found = osu.found;
    bool settled = true;
    if (found) {
        if (!first_sighting_) first_sighting_ = pass_ == 0 ? t - 60s : t;
        settled = editing || (t - *first_sighting_ > SETTLE);
    } else if (!in_.watch.knows_osu()) {
        first_sighting_.reset();
    }

    // 4. A dragged spot is saved once the window has rested.
    if (last_layout_change_ && t - *last_layout_change_ > SAVE_DELAY) {
        std::lock_guard lock(in_.layout->lock);
        if (in_.save_layout) in_.save_layout(in_.layout->map);
        last_layout_change_.reset();
    }

    // 5. The hub's visibility.
    const auto hub = desk.window("hub");
    bool hub_visible = false;
    if (hub) {
        const auto v = hub->is_visible();
        hub_visible = v.ok() && v.value();
    }
    if (!last_hub_visible_ || *last_hub_visible_ != hub_visible) {
        emit_to("hub", "win-visible", hub_visible);
        last_hub_visible_ = hub_visible;
    }
    const bool overlay_mode = shell::HUB_STATE.load() == 0;
    const bool panel_up = overlay_mode && hub_visible;

    // 6. A window of ours that took the foreground just after osu! appeared gives it back once.
    const std::uint32_t n = (previous_found_ || !found) ? refocus_countdown_ : REFOCUS_PASSES;
    if (n == 0 || !found || osu_foreground()) refocus_countdown_ = 0;
    else if (own_foreground() && !hub_visible) {
        focus_osu_window(in_.watch);
        refocus_countdown_ = 0;
    } else refocus_countdown_ = n - 1;
    previous_found_ = found;

    // 7-8. Focus and exclusive fullscreen.
    const bool osu_fg = found && osu_foreground();
    const bool focused = found && (osu_fg || (panel_up && own_foreground()));
    bool exclusive = false;
    if (osu_fg) {
        exclusive = shell::FORCE_EXCLUSIVE.load() || (in_.windows && in_.windows->exclusive_fullscreen());
        OSU_EXCLUSIVE.store(exclusive);
        if (exclusive) EXCLUSIVE_SEEN_MS.store(in_.wall_ms ? in_.wall_ms() : shell::now_ms());
    } else {
        OSU_EXCLUSIVE.store(false);
    }

    // 9. The backdrop never outlives edit mode by more than a pass.
    if (shell::BACKDROP_ON.load() && !editing) hide_backdrop(desk);

    // 10-11. The focus flag and its grace.
    const bool backdrop = shell::BACKDROP_ON.load();
    const bool focus_flag = (backdrop && editing) || focused || in_.always || (editing && !found);
    if (focus_flag) focus_lost_ = 0;
    else if (focus_lost_ != std::numeric_limits<std::uint32_t>::max()) ++focus_lost_;
    const bool grace = focus_lost_ < GRACE_PASSES;

    // 12-13. The stream pages and the focus event.
    if (in_.stream) {
        in_.stream->active.store(focus_flag);
        in_.stream->running.store(found);
        in_.stream->editing.store(editing);
    }
    if (focus_flag != last_focus_sent_) {
        desk.emit("osu-focus", focus_flag);
        last_focus_sent_ = focus_flag;
    }

    // 14. The client in use.
    if (in_.watch.exe_path) {
        const std::filesystem::path path(*in_.watch.exe_path);
        if (!remembered_path_ || *remembered_path_ != path) {
            if (in_.remember_client) in_.remember_client(*in_.watch.exe_path, osu_is_stable(in_.watch));
            remembered_path_ = path;
        }
    }

    // 15. A panel flag nobody cleared.
    if (HUB_OPEN.load()) {
        const std::uint64_t now_ms = in_.wall_ms ? in_.wall_ms() : shell::now_ms();
        const std::uint64_t opened = HUB_OPENED_AT.load();
        const std::uint64_t since = now_ms > opened ? now_ms - opened : 0;
        if (since >= 3001) {
            bool clear = !hub;
            if (hub) {
                const auto v = hub->is_visible();
                clear = !v.ok() || !v.value() || osu_fg;
            }
            if (clear) HUB_OPEN.store(false);
        }
    }

    // 16. The in-game keys, only while something over the game wants them.
    if (in_.shortcuts) {
        const bool wanted = focus_flag || editing || HUB_OPEN.load();
        const Emit emit = [&desk](std::string_view name, nlohmann::json payload) { desk.emit(name, std::move(payload)); };
        bool change = wanted != keys_registered_;
        if (wanted && keys_registered_ && pass_ % 5 == 0 && !shell::TYPING_MODE.load()) {
            const auto key = in_.shortcuts->parse(hub_key_text());
            change = !key.ok() || !in_.shortcuts->is_registered(key.value());
        }
        if (change) {
            if (wanted) activate_in_game_keys(*in_.shortcuts, emit);
            else deactivate_in_game_keys(*in_.shortcuts, emit);
            keys_registered_ = wanted;
            HOTKEYS_ACTIVE.store(wanted);
        }
    }

    // 17. The duel deck's keys, only over the game and never under the panel or while typing.
    if (in_.shortcuts) {
        const std::uint8_t wanted =
            focus_flag && !panel_up && !shell::TYPING_MODE.load() ? shell::DECK_KEYS.load() : 0;
        if (wanted != deck_mode_) {
            set_deck_keys(*in_.shortcuts, deck_mode_, wanted);
            deck_mode_ = wanted;
        }
    }

    // 18. Which client runs.
    const bool running = in_.watch.knows_osu();
    const bool stable = osu_is_stable(in_.watch);
    if (running != last_running_ || stable != last_stable_) {
        desk.emit("osu-client", nlohmann::json{{"running", running}, {"stable", stable}});
        last_running_ = running;
        last_stable_ = stable;
    }

    // 19. The editor bar follows the overlays, and leaves exclusive fullscreen to the game.
    if (editing) {
        if (const auto bar = desk.window("editbar")) {
            const auto v = bar->is_visible();
            const bool bar_visible = v.ok() && v.value();
            if (focus_flag && !exclusive && !bar_visible) bar->show();
            else if (bar_visible && (!focus_flag || exclusive)) bar->hide();
        }
    }

    // 20. The player went to another program while the panel was up.
    if (found && !focus_flag && overlay_mode && hub && hub_visible) {
        hub->hide();
        if (in_.show_hub_window_mode) in_.show_hub_window_mode();
    }

    // 21. osu! took the foreground from the panel: raise it again after a few passes.
    if (panel_up && osu_fg) {
        if (++panel_raise_count_ >= PANEL_RAISE_PASSES) {
            hub->set_always_on_top(true);
            hub->set_focus();
            panel_raise_count_ = 0;
        }
    } else {
        panel_raise_count_ = 0;
    }

    // 22-23. Where the overlays go, and the monitors.
    compute_area(osu, editing);
    if (pass_ % 5 == 0) {
        monitors_.clear();
        if (auto list = desk.monitors(); list.ok()) {
            std::size_t index = 0;
            for (const auto& m : list.value()) {
                MonitorEntry e{m.name.empty() ? "monitor-" + std::to_string(index) : m.name, m.position.x,
                               m.position.y, m.size.width, m.size.height};
                monitors_.push_back(std::move(e));
                ++index;
            }
        }
    }

    // How the overlays meet the desktop; a desktop without a compositor is told once, on the
    // notification overlay when it shows, and in the status list while it lasts.
    if (pass_ % 5 == 0)
        if (const auto st = desk.see_through(); st.ok()) {
            // A web view made while the desktop could not blend windows paints its clear parts
            // opaque for its life (and one made with a compositor relies on it): when the
            // compositor comes or goes, the overlay windows are made again on this pass.
            if (pass_ > 0 && st.value().composited != see_through_.composited) remake_overlay_windows();
            see_through_ = st.value();
        }
    if (!see_through_.composited && !told_no_compositor_) {
        const auto notice = shown_.find("notice");
        // Its page hears the card only once it runs: it has reported its regions by then.
        const bool page_up = [] {
            std::lock_guard lock(HIT_REGIONS.lock);
            return std::any_of(HIT_REGIONS.list.begin(), HIT_REGIONS.list.end(),
                               [](const HitRegion& r) { return r.label == "notice"; });
        }();
        if (notice != shown_.end() && notice->second && page_up) {
            desk.emit("notice-push", nlohmann::json{{"id", "no-compositor"}, {"icon", "\xE2\x93\x98"},
                                                    {"title", NO_COMPOSITOR_TEXT}, {"text", ""}, {"ttl", 30000},
                                                    {"actions", nlohmann::json::array()}});
            told_no_compositor_ = true;
        }
    }

    // 24. The game's size and scale for the stream pages.
    if (found && in_.stream) {
        std::uint32_t scale = 0;
        const bool fifth = pass_ % 5 == 0;
        if (fifth) {
            scale = 1000;
            const auto m = desk.monitor_at({osu.x + osu.w / 2, osu.y + osu.h / 2});
            if (m.ok() && m.value()) {
                const double s = m.value()->scale_factor * 1000.0;
                scale = s <= 0 ? 0 : s >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(s);
            }
        }
        in_.stream->game_w = osu.w < 1 ? 0u : static_cast<std::uint32_t>(osu.w);
        in_.stream->game_h = osu.h < 1 ? 0u : static_cast<std::uint32_t>(osu.h);
        if (fifth) in_.stream->scale = scale;
    }

    // 25-26.
    ++pass_;
    panel_raise_wanted_ = false;
    nlohmann::json items = nlohmann::json::array();
    sweep_widgets(settled, exclusive, focus_flag, grace, panel_up, osu, items);

    // 27.
    shell::DECK_SCREEN.store(settled && !exclusive && area_ && !HIDE_ALL.load() && !shell::STUDIO_ON.load());

    // 28.
    sweep_elements(settled, exclusive, focus_flag, grace, panel_up, items);
    if (panel_raise_wanted_ && hub) hub->set_always_on_top(true);

    // 29. The studio lives in the hub: a hub hidden for a while ends it.
    if (shell::STUDIO_ON.load() && !hub_visible) {
        if (++studio_off_count_ >= STUDIO_OFF_PASSES) {
            shell::STUDIO_ON.store(false);
            studio_off_count_ = 0;
        }
    } else {
        studio_off_count_ = 0;
    }

    // 30. Where the click-through loop finds the shown windows.
    {
        std::lock_guard lock(OVERLAY_ORIGINS.lock);
        OVERLAY_ORIGINS.list.clear();
        for (const auto& w : shell::OVERLAY_WIDGETS) {
            const std::string label(w.label);
            const auto s = shown_.find(label);
            const auto p = placed_.find(label);
            if (s != shown_.end() && s->second && p != placed_.end())
                OVERLAY_ORIGINS.list.push_back({label, p->second.x, p->second.y});
        }
        if (elements_.shown && elements_.geometry_applied)
            OVERLAY_ORIGINS.list.push_back({"elements", elements_.geometry.x, elements_.geometry.y});
    }

    // The stacking order between passes is the desk's, to this wish.
    desk.keep_over_game(stack_wish(found, panel_up, hub));

    // 31. The shown labels.
    std::vector<std::string> labels;
    for (const auto& w : shell::OVERLAY_WIDGETS) {
        const auto s = shown_.find(std::string(w.label));
        if (s != shown_.end() && s->second) labels.emplace_back(w.label);
    }
    if (elements_.shown) {
        labels.emplace_back("elements");
        std::lock_guard lock(in_.layout->lock);
        for (const auto e : LAYOUT_ELEMENTS) {
            const auto it = in_.layout->map.find(std::string(e));
            if (it != in_.layout->map.end() && it->second.enabled) labels.emplace_back(e);
        }
    }
    {
        const std::string text = nlohmann::json(labels).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (in_.stream) in_.stream->native.set(text);
    }
    if (labels != last_shown_sent_ || pass_ % 25 == 0) {
        emit_to("hub", "overlay-vis", labels);
        last_shown_sent_ = labels;
    }

    // 32.
    if (pass_ % 5 == 0) {
        std::lock_guard lock(STATUS_SNAPSHOT.lock);
        STATUS_SNAPSHOT.value = nlohmann::json{{"settled", settled},
                                               {"hub_open", panel_up},
                                               {"muted", HIDE_ALL.load()},
                                               {"focused", focus_flag},
                                               {"widgets", items},
                                               {"desktop", see_through_.composited ? nlohmann::json(nullptr)
                                                                                   : nlohmann::json(NO_COMPOSITOR_TEXT)}};
    }

    // 33.
    return (!found && !in_.always && !panel_up && !editing) ? 600 : 200;
}

// The windows go now and come back from their records on the next pass; what this pass still
// did to the old ones is forgotten then too (forget_overlay_windows).
void OverlayLoop::remake_overlay_windows() {
    for (const auto& w : shell::OVERLAY_WIDGETS)
        if (const auto window = in_.desk->window(w.label)) window->destroy();
    if (const auto window = in_.desk->window("elements")) window->destroy();
    forget_overlay_windows();
    remade_ = true;
}

void OverlayLoop::forget_overlay_windows() {
    const auto drop = [this](const std::string& label) {
        shown_.erase(label);
        placed_.erase(label);
        unmanaged_.erase(label);
        switched_at_.erase(label);
        native_ids_.erase(label);
    };
    for (const auto& w : shell::OVERLAY_WIDGETS) drop(std::string(w.label));
    drop("elements");
    elements_ = Elements{};
}

void OverlayLoop::compute_area(const OsuWindowRect& osu, bool editing) {
    area_.reset();
    if (shell::BACKDROP_ON.load() && editing) {
        if (auto backdrop = in_.desk->window("backdrop")) {
            const auto v = backdrop->is_visible();
            const auto p = backdrop->outer_position();
            const auto s = backdrop->outer_size();
            if (v.ok() && v.value() && p.ok() && s.ok()) {
                area_ = Area{p.value().x, p.value().y, int(s.value().width), int(s.value().height)};
                return;
            }
        }
    }
    if (osu.found) {
        area_ = Area{osu.x, osu.y, osu.w, osu.h};
        return;
    }
    if (in_.always || editing) {
        const auto m = in_.desk->primary_monitor();
        if (m.ok() && m.value())
            area_ = Area{m.value()->position.x, m.value()->position.y, int(m.value()->size.width),
                         int(m.value()->size.height)};
    }
}

void OverlayLoop::sweep_widgets(bool settled, bool exclusive, bool focus_flag, bool grace, bool panel_up,
                                const OsuWindowRect& osu, nlohmann::json& items) {
    Desk& desk = *in_.desk;
    const bool eligible = (focus_flag || grace) && area_.has_value();
    const char* default_reason = area_ ? reason::not_focused : reason::not_running;
    const auto unpop = [this](const std::string& label) {
        std::lock_guard lock(in_.popped->lock);
        in_.popped->labels.erase(label);
    };
    for (const auto& widget : shell::OVERLAY_WIDGETS) {
        const std::string label(widget.label);
        WidgetCfg cfg;
        {
            std::lock_guard lock(in_.layout->lock);
            const auto it = in_.layout->map.find(label);
            if (it == in_.layout->map.end()) continue;
            cfg = it->second;
        }
        auto window = desk.window(label);
        if (!window) {
            if (!cfg.enabled) {
                items.push_back(item(label, reason::off, false));
                continue;
            }
            window = desk.build_overlay_window(label);
            if (!window) continue;
            // A window made anew has never been shown or placed, whatever its label's old one was.
            shown_.erase(label);
            placed_.erase(label);
            unmanaged_.erase(label);
            native_ids_.erase(label);
        } else if (!cfg.enabled) {
            window->destroy();
            shown_.erase(label);
            placed_.erase(label);
            unmanaged_.erase(label);
            switched_at_.erase(label);
            native_ids_.erase(label);
            unpop(label);
            items.push_back(item(label, reason::off, false));
            continue;
        }

        const MonitorEntry* parked = nullptr;
        if (cfg.mon) {
            for (const auto& m : monitors_)
                if (m.name == *cfg.mon) {
                    parked = &m;
                    break;
                }
        }
        const bool parked_elsewhere = parked && osu.found &&
                                      !inside(osu.x + osu.w / 2, osu.y + osu.h / 2, parked->x, parked->y, parked->w,
                                              parked->h);
        const char* why = reason::shown;
        if (!settled) why = reason::loading;
        else if (exclusive && !parked_elsewhere) why = reason::exclusive;
        else if (!eligible) why = default_reason;
        else if (HIDE_ALL.load()) why = reason::hide_all;
        else if (shell::STUDIO_ON.load()) why = reason::studio;
        const bool shown = why == reason::shown;
        items.push_back(item(label, why, shown));

        if (!shown) {
            unpop(label);
            const auto old = shown_.find(label);
            const bool was = old == shown_.end() || old->second;
            shown_[label] = false;
            if (was) {
                window->hide();
                emit_to(label, "win-visible", false);
            }
            placed_.erase(label);
            continue;
        }

        const Area target = parked ? Area{parked->x, parked->y, int(parked->w), int(parked->h)} : *area_;
        bool popped;
        {
            std::lock_guard lock(in_.popped->lock);
            popped = in_.popped->labels.count(label) != 0;
        }
        if (popped) {
            if (const auto p = window->outer_position(); p.ok()) placed_[label] = PlacedSpot{p.value().x, p.value().y};
            continue;
        }
        const auto pos = window->outer_position();
        const auto size_read = window->outer_size();
        const int width = size_read.ok() ? int(size_read.value().width) : 0;
        const int height = size_read.ok() ? int(size_read.value().height) : 0;

        auto placed = placed_.find(label);
        const ReadBack seen_at = pos.ok() && placed != placed_.end()
                                     ? read_back(placed->second, pos.value().x, pos.value().y)
                                     : ReadBack::near;
        // Not a drag: the window is placed again, and seen at its spot before a move can count.
        if (seen_at == ReadBack::manager) {
            placed_.erase(placed);
            placed = placed_.end();
        }
        if (seen_at == ReadBack::dragged) {
            const int cx = int((std::int64_t(pos.value().x) + width / 2));
            const int cy = int((std::int64_t(pos.value().y) + height / 2));
            Area new_area = target;
            std::optional<std::string> mon = cfg.mon;
            bool chosen = false;
            if (area_ && inside(cx, cy, area_->x, area_->y, area_->w, area_->h)) {
                new_area = *area_;
                mon.reset();
                chosen = true;
            }
            for (std::size_t i = 0; !chosen && i < monitors_.size(); ++i) {
                const auto& m = monitors_[i];
                if (inside(cx, cy, m.x, m.y, m.w, m.h)) {
                    new_area = Area{m.x, m.y, int(m.w), int(m.h)};
                    mon = m.name;
                    chosen = true;
                }
            }
            const auto [fx, ax] = widget_anchor_fraction(new_area.x, new_area.w, pos.value().x, width);
            const auto [fy, ay] = widget_anchor_fraction(new_area.y, new_area.h, pos.value().y, height);
            {
                std::lock_guard lock(in_.layout->lock);
                in_.layout->map[label] = WidgetCfg{cfg.enabled, fx, fy, mon, ax, ay};
            }
            last_layout_change_ = now();
            placed_[label] = PlacedSpot{pos.value().x, pos.value().y, true};
        } else {
            const int x = place_axis(cfg.fx, cfg.ax, target.x, target.w, width);
            const int y = place_axis(cfg.fy, cfg.ay, target.y, target.h, height);
            if (placed != placed_.end() && placed->second.x == x && placed->second.y == y) {
                // A hidden window answers the spot last asked for, not one it rests at; it is
                // seen there only once it is shown.
                if (pos.ok()) {
                    const bool seen = placed->second.seen || (!settling(label) && [&] {
                        const auto v = window->is_visible();
                        return v.ok() && v.value();
                    }());
                    placed->second = PlacedSpot{pos.value().x, pos.value().y, seen};
                }
            } else {
                window->set_position(x, y);
                const auto back = window->outer_position();
                // An X11 window manager moves the window after the request has returned: a read
                // that still gives the spot from before the request is not a spot the window took,
                // and kept as placed it would make the next pass see the move as a drag.
                const bool stale = back.ok() && pos.ok() && back.value().x == pos.value().x &&
                                   back.value().y == pos.value().y;
                PlacedSpot spot = back.ok() && !stale ? PlacedSpot{back.value().x, back.value().y} : PlacedSpot{x, y};
                // A move of under 3 px, landing late or not at all, can never read as a drag: the
                // window stays seen, so the player's next drag counts at once.
                spot.seen = placed != placed_.end() && placed->second.seen && pos.ok() &&
                            read_back(PlacedSpot{x, y}, pos.value().x, pos.value().y) == ReadBack::near;
                placed_[label] = spot;
            }
        }

        const auto old = shown_.find(label);
        const bool was_shown = old != shown_.end() && old->second;
        shown_[label] = true;
        // A shown window is mapped again by the switch, and may land a frame's width away: it is
        // placed again on the next pass rather than read back as dragged.
        if (follow_editing(label, *window, editing_) && was_shown) {
            placed_.erase(label);
            switched_at_[label] = pass_;
        }
        if (!was_shown) {
            note_native_id(label, *window);
            window->show();
            if (!panel_up) window->set_always_on_top(true);
            else panel_raise_wanted_ = true;
            emit_to(label, "win-visible", true);
            emit_to(label, "ov-shown", nullptr);
            if (in_.start_nudge) in_.start_nudge(window);
        } else if (pass_ % 10 == 0) {
            const auto v = window->is_visible();
            if (v.ok() && !v.value()) window->show();
            if (!panel_up) window->set_always_on_top(true);
        }
    }
}

void OverlayLoop::sweep_elements(bool settled, bool exclusive, bool focus_flag, bool grace, bool panel_up,
                                 nlohmann::json& items) {
    Desk& desk = *in_.desk;
    bool wanted = shell::DECK_LAYER.load();
    if (!wanted) {
        std::lock_guard lock(in_.layout->lock);
        for (const auto e : LAYOUT_ELEMENTS) {
            const auto it = in_.layout->map.find(std::string(e));
            if (it != in_.layout->map.end() && it->second.enabled) {
                wanted = true;
                break;
            }
        }
    }
    auto window = desk.window("elements");
    if (!window && wanted) {
        window = desk.build_overlay_window("elements");
        if (window) {
            elements_ = Elements{};  // made anew: never shown, no geometry yet
            unmanaged_.erase("elements");
            native_ids_.erase("elements");
        }
    }
    if (!window) {
        items.push_back(item("elements", reason::off, false));
        return;
    }
    if (wanted) {
        elements_.unwanted_since.reset();
    } else {
        if (!elements_.unwanted_since) elements_.unwanted_since = now();
        if (now() - *elements_.unwanted_since > ELEMENTS_KEEP) {
            window->destroy();
            elements_ = Elements{};
            unmanaged_.erase("elements");
            native_ids_.erase("elements");
            return;
        }
    }
    const bool hidden_like_overlays = !settled || exclusive || !area_ || !(focus_flag || grace) || HIDE_ALL.load() ||
                                      shell::STUDIO_ON.load();
    const bool blind = !see_through_.composited && !see_through_.shapes;
    const bool shown = wanted && !hidden_like_overlays && !blind;
    items.push_back(item("elements", shown                  ? reason::shown
                                     : !wanted              ? reason::off
                                     : hidden_like_overlays ? reason::like_overlays
                                                            : reason::no_see_through,
                         shown));
    if (shown) {
        if (!elements_.geometry_applied || !(elements_.geometry == *area_)) {
            window->set_position(area_->x, area_->y);
            window->set_size(std::max(area_->w, 1), std::max(area_->h, 1));
            elements_.geometry = *area_;
            elements_.geometry_applied = true;
        }
        follow_editing("elements", *window, editing_);
        if (!elements_.shown) {
            note_native_id("elements", *window);
            window->set_ignore_cursor_events(true);
            window->show();
            if (!panel_up) window->set_always_on_top(true);
            else panel_raise_wanted_ = true;
            emit_to("elements", "win-visible", true);
            elements_.shown = true;
        } else if (pass_ % 10 == 0 && !panel_up) {
            window->set_always_on_top(true);
        }
    } else if (elements_.shown) {
        window->hide();
        emit_to("elements", "win-visible", false);
        elements_.geometry_applied = false;
        elements_.shown = false;
    }
}

// Over the game no window manager stacks the overlays: one that ranks a focused fullscreen game
// above every "keep above" window would hide them all. While the layout is edited they are its
// windows again, since the window manager carries the drags.
bool OverlayLoop::follow_editing(const std::string& label, OverlayWindow& window, bool editing) {
    const bool unmanaged = !editing;
    const auto it = unmanaged_.find(label);
    if (it != unmanaged_.end() && it->second == unmanaged) return false;
    (void)window.set_unmanaged(unmanaged);
    unmanaged_[label] = unmanaged;
    return true;
}

// For a while after a window went into or out of the window manager's hands the manager may
// still move it (its frame given back, the window placed by its rules), so it is not yet seen at
// any spot.
bool OverlayLoop::settling(const std::string& label) const {
    const auto it = switched_at_.find(label);
    return it != switched_at_.end() && pass_ - it->second < SWITCH_SETTLE_PASSES;
}

// Read when the window turns shown: a window made again under the same label has a new id.
void OverlayLoop::note_native_id(const std::string& label, OverlayWindow& window) {
    const auto id = window.native_id();
    if (id.ok() && id.value() != 0) native_ids_[label] = id.value();
    else native_ids_.erase(label);
}

StackWish OverlayLoop::stack_wish(bool found, bool panel_up, const std::shared_ptr<OverlayWindow>& hub) {
    StackWish wish;
    if (found && in_.watch.pid) wish.game_pid = *in_.watch.pid;
    const auto add = [&](const std::string& label) {
        const auto u = unmanaged_.find(label);
        if (u == unmanaged_.end() || !u->second) return;
        if (!native_ids_.count(label))
            if (const auto w = in_.desk->window(label)) note_native_id(label, *w);
        if (const auto id = native_ids_.find(label); id != native_ids_.end()) wish.overlays.push_back(id->second);
    };
    for (const auto& w : shell::OVERLAY_WIDGETS) {
        const std::string label(w.label);
        const auto s = shown_.find(label);
        if (s != shown_.end() && s->second) add(label);
    }
    if (elements_.shown) add("elements");
    if (panel_up && hub && !wish.overlays.empty()) {
        if (hub_native_id_ == 0) {
            const auto id = hub->native_id();
            if (id.ok()) hub_native_id_ = id.value();
        }
        wish.panel = hub_native_id_;
    }
    return wish;
}

std::optional<Restack> plan_restack(const std::vector<platform::StackedWindow>& order, const StackWish& wish) {
    // Positions in the order, topmost first; overlays it does not hold are left out.
    std::vector<std::pair<std::size_t, std::uint64_t>> overlays;
    for (const auto id : wish.overlays)
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i].id == id) {
                overlays.emplace_back(i, id);
                break;
            }
    if (overlays.empty()) return std::nullopt;
    std::sort(overlays.begin(), overlays.end());
    Restack plan;
    for (const auto& [i, id] : overlays) plan.windows.push_back(id);
    const std::size_t highest = overlays.front().first, lowest = overlays.back().first;

    if (wish.panel != 0) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i].id == wish.panel || order[i].client == wish.panel) {
                if (highest > i) return std::nullopt;
                plan.below = order[i].id;
                return plan;
            }
    }
    if (wish.game_pid == 0) return std::nullopt;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].pid == wish.game_pid) {
            if (lowest < i) return std::nullopt;
            return plan;
        }
    return std::nullopt;
}

void StackKeeper::want(StackWish wish) {
    {
        std::lock_guard lock(lock_);
        if (wish == wish_) return;
        wish_ = std::move(wish);
    }
    if (auto* w = waker_.load()) w->wake();
}

StackWish StackKeeper::wish() const {
    std::lock_guard lock(lock_);
    return wish_;
}

bool StackKeeper::check(platform::OtherWindows& windows) {
    const StackWish w = wish();
    if (w.overlays.empty()) return false;
    const auto plan = plan_restack(windows.stacking_order(), w);
    if (!plan) return false;
    windows.restack(plan->windows, plan->below);
    return true;
}

void StackKeeper::run(platform::OtherWindows& windows, const std::function<void(std::chrono::milliseconds)>& sleep,
                      std::chrono::milliseconds settle) {
    waker_.store(&windows);
    for (;;) {
        bool restacked = false;
        try {
            restacked = check(windows);
        } catch (...) {
            // the next change tries again
        }
        if (restacked) sleep(settle);
        // Without overlays to keep there is nothing to look at until the wish changes.
        (void)windows.wait_for_restack(wish().overlays.empty() ? std::chrono::milliseconds(5000)
                                                                : std::chrono::milliseconds(1000));
    }
}

void overlay_visibility_loop(OverlayLoop& loop, const std::function<void(unsigned ms)>& sleep) {
    unsigned next = 200;
    for (;;) {
        sleep(next);
        try {
            next = loop.pass();
        } catch (...) {
            next = 200;  // a failed pass is tried again
        }
    }
}

}  // namespace overlay
