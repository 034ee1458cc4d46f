// Click-through: where each overlay page has its own controls, where the loop placed each shown
// overlay window, and the thread that lets the mouse through everywhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/geometry.h"

namespace overlay {

struct HitRegion {
    std::string label;
    bool interactive = false;
    std::vector<framework::Rect> rects;  // window-relative, physical pixels
    // What the page paints, the same way; nothing when it said nothing (the whole window).
    std::optional<std::vector<framework::Rect>> drawn;
};

struct OverlayOrigin {
    std::string label;
    int x = 0, y = 0;
    bool operator==(const OverlayOrigin&) const = default;
};

struct HitRegions {
    std::mutex lock;
    std::vector<HitRegion> list;
};
struct OverlayOrigins {
    std::mutex lock;
    std::vector<OverlayOrigin> list;
};
inline HitRegions HIT_REGIONS;
inline OverlayOrigins OVERLAY_ORIGINS;

// One entry per label: the old one goes, the new one is appended.
void set_hit_regions(const std::string& label, bool interactive, std::vector<framework::Rect> rects,
                     std::optional<std::vector<framework::Rect>> drawn = std::nullopt);

// Left and top edges inside, right and bottom outside. Sums in 64 bits: pages may send values
// near the ends of the 32-bit range.
bool rect_contains(const framework::Rect& r, int origin_x, int origin_y, int cx, int cy);

// One cycle of the loop after its sleep, over copies of the two lists. `request` asks a window by
// label to let the mouse through (true) or take it (false); it answers false when there is no
// window of that label. The last-request map belongs to the caller's thread.
// The same cycle hands each shown window the region its page paints, once per change (`shape`),
// so that a desktop without a compositor cuts the window to it; a window shown again gets it again.
class ClickThrough {
public:
    using Request = std::function<bool(const std::string& label, bool pass_through)>;
    using Shape = std::function<void(const std::string& label, const std::optional<std::vector<framework::Rect>>& drawn)>;
    using Cursor = std::optional<std::pair<int, int>>;
    void cycle(Cursor cursor, const Request& request, const Shape& shape = {});
    // The same with the cursor read only when a listed window has regions to test it against: with
    // no overlay shown, or none that reported regions, the cycle asks the X server nothing.
    void cycle(const std::function<Cursor()>& read_cursor, const Request& request, const Shape& shape = {});
    const std::map<std::string, bool>& last_requests() const { return last_; }
    const std::map<std::string, std::optional<std::vector<framework::Rect>>>& last_shapes() const { return shapes_; }

private:
    std::map<std::string, bool> last_;
    std::map<std::string, std::optional<std::vector<framework::Rect>>> shapes_;
};

}  // namespace overlay
