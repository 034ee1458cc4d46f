// GTK and GIO parts of the desktop services: links and files to the desktop's handler, the
// clipboard, the folder chooser.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "platform/desktop.h"

namespace platform {

namespace {

std::string take_error(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

struct ChooserCall {
    std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<ChooserCall*>(data);
    std::optional<std::string> folder;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            folder = name;
            g_free(name);
        }
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    auto done = std::move(call->done);
    delete call;
    if (done) done(std::move(folder));
}

}  // namespace

std::optional<std::string> open_uri(const std::string& uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return take_error(error);
    return std::nullopt;
}

std::optional<std::string> set_clipboard_text(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return std::string("the clipboard is not available");
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // Keeps the text after the program quits when a clipboard manager runs.
    gtk_clipboard_store(clipboard);
    return std::nullopt;
}

void choose_folder(const std::string& title, const std::string& start,
                   std::function<void(std::optional<std::string>)> done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) {
        done(std::nullopt);
        return;
    }
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    struct stat info {};
    if (!start.empty() && ::stat(start.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new ChooserCall{std::move(done)});
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace platform
