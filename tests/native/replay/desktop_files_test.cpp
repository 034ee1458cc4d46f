// The desktop's trash and file manager with the test's own folders and session bus: a trashed
// file lands in the data folder's Trash with its .trashinfo, and ShowItems gets the file's URI
// whatever characters its name holds.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <thread>

#include "files_test_kit.h"
#include "overlay/x11_session.h"
#include "session_bus.h"
#include "platform/desktop_files.h"

using namespace replay_testing;

namespace {

// Runs the real trash and file manager calls inside a temporary home folder and a session bus
// started for the whole suite; if that bus does not start, the tests are skipped. For the second
// test the process plays the file manager itself: it registers an object built from this interface
// description, takes the well-known name, and on_call records the URIs it is sent. The call under
// test runs on its own thread, because the test's thread has to serve the request.
const char* const FILE_MANAGER_XML =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method></interface></node>";

class DesktopFilesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        // GLib reads these once, at its first look: before anything else here runs.
        ::setenv("HOME", folder->path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder->path() / "data").c_str(), 1);
        if (!start_session_bus(folder->path(), bus)) why = "no session bus";
    }
    static void TearDownTestSuite() {
        // The bus was started with this folder's path, so it is stopped before the folder is
        // deleted.
        stop_session_bus(bus);
        delete folder;
    }
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so no test goes looking
        // for a bus that is not there.
        if (!why.empty()) GTEST_SKIP() << why;
    }
    static inline TempFolder* folder = nullptr;
    static inline overlay::testing::Child bus;
    static inline std::string why;
};

TEST_F(DesktopFilesTest, TrashedFileLandsInTheTrashWithItsInfo) {
    // Spaces, quotes, a semicolon and a dollar sign are all legal in a file name but would be
    // split or expanded by a shell.
    const fs::path video = folder->path() / "Videos" / "Mireloquin" / "run \"1\"; $x.mp4";
    write_file(video, "video");
    EXPECT_EQ(platform::move_to_trash(video.string()), std::nullopt);
    EXPECT_FALSE(fs::exists(video));
    const fs::path trash = folder->path() / "data" / "Trash";
    EXPECT_EQ(read_all(trash / "files" / video.filename()), "video");
    // The suffix follows the whole file name, extension included: the info file ends in
    // .mp4.trashinfo.
    const std::string info = read_all(trash / "info" / (video.filename().string() + ".trashinfo"));
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    // A file that does not exist has to give an error text; nullopt stands for success.
    EXPECT_NE(platform::move_to_trash((folder->path() / "gone.mp4").string()), std::nullopt);
}

struct Recorded {
    std::vector<std::string> uris;
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* recorded = static_cast<Recorded*>(data);
    if (g_strcmp0(method, "ShowItems") == 0) {
        GVariantIter* iter = nullptr;
        const gchar* startup = nullptr;
        // The iterator is allocated here and has to be freed below. The strings read with &s
        // belong to the message, so each URI is copied into a std::string.
        g_variant_get(parameters, "(as&s)", &iter, &startup);
        const gchar* uri = nullptr;
        while (g_variant_iter_next(iter, "&s", &uri)) recorded->uris.push_back(uri);
        g_variant_iter_free(iter);
    }
    // Each call gets an empty reply, whatever its method, so that the caller does not wait for its
    // timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

TEST_F(DesktopFilesTest, TheFileManagerIsAskedToShowTheFile) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(connection, nullptr) << (error ? error->message : "");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(FILE_MANAGER_XML, nullptr);
    Recorded recorded;
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(
        connection, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, &recorded,
        nullptr, nullptr);
    // The name is requested only after the object is registered, so a call sent to the name finds
    // something to answer it.
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    g_variant_unref(owned);

    const fs::path file = folder->path() / "Replays" / "it's \"odd\"; $HOME #1.osr";
    write_file(file, "r");
    // Starts out as a text so that nullopt at the end can only have come from the call.
    std::optional<std::string> answer = std::string("not answered");
    bool done = false;
    std::thread caller([&] {
        answer = platform::show_in_file_manager(file.string());
        done = true;
    });
    // The service answers from this thread's main context.
    overlay::testing::wait_for([&] {
        // Handles what is pending without blocking, so the wait can look at done again between
        // rounds.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return done;
    });
    caller.join();
    EXPECT_EQ(answer, std::nullopt);
    ASSERT_EQ(recorded.uris.size(), 1u);
    // Decoding the URI and comparing paths leaves open which characters the sender chose to
    // escape.
    gchar* back = g_filename_from_uri(recorded.uris[0].c_str(), nullptr, nullptr);
    ASSERT_NE(back, nullptr) << recorded.uris[0];
    EXPECT_EQ(std::string(back), file.string());
    g_free(back);
    // The registration holds a pointer to the local recorded, so it is removed before that goes
    // out of scope.
    g_dbus_connection_unregister_object(connection, object);
    g_dbus_node_info_unref(node);
    g_object_unref(connection);
}

}  // namespace
