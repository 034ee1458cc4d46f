#include "overlay/click_through.h"

#include <algorithm>

namespace overlay {

void set_hit_regions(const std::string& label, bool interactive, std::vector<framework::Rect> rects) {
    std::lock_guard lock(HIT_REGIONS.lock);
    std::erase_if(HIT_REGIONS.list, [&](const HitRegion& r) { return r.label == label; });
    HIT_REGIONS.list.push_back(HitRegion{label, interactive, std::move(rects)});
}

bool rect_contains(const framework::Rect& r, int origin_x, int origin_y, int cx, int cy) {
    const std::int64_t left = std::int64_t(origin_x) + r.x;
    const std::int64_t top = std::int64_t(origin_y) + r.y;
    return left <= cx && cx < left + r.width && top <= cy && cy < top + r.height;
}

void ClickThrough::cycle(std::optional<std::pair<int, int>> cursor, const Request& request) {
    if (!cursor) return;
    std::vector<OverlayOrigin> origins;
    {
        std::lock_guard lock(OVERLAY_ORIGINS.lock);
        origins = OVERLAY_ORIGINS.list;
    }
    std::vector<HitRegion> regions;
    {
        std::lock_guard lock(HIT_REGIONS.lock);
        regions = HIT_REGIONS.list;
    }
    const auto [cx, cy] = *cursor;
    for (const auto& origin : origins) {
        const auto entry = std::find_if(regions.begin(), regions.end(),
                                        [&](const HitRegion& r) { return r.label == origin.label; });
        if (entry == regions.end()) continue;
        if (entry->interactive) {
            last_.erase(origin.label);
            continue;
        }
        const bool inside = std::any_of(entry->rects.begin(), entry->rects.end(), [&](const framework::Rect& r) {
            return rect_contains(r, origin.x, origin.y, cx, cy);
        });
        const bool pass_through = !inside;
        const auto last = last_.find(origin.label);
        if (last != last_.end() && last->second == pass_through) continue;
        request(origin.label, pass_through);
        last_[origin.label] = pass_through;
    }
}

}  // namespace overlay
