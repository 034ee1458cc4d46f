// Loaded into each web process only under the test control socket: hands every console message
// WebKit records for a page (script errors, policy refusals, console calls) to the page's view in
// the program, where the test control socket gives them out. WebKit reports these messages only
// inside the web process.
#include <webkit2/webkit-web-extension.h>

namespace {

void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
    const char* text = webkit_console_message_get_text(message);
    const char* source_id = webkit_console_message_get_source_id(message);
    GVariant* body = g_variant_new(
        "(uuuss)", static_cast<guint32>(webkit_console_message_get_level(message)),
        static_cast<guint32>(webkit_console_message_get_source(message)),
        webkit_console_message_get_line(message), text ? text : "", source_id ? source_id : "");
    webkit_web_page_send_message_to_view(page, webkit_user_message_new("mireloquin-console", body),
                                         nullptr, nullptr, nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
