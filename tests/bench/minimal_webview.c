/* The baseline for the start-up benchmark: a bare WebKitGTK program with one window and one
 * page (or N related views with --views N), printing "loaded" when the first page has loaded.
 * With --show W H the first window is shown at W x H, as the program shows its hub. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView *view, WebKitLoadEvent ev, gpointer data) {
    (void)view; (void)data;
    static int done = 0;
    if (ev == WEBKIT_LOAD_FINISHED && !done) {
        done = 1;
        printf("loaded\n");
        fflush(stdout);
    }
}

int main(int argc, char **argv) {
    int views = 1, show_w = 0, show_h = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--views") == 0 && i + 1 < argc) views = atoi(argv[++i]);
        else if (strcmp(argv[i], "--show") == 0 && i + 2 < argc) { show_w = atoi(argv[i + 1]); show_h = atoi(argv[i + 2]); i += 2; }
    }
    gtk_init(&argc, &argv);
    WebKitWebView *first = NULL;
    for (int i = 0; i < views; i++) {
        GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(win), 800, 600);
        WebKitWebView *view = first ? WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(first))
                                    : WEBKIT_WEB_VIEW(webkit_web_view_new());
        if (!first) {
            first = view;
            g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
        }
        gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
        gtk_widget_show(GTK_WIDGET(view));
        gtk_widget_realize(win);
        webkit_web_view_load_html(view, "<!doctype html><p>baseline</p>", "about:blank");
        if (i == 0 && show_w > 0 && show_h > 0) {
            gtk_window_set_default_size(GTK_WINDOW(win), show_w, show_h);
            gtk_widget_show(win);
        }
    }
    gtk_main();
    return 0;
}
