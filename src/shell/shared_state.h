// The one state every command may receive as `sh`, and the process-wide flags the shell's
// commands and handlers read and write. The overlay, stream and cursor subsystems share them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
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

// One text that several threads replace and copy whole; the lock is held only for that.
class LockedText {
  public:
    LockedText() = default;
    explicit LockedText(std::string text) : text_(std::move(text)) {}
    std::string get() const {
        std::lock_guard guard(lock_);
        return text_;
    }
    void set(std::string text) {
        std::lock_guard guard(lock_);
        text_.swap(text);
    }
    bool empty() const {
        std::lock_guard guard(lock_);
        return text_.empty();
    }

  private:
    mutable std::mutex lock_;
    std::string text_;
};

// The stream server's state: one per process, shared by the commands, the overlay loop, the
// server thread and its requests. Each text and the port has a lock of its own and no one holds
// two at once; the flags and the game's size and scale are single atomic values.
struct StreamState {
    std::string key;                                   // fixed once the state is shared
    std::optional<std::filesystem::path> settings_path;  // none: stream.json is never written
    LockedText stream_json;
    LockedText deck_json;
    LockedText token;
    LockedText native{"[]"};  // a JSON array of the labels the program's own windows draw
    struct {
        mutable std::mutex lock;
        std::uint16_t value = 0;
    } port;
    std::atomic<std::uint32_t> game_w{0}, game_h{0};
    std::atomic<std::uint32_t> scale{1000};  // thousandths of the game monitor's display scale
    std::atomic<bool> enabled{false};
    std::atomic<bool> alive{false};
    std::atomic<bool> active{false};
    std::atomic<bool> running{false};
    std::atomic<bool> editing{false};

    std::uint16_t port_value() const {
        std::lock_guard guard(port.lock);
        return port.value;
    }
    void set_port(std::uint16_t value) {
        std::lock_guard guard(port.lock);
        port.value = value;
    }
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
// When the stream server last heard the in-game counter page's probe (ms since 1970; 0: never).
inline std::atomic<std::uint64_t> INGAME_LAST_SEEN_MS{0};
// Set by the overlay loop while the duel deck can be drawn over the game on this screen.
inline std::atomic<bool> DECK_SCREEN{false};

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
