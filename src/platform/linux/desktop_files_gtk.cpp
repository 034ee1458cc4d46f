// GTK, GIO and GLib parts of the file services: the file chooser, the file manager over D-Bus,
// file clipboard entries and the trash.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/desktop.h"
#include "platform/desktop_files.h"
#include "platform/latest_dialog.h"
#include "platform/linux/gtk_dialogs.h"

namespace platform {

namespace {

// One slot serves the whole process. choose_file puts its dialog in, close_last_file_chooser takes
// it out, and on_chooser_response reports the dialog's end.
LatestDialog<GtkWidget>& latest_chooser() {
    static LatestDialog<GtkWidget> slot;
    return slot;
}

// Carries the callback through the signal's untyped data pointer. answer_chooser allocates it and
// on_chooser_response deletes it.
struct ChooserCall {
    std::function<void(std::optional<std::string>)> done;
};

// Any response other than accept, such as Cancel or closing the window, leaves `chosen` empty, so
// the caller is still answered.
void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* call = static_cast<ChooserCall*>(data);
    std::optional<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = name;
            g_free(name);
        }
    }
    // The slot hears of the end while the pointer is still valid; close_last_file_chooser must not
    // be handed a destroyed dialog.
    latest_chooser().ended(GTK_WIDGET(dialog));
    // Disconnected before the destroy, so that no further response can reach this handler with a
    // `call` that is about to be deleted.
    g_signal_handlers_disconnect_by_data(dialog, data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // The callback is moved out and its holder freed before it runs, so `done` may open another
    // chooser without meeting leftovers of this one.
    auto done = std::move(call->done);
    delete call;
    if (done) done(std::move(chosen));
}

// Only an unset variable gives nullopt; one that is set to nothing comes back as an empty string.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

struct ClipboardFile {
    std::string uri;
};

void clipboard_get(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
    const auto* file = static_cast<ClipboardFile*>(data);
    const std::string text = info == 1 ? "copy\n" + file->uri : file->uri + "\r\n";
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(text.data()),
                           static_cast<gint>(text.size()));
}

void clipboard_clear(GtkClipboard*, gpointer data) { delete static_cast<ClipboardFile*>(data); }

}  // namespace

// Accepts null as well and then gives the fallback text. The message is copied before the error
// that holds it is freed.
std::string take_gerror(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

void answer_chooser(GtkWidget* dialog, std::function<void(std::optional<std::string>)> done) {
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response),
                     new ChooserCall{std::move(done)});
}

// USERPROFILE wins when it is set: the folders are then built from it and the desktop's own
// settings are not asked. Otherwise HOME is the profile, and a special folder that is not
// configured stays unset. Without either variable the result is empty.
MediaFolders user_media_folders() {
    MediaFolders out;
    if (auto profile = env("USERPROFILE")) {
        out.profile = *profile;
        out.videos = *profile + "/Videos";
        out.downloads = *profile + "/Downloads";
        return out;
    }
    out.profile = env("HOME");
    if (!out.profile) return out;
    if (const gchar* v = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS)) out.videos = v;
    if (const gchar* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) out.downloads = d;
    return out;
}

void choose_file(const FileChoice& choice, std::function<void(std::optional<std::string>)> done) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(choice.title.c_str(), nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    // Here `done` runs before choose_file returns; on the normal path it runs later, from the
    // response signal.
    if (!dialog) {
        done(std::nullopt);
        return;
    }
    for (const auto& f : choice.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        // The chooser takes over the new filter's floating reference, so nothing is released here.
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    }
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    struct stat info {};
    // A folder is opened and a file is preselected in its folder. A start path that is empty or no
    // longer exists leaves GTK's own choice of folder.
    if (!choice.start.empty() && ::stat(choice.start.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), choice.start.c_str());
        else
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), choice.start.c_str());
    }
    // The handler is connected before the dialog is held or shown, so a response sent by
    // close_last_file_chooser also finds it.
    answer_chooser(dialog, std::move(done));
    latest_chooser().hold(dialog);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

// Cancels through the ordinary response path, so the waiting callback is answered with nothing and
// the dialog is destroyed there, all before this call returns.
void close_last_file_chooser() {
    if (GtkWidget* dialog = latest_chooser().take())
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

std::optional<std::string> file_uri(const std::string& path) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    std::string out = uri;
    g_free(uri);
    return out;
}

// Here and in the functions below, nullopt means success and a string is the reason for the
// failure.
std::optional<std::string> open_file(const std::string& path) {
    const auto uri = file_uri(path);
    if (!uri) return std::string("the path cannot be opened");
    return open_uri(*uri);
}

// Asks the file manager to select the item, and falls back to opening the parent folder. The call
// is synchronous and can hold the calling thread for up to 5000 ms.
std::optional<std::string> show_in_file_manager(const std::string& path) {
    const auto uri = file_uri(path);
    if (!uri) return std::string("the path cannot be shown");
    GError* error = nullptr;
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
        const gchar* uris[] = {uri->c_str(), nullptr};
        // The call consumes the floating argument tuple. Only the arrival of a reply counts as
        // success; its content is not read.
        GVariant* answer = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_object_unref(bus);
        if (answer) {
            g_variant_unref(answer);
            return std::nullopt;
        }
    }
    // Reached when there is no session bus and when the call failed; either one may have set the
    // error.
    if (error) g_error_free(error);
    // No file manager answers on the bus: the folder alone.
    gchar* folder = g_path_get_dirname(path.c_str());
    const auto folder_uri = file_uri(folder);
    g_free(folder);
    if (!folder_uri) return std::string("the folder cannot be opened");
    return open_uri(*folder_uri);
}

std::optional<std::string> set_clipboard_file(const std::string& path) {
    const auto uri = file_uri(path);
    if (!uri) return std::string("the path cannot be copied");
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clipboard) return std::string("the clipboard is not available");
    // The last number of each entry is the `info` that clipboard_get receives, so the two must be
    // changed together.
    static const GtkTargetEntry targets[] = {
        {const_cast<gchar*>("text/uri-list"), 0, 0},
        {const_cast<gchar*>("x-special/gnome-copied-files"), 0, 1},
    };
    auto* held = new ClipboardFile{*uri};
    // Owned by the clipboard from here: it frees it when another owner takes over.
    if (!gtk_clipboard_set_with_data(clipboard, targets, G_N_ELEMENTS(targets), clipboard_get,
                                     clipboard_clear, held)) {
        // After a refusal GTK ignores both callbacks, so clipboard_clear will not free this.
        delete held;
        return std::string("the clipboard refused the file");
    }
    // Names the formats a clipboard manager may keep, which must be set before the store request
    // that follows.
    gtk_clipboard_set_can_store(clipboard, targets, G_N_ELEMENTS(targets));
    gtk_clipboard_store(clipboard);
    return std::nullopt;
}

std::optional<std::string> move_to_trash(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (!ok) return take_gerror(error);
    return std::nullopt;
}

}  // namespace platform
