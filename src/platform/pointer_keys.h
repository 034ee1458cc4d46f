// The pointer and the keyboard as the cursor sampler reads them: the pointer's position and
// buttons, whether keys named by Windows virtual-key codes are held, and the owner of the
// foreground window. One instance per thread: each holds its own display connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// Virtual-key codes of the two pointer buttons.
inline constexpr std::uint32_t VK_LEFT_BUTTON = 0x01;
inline constexpr std::uint32_t VK_RIGHT_BUTTON = 0x02;

struct PointerReading {
    int x = 0, y = 0;    // screen pixels
    bool left = false;   // first button held
    bool right = false;  // third (right) button held
};

class PointerKeys {
  public:
    virtual ~PointerKeys() = default;
    // Nothing when the pointer cannot be read (not on this display's screen, no display).
    virtual std::optional<PointerReading> pointer() = 0;
    // Whether each of the two keys is held, read together (one look at the keyboard); a code no
    // key of the current layout carries is never held.
    virtual std::pair<bool, bool> keys_held(std::uint32_t key1, std::uint32_t key2) = 0;
    // pointer() and keys_held() in one look, asked together where the system allows.
    struct Reading {
        std::optional<PointerReading> pointer;
        std::pair<bool, bool> keys;
    };
    virtual Reading pointer_and_keys(std::uint32_t key1, std::uint32_t key2) {
        auto p = pointer();
        return {p, keys_held(key1, key2)};
    }
    // Looks the codes' keys up again in the current keyboard layout.
    virtual void reload_layout() {}
    // False only when no key, button, layout or input device can have changed since the last
    // pointer_and_keys(), so that a new one would read the same: the system told of none. The
    // first call starts listening and answers true; a reader that cannot tell always does.
    virtual bool inputs_may_have_changed() { return true; }
    // The owner of the foreground window (0: none, or it names no process), followed from what
    // the window manager announces instead of asked for on every call; nothing when this reader
    // cannot follow it (OtherWindows::foreground_pid asks then).
    virtual std::optional<std::uint32_t> foreground_pid() { return std::nullopt; }
};

// Nothing when there is no display to talk to.
std::unique_ptr<PointerKeys> open_pointer_keys();

// The mouse's raw moves, reported on a thread of the listener's own.
struct RawReport {
    bool absolute = false;  // a tablet or touch device: a position, not a move
    double x = 0, y = 0;    // the move in device counts, or the position as a fraction 0..1
};

// Screen geometry the raw positions of absolute devices refer to.
struct RawScreens {
    int desktop_x = 0, desktop_y = 0, desktop_w = 0, desktop_h = 0;  // the whole root window
    int primary_w = 0, primary_h = 0;                                // the primary output
};

class RawMouseListener {
  public:
    virtual ~RawMouseListener() = default;
    // Sets up and then hands every raw report of the system's pointers to `report` until the
    // display goes away; false when setting up failed (no display, no XInput 2.2).
    virtual bool run(const std::function<void(const RawReport&)>& report) = 0;
};

std::unique_ptr<RawMouseListener> make_raw_mouse_listener();
// Nothing when there is no display.
std::optional<RawScreens> raw_screens();

}  // namespace platform
