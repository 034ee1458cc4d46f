// Positions and sizes as windows and monitors report them. Physical values are device pixels;
// logical ones are divided by the monitor's scale factor.
#pragma once

#include <cstdint>
#include <string>

namespace framework {

struct PhysicalPosition {
    int x = 0;
    int y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

// A position or size given in either unit (the pages may send both).
struct Position {
    bool logical = false;
    double x = 0;
    double y = 0;
};

struct Size {
    bool logical = false;
    double width = 0;
    double height = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Whether the desktop shows what lies under a transparent window: `composited` when a compositor
// blends it, else `shapes` when the display can cut a window to a region.
struct SeeThrough {
    bool composited = false;
    bool shapes = false;
    bool operator==(const SeeThrough&) const = default;
};


struct Monitor {
    std::string name;  // the output's connector name ("HDMI-1", "screen" under Xvfb)
    PhysicalPosition position;
    PhysicalSize size;
    Rect work_area;  // what panels and docks leave free, physical pixels
    double scale_factor = 1.0;
};

}  // namespace framework
