/* The baseline for the start-up benchmark: a bare WebKitGTK program with one window and one
 * page (or N related views with --views N), printing "loaded" when the first page has loaded. */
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
    int views = 1;
    if (argc > 2 && strcmp(argv[1], "--views") == 0) views = atoi(argv[2]);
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
    }
    gtk_main();
    return 0;
}
