/*
 * Decides for each listed overlay window whether the mouse goes through it, from the page's
 * reported rectangles, the window's origin and the cursor. The two global lists have a lock each;
 * a cycle copies both and works on the copies, so neither lock is held while the callbacks run.
 * Shapes are handed out before the cursor is read, and both callbacks are skipped when the value
 * equals the one remembered for that label.
 */
#include "overlay/click_through.h"

#include <algorithm>

namespace overlay {

void set_hit_regions(const std::string& label, bool interactive, std::vector<framework::Rect> rects,
                     std::optional<std::vector<framework::Rect>> drawn) {
    std::lock_guard lock(HIT_REGIONS.lock);
    // Removal and append happen under one lock, so a copy taken by a cycle never finds the label
    // missing in between or listed twice.
    std::erase_if(HIT_REGIONS.list, [&](const HitRegion& r) { return r.label == label; });
    HIT_REGIONS.list.push_back(HitRegion{label, interactive, std::move(rects), std::move(drawn)});
}

bool rect_contains(const framework::Rect& r, int origin_x, int origin_y, int cx, int cy) {
    // With origin_x 100, r.x 20 and width 50, left is 120: cx 120 to 169 is inside and 170 is
    // outside. A width or height of 0 contains no point.
    const std::int64_t left = std::int64_t(origin_x) + r.x;
    const std::int64_t top = std::int64_t(origin_y) + r.y;
    return left <= cx && cx < left + r.width && top <= cy && cy < top + r.height;
}

namespace {

struct Lists {
    std::vector<OverlayOrigin> origins;
    std::vector<HitRegion> regions;
};

Lists copy_lists() {
    Lists out;
    {
        std::lock_guard lock(OVERLAY_ORIGINS.lock);
        out.origins = OVERLAY_ORIGINS.list;
    }
    // Taken after the first lock is released, so the two copies can be from different moments and
    // a label may be in only one of them.
    std::lock_guard lock(HIT_REGIONS.lock);
    out.regions = HIT_REGIONS.list;
    return out;
}

// The pointer leads into lists and is valid only while that copy lives unchanged.
const HitRegion* regions_of(const Lists& lists, const std::string& label) {
    const auto entry = std::find_if(lists.regions.begin(), lists.regions.end(),
                                    [&](const HitRegion& r) { return r.label == label; });
    return entry == lists.regions.end() ? nullptr : &*entry;
}

}  // namespace

void ClickThrough::cycle(Cursor cursor, const Request& request, const Shape& shape) {
    cycle([&cursor] { return cursor; }, request, shape);
}

void ClickThrough::cycle(const std::function<Cursor()>& read_cursor, const Request& request, const Shape& shape) {
    const Lists lists = copy_lists();
    if (shape) {
        // A window no longer listed is hidden; shown again, it may be a new window of that label.
        std::erase_if(shapes_, [&](const auto& kept) {
            return std::none_of(lists.origins.begin(), lists.origins.end(),
                                [&](const OverlayOrigin& o) { return o.label == kept.first; });
        });
        for (const auto& origin : lists.origins) {
            const HitRegion* entry = regions_of(lists, origin.label);
            if (!entry) continue;
            const auto kept = shapes_.find(origin.label);
            // A label without a record differs from one recorded as nullopt, so a newly shown
            // window gets its shape call even when its page named no region.
            if (kept != shapes_.end() && kept->second == entry->drawn) continue;
            shape(origin.label, entry->drawn);
            shapes_[origin.label] = entry->drawn;
        }
    }
    // Without a window that has an entry the cycle would do nothing whatever the cursor says.
    const bool any = std::any_of(lists.origins.begin(), lists.origins.end(),
                                 [&](const OverlayOrigin& o) { return regions_of(lists, o.label) != nullptr; });
    if (!any) return;
    const Cursor cursor = read_cursor();
    if (!cursor) return;
    const auto [cx, cy] = *cursor;
    for (const auto& origin : lists.origins) {
        const HitRegion* entry = regions_of(lists, origin.label);
        if (!entry) continue;
        if (entry->interactive) {
            // Forgetting the last request makes the first tested cycle after interactive use send
            // one again, whatever was sent before.
            last_.erase(origin.label);
            continue;
        }
        const bool inside = std::any_of(entry->rects.begin(), entry->rects.end(), [&](const framework::Rect& r) {
            return rect_contains(r, origin.x, origin.y, cx, cy);
        });
        // An entry with no rectangles gives inside false, so the whole window lets the mouse
        // through.
        const bool pass_through = !inside;
        const auto last = last_.find(origin.label);
        if (last != last_.end() && last->second == pass_through) continue;
        request(origin.label, pass_through);
        last_[origin.label] = pass_through;
    }
}

}  // namespace overlay
