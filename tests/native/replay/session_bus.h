// A session bus of the test's own, so nothing the desktop code starts (GLib would otherwise
// launch a bus of its own tied to the X server) outlives or ends the test.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>

#include "overlay/x11_session.h"

namespace replay_testing {

// Starts dbus-daemon on a socket in `dir` and points DBUS_SESSION_BUS_ADDRESS at it; false when
// it did not come up.
inline bool start_session_bus(const std::filesystem::path& dir, overlay::testing::Child& bus) {
    const std::string socket = (dir / "bus").string();
    bus = overlay::testing::spawn(
        "/usr/bin/dbus-daemon",
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
        (dir / "bus.log").string());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    return overlay::testing::wait_for([&] { return std::filesystem::exists(socket); });
}

// GLib ends the process when the session bus goes away under it: it is told not to first.
inline void stop_session_bus(overlay::testing::Child& bus) {
    if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(c, FALSE);
        g_object_unref(c);
    }
    bus.stop();
}

}  // namespace replay_testing
