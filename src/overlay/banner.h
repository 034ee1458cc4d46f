// The one-line banner over the game and the pop-up card that mirrors the hub's toasts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "overlay/desk.h"
#include "overlay/osu_window.h"

namespace overlay {

inline std::atomic<std::uint64_t> BANNER_SEQ{0};
// The banner's page has loaded and listens for `banner-text` (it says so with `banner-ready`).
// Until then a shown window would be an empty one, and the hub must show the line itself.
inline std::atomic<bool> BANNER_PAGE_READY{false};
inline constexpr std::string_view BANNER_READY_EVENT = "banner-ready";

// Hides the banner when the newest banner's time is up. One thread serves every banner: a newer
// banner moves the deadline, so only the newest one's end hides the window.
class BannerTimer {
public:
    using Hide = std::function<void()>;
    ~BannerTimer();
    void arm(std::chrono::milliseconds after, std::uint64_t number, Hide hide);

private:
    void run();
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::uint64_t number_ = 0;
    Hide hide_;
    bool stop_ = false;
    std::thread thread_;
};

BannerTimer& banner_timer();

// The banner's time, kept between 1.5 s and 60 s.
std::chrono::milliseconds banner_duration(std::uint64_t ms);

// Shows the text centred 24 px below the top of the game (or the primary monitor) without taking
// the focus. False when nothing was shown: no banner window, its page not there to show the
// line, exclusive fullscreen, or the window refused to show.
bool banner_show(Desk& desk, const OsuWindowRect& area, const std::string& text, std::uint64_t ms,
                 BannerTimer& timer);

// The card {id "toast", icon, title, text "", ttl 3600, actions []}: a leading symbol and a space
// give the icon, else the bell.
nlohmann::json toast_card(const std::string& text);

}  // namespace overlay
