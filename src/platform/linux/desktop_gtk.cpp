// GTK and GIO parts of the desktop services: links and files to the desktop's handler, the
// clipboard, the folder chooser.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "platform/desktop.h"
#include "platform/heaps.h"
#include "platform/linux/gtk_dialogs.h"

namespace platform {

std::optional<std::string> open_uri(const std::string& uri) {
    // The handler starts with the user's GLIBC_TUNABLES, not the heap settings made for the web engine.
    GAppLaunchContext* context = g_app_launch_context_new();
    if (auto user = user_tunables()) {
        if (*user) g_app_launch_context_setenv(context, "GLIBC_TUNABLES", (*user)->c_str());
        else g_app_launch_context_unsetenv(context, "GLIBC_TUNABLES");
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), context, &error);
    g_object_unref(context);
    if (!launched) return take_gerror(error);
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
    answer_chooser(dialog, std::move(done));
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace platform
