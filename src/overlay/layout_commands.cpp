/*
 * Carries out the layout commands on the shared widget map. A change looks its label up under the
 * map's lock, edits the entry, and hands the whole map to the saver before the lock is released;
 * labels the map lacks are ignored. Tray ticks follow the enabled flag. The overlay loop reads the
 * same map on its passes, so windows appear, vanish or move there and not here. Popping a box out
 * is the exception: it uses its own set of labels and moves the window at once.
 */
#include "overlay/layout_commands.h"

#include <algorithm>

#include "overlay/layout.h"
#include "overlay/loop.h"

namespace overlay {

namespace {

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The callers hold the layout lock. An entry whose item is null is skipped, and a tick that fails
// does not stop the change.
void tick(shell::SharedState& sh, const std::string& label, bool on) {
    for (auto& [name, item] : sh.tray_checks)
        if (name == label && item) (void)item->set_checked(on);
}

void apply_widget_enabled(shell::SharedState& sh, const std::string& label, bool value, const Saver& save) {
    std::lock_guard lock(sh.widget_cfg->lock);
    const auto it = sh.widget_cfg->map.find(label);
    if (it == sh.widget_cfg->map.end()) return;
    it->second.enabled = value;
    tick(sh, label, value);
    if (save) save(sh.widget_cfg->map);
}

}  // namespace

std::string get_overlay_cfg(shell::SharedState& sh) {
    shell::WidgetMap copy;
    {
        // Only the copy is made under the lock, so building the text does not hold up the overlay
        // loop.
        std::lock_guard lock(sh.widget_cfg->lock);
        copy = sh.widget_cfg->map;
    }
    return write_layout_compact(copy);
}

std::optional<std::string> set_overlay_cfg(shell::SharedState& sh, const shell::WidgetMap& cfg,
                                           const Saver& save) {
    std::lock_guard lock(sh.widget_cfg->lock);
    for (const auto& [label, given] : cfg) {
        const auto it = sh.widget_cfg->map.find(label);
        if (it == sh.widget_cfg->map.end()) continue;
        // Fractions and anchors are brought into 0 to 1, so 1.2 is stored as 1. Labels in the map
        // that cfg does not mention keep their entries.
        it->second = shell::WidgetCfg{given.enabled, clamp01(given.fx), clamp01(given.fy), given.mon,
                                      clamp01(given.ax), clamp01(given.ay)};
        tick(sh, label, given.enabled);
    }
    if (!save) return std::nullopt;
    return save(sh.widget_cfg->map);
}

void set_widget_enabled(shell::SharedState& sh, const std::string& label, bool enabled, const Saver& save) {
    apply_widget_enabled(sh, label, enabled, save);
}

void toggle_widget(shell::SharedState& sh, const std::string& label, const Saver& save) {
    if (label == "all") {
        bool was = HIDE_ALL.load();
        // A failed exchange reloads was with the current value, so the loop ends after exactly one
        // flip even if another thread changed the flag meanwhile. Neither the map nor the file is
        // touched.
        while (!HIDE_ALL.compare_exchange_weak(was, !was)) {
        }
        return;
    }
    bool current;
    {
        // The lock ends with this block because apply_widget_enabled takes it again itself.
        std::lock_guard lock(sh.widget_cfg->lock);
        const auto it = sh.widget_cfg->map.find(label);
        if (it == sh.widget_cfg->map.end()) return;
        current = it->second.enabled;
    }
    apply_widget_enabled(sh, label, !current, save);
}

void set_widget_position(shell::SharedState& sh, const std::string& label, double fx, double fy,
                         std::optional<double> ax, std::optional<double> ay, const Saver& save) {
    std::lock_guard lock(sh.widget_cfg->lock);
    const auto it = sh.widget_cfg->map.find(label);
    if (it == sh.widget_cfg->map.end()) return;
    auto& c = it->second;
    c.fx = clamp01(fx);
    c.fy = clamp01(fy);
    // Without an anchor the fraction means the window's left or top edge.
    c.ax = ax ? clamp01(*ax) : 0;
    c.ay = ay ? clamp01(*ay) : 0;
    // With no monitor named, the loop measures the fractions against the game's area again.
    c.mon.reset();
    if (save) save(sh.widget_cfg->map);
}

void reset_widget_position(shell::SharedState& sh, const std::string& label, const Saver& save) {
    const auto defaults = default_widget_cfgs();
    const auto d = defaults.find(label);
    std::lock_guard lock(sh.widget_cfg->lock);
    const auto it = sh.widget_cfg->map.find(label);
    // Needs a default to return to as well as a current entry. The enabled flag is left as it is.
    if (it == sh.widget_cfg->map.end() || d == defaults.end()) return;
    it->second.fx = d->second.fx;
    it->second.fy = d->second.fy;
    it->second.ax = d->second.ax;
    it->second.ay = d->second.ay;
    it->second.mon.reset();
    if (save) save(sh.widget_cfg->map);
}

void pop_state(shell::SharedState& sh, Desk& desk, const std::string& label, bool open) {
    {
        std::lock_guard lock(sh.popped_labels->lock);
        if (!open) {
            sh.popped_labels->labels.erase(label);
            return;
        }
        // Entered before the window is moved: the loop leaves popped labels where they are and
        // does not read their moves as drags. The label stays in even if the window cannot be read
        // below.
        sh.popped_labels->labels.insert(label);
    }
    const auto window = desk.window(label);
    if (!window) return;
    const auto pos = window->outer_position();
    const auto size = window->outer_size();
    if (!pos.ok() || !size.ok()) return;
    const auto monitors = desk.monitors();
    if (!monitors.ok()) return;
    const std::int64_t x = pos.value().x, y = pos.value().y;
    const std::int64_t w = size.value().width, h = size.value().height;
    // The monitor is chosen by a point in the middle of the window's top edge, 8 px down. If no
    // work area holds that point, the window stays put.
    const std::int64_t px = x + w / 2, py = y + 8;
    for (const auto& m : monitors.value()) {
        const auto& a = m.work_area;
        if (!(a.x <= px && px < std::int64_t(a.x) + a.width && a.y <= py && py < std::int64_t(a.y) + a.height)) continue;
        // The far edge keeps an 8 px margin: in a work area from 0 to 1920, a 400 px box at 1700
        // moves to 1512. The outer max comes last, so a box larger than the area starts at its
        // near edge.
        const std::int64_t nx = std::max<std::int64_t>(a.x, std::min<std::int64_t>(x, std::int64_t(a.x) + a.width - w - 8));
        const std::int64_t ny = std::max<std::int64_t>(a.y, std::min<std::int64_t>(y, std::int64_t(a.y) + a.height - h - 8));
        if (nx != x || ny != y) window->set_position(int(nx), int(ny));
        return;
    }
}

}  // namespace overlay
