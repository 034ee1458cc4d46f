#include "overlay/banner.h"

#include <algorithm>

#include "overlay/loop.h"
#include "platform/unicode_classes.h"

namespace overlay {

namespace {

// The code point at the start of a valid UTF-8 text and its length; nothing when the text does
// not start with one.
std::optional<std::pair<char32_t, std::size_t>> first_code_point(std::string_view s) {
    if (s.empty()) return std::nullopt;
    const auto c = static_cast<unsigned char>(s[0]);
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > s.size()) return std::nullopt;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t i = 1; i < len; ++i) {
        const auto d = static_cast<unsigned char>(s[i]);
        if ((d & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (d & 0x3F);
    }
    return std::pair{cp, len};
}

}  // namespace

BannerTimer::~BannerTimer() {
    {
        std::lock_guard lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void BannerTimer::arm(std::chrono::milliseconds after, std::uint64_t number, Hide hide) {
    {
        std::lock_guard lock(lock_);
        deadline_ = std::chrono::steady_clock::now() + after;
        number_ = number;
        hide_ = std::move(hide);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void BannerTimer::run() {
    std::unique_lock lock(lock_);
    while (!stop_) {
        if (!deadline_) {
            wake_.wait(lock);
            continue;
        }
        const auto when = *deadline_;
        if (wake_.wait_until(lock, when) == std::cv_status::no_timeout && deadline_ != when) continue;
        if (stop_ || !deadline_ || std::chrono::steady_clock::now() < *deadline_) continue;
        deadline_.reset();
        Hide hide = std::move(hide_);
        const std::uint64_t number = number_;
        lock.unlock();
        try {
            if (hide && BANNER_SEQ.load() == number) hide();
        } catch (...) {
            // the window may be gone; the next banner shows it again
        }
        lock.lock();
    }
}

BannerTimer& banner_timer() {
    static BannerTimer timer;
    return timer;
}

std::chrono::milliseconds banner_duration(std::uint64_t ms) {
    return std::chrono::milliseconds(std::clamp<std::uint64_t>(ms, 1500, 60000));
}

bool banner_show(Desk& desk, const OsuWindowRect& area, const std::string& text, std::uint64_t ms,
                 BannerTimer& timer) {
    const auto banner = desk.window("banner");
    if (!banner || !BANNER_PAGE_READY.load()) return false;
    if (OSU_EXCLUSIVE.load()) return false;
    const std::uint64_t number = BANNER_SEQ.fetch_add(1) + 1;
    (void)desk.emit_to("banner", "banner-text", text);
    const auto size = banner->outer_size();
    if (area.found && size.ok()) {
        const std::int64_t x = std::int64_t(area.x) + (std::int64_t(area.w) - std::int64_t(size.value().width)) / 2;
        (void)banner->set_position(static_cast<int>(x), area.y + 24);
    }
    (void)banner->set_ignore_cursor_events(true);
    // A refused show answers false, or the hub would think the line is up and skip its own
    // fallback.
    const bool shown = banner->show().ok();
    if (shown) (void)banner->set_always_on_top(true);
    // Armed either way: this number has taken the window from the banner before it, whose own
    // end no longer hides it, so without this an earlier line would stay up for good.
    timer.arm(banner_duration(ms), number, [banner] { (void)banner->hide(); });
    return shown;
}

nlohmann::json toast_card(const std::string& text) {
    std::string icon = "\xF0\x9F\x94\x94";  // 🔔
    std::string title = text;
    const auto space = text.find(' ');
    if (space != std::string::npos && space > 0) {
        const auto cp = first_code_point(text);
        if (cp && cp->second == space && !platform::is_letter_or_digit(cp->first)) {
            icon = text.substr(0, space);
            title = text.substr(space + 1);
        }
    }
    return nlohmann::json{{"id", "toast"}, {"icon", icon}, {"title", title}, {"text", ""}, {"ttl", 3600},
                          {"actions", nlohmann::json::array()}};
}

}  // namespace overlay
