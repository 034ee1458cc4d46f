/*
 * Turns the user messages that web processes send to their views into JSON entries in one
 * process-wide queue. The context is prepared first, then each view is connected with its label;
 * from then on the handler appends entries and console_messages copies them out. Without the
 * environment variable neither step does anything, so the queue stays empty.
 */
#include "framework/gtk/console_capture.h"

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>

namespace framework {
namespace {

// Enough for every page's start and a test's run; the oldest give way beyond it.
constexpr std::size_t kept_messages = 4000;

// Guards messages, which the signal handler writes and console_messages reads.
std::mutex messages_lock;
std::deque<nlohmann::json> messages;

bool capturing() { return std::getenv("MIRELOQUIN_TEST_CONTROL") != nullptr; }

// In WebKit's order of WebKitConsoleMessageLevel and WebKitConsoleMessageSource.
constexpr std::array<const char*, 5> level_names{"info", "log", "warning", "error", "debug"};
constexpr std::array<const char*, 5> source_names{"javascript", "network", "console-api",
                                                  "security", "other"};

const char* name_of(const std::array<const char*, 5>& names, guint32 value) {
    // The value comes from another process, so one beyond the table gives "other" instead of a
    // read past its end.
    return value < names.size() ? names[value] : "other";
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    // FALSE leaves a message of another name to other handlers; TRUE, even for a body of the wrong
    // shape, marks it as handled.
    if (g_strcmp0(webkit_user_message_get_name(message), "mireloquin-console") != 0) return FALSE;
    GVariant* body = webkit_user_message_get_parameters(message);
    if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(uuuss)"))) return TRUE;
    guint32 level = 0, source = 0, line = 0;
    const char* text = nullptr;
    const char* url = nullptr;
    // "&s" borrows the strings from the variant without a copy, so they are not freed here; the
    // JSON entry makes its own copies.
    g_variant_get(body, "(uuu&s&s)", &level, &source, &line, &text, &url);
    nlohmann::json entry{{"label", *static_cast<std::string*>(data)},
                         {"level", name_of(level_names, level)},
                         {"source", name_of(source_names, source)},
                         {"text", text ? text : ""},
                         {"line", line},
                         {"url", url ? url : ""}};
    std::lock_guard lock(messages_lock);
    messages.push_back(std::move(entry));
    if (messages.size() > kept_messages) messages.pop_front();
    return TRUE;
}

}  // namespace

void console_capture_prepare(WebKitWebContext* context) {
    if (!capturing()) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(MIRELOQUIN_CONSOLE_EXTENSION_DIR, ec)) return;
    // Each web process loads what the folder holds when it starts, so this comes before the first.
    webkit_web_context_set_web_extensions_directory(context, MIRELOQUIN_CONSOLE_EXTENSION_DIR);
}

void console_capture_view(WebKitWebView* view, const std::string& label) {
    if (!capturing()) return;
    // The handler owns this copy of the label, and the closure's destroy notice deletes it once
    // the signal is disconnected or the view goes away.
    g_signal_connect_data(
        view, "user-message-received", G_CALLBACK(on_user_message), new std::string(label),
        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags(0));
}

nlohmann::json console_messages() {
    std::lock_guard lock(messages_lock);
    return nlohmann::json(messages);
}

}  // namespace framework
