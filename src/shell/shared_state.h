// The one state every command may receive as `sh`, and the process-wide flags the shell's
// commands and handlers read and write. The overlay, stream and cursor subsystems share them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/geometry.h"
#include "shell/host.h"
#include "shell/widget_cfg.h"

namespace shell {

// The stream server's state as far as the shell touches it (the stream subsystem owns the rest).
struct StreamState {
    std::mutex lock;
    std::string key;
    std::string stream_json;
    std::string deck_json;
    std::string token;
    std::uint16_t port = 0;
    std::int32_t game_w = 0, game_h = 0, game_scale = 1000;
    std::atomic<bool> enabled{false};
    std::atomic<bool> alive{false};
};

struct LockedWidgetMap {
    std::mutex lock;
    WidgetMap map;
};

struct LockedLabels {
    std::mutex lock;
    std::set<std::string> labels;
};

struct SharedState {
    std::vector<std::pair<std::string, std::shared_ptr<CheckItemPort>>> tray_checks;
    std::shared_ptr<LockedWidgetMap> widget_cfg = std::make_shared<LockedWidgetMap>();
    std::shared_ptr<std::atomic<bool>> edit_mode = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LockedLabels> popped_labels = std::make_shared<LockedLabels>();
    std::shared_ptr<StreamState> stream_state = std::make_shared<StreamState>();
};

// The hub's place as it was when it last went away in window mode.
struct HubGeometry {
    framework::PhysicalPosition position;
    framework::PhysicalSize size;
    std::string monitor;
};

// Process-wide flags: single bytes read and written without a lock.
inline std::atomic<std::uint8_t> HUB_STATE{0};  // 0 overlay mode, else window mode
inline std::atomic<bool> BACKDROP_ON{false};
inline std::atomic<bool> STUDIO_ON{false};
inline std::atomic<bool> FORCE_EXCLUSIVE{false};
inline std::atomic<bool> FULLSCREEN_HUB{true};
inline std::atomic<bool> CFG_WAS_SAVED{false};
inline std::atomic<bool> DECK_LAYER{false};
inline std::atomic<std::uint8_t> DECK_KEYS{0};
inline std::atomic<std::uint8_t> DECK_KEY_MODE{0};
inline std::atomic<bool> TYPING_MODE{false};
inline std::atomic<std::uint64_t> LAST_HUB_KEY_MS{0};

// Records of more than one field, each behind its own lock.
struct PendingDeepLink {
    std::mutex lock;
    std::optional<std::string> link;
};
inline PendingDeepLink PENDING_DEEP_LINK;

struct HubMode {
    std::mutex lock;  // HUB_MODE_LOCK
    bool was_visible = false;
    bool was_maximized = false;
    std::optional<HubGeometry> geometry;  // HUB_GEOMETRY
};
inline HubMode HUB_MODE;

struct AppHotkeys {
    std::mutex lock;
    std::optional<std::string> hub_key;  // the key the player chose; none: "Shift+KeyO"
};
inline AppHotkeys APP_HOTKEYS;

// Back to the values at start (tests).
void reset_process_flags();

}  // namespace shell
