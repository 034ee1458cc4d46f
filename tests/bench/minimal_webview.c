/* The baseline for the start-up benchmark: a bare WebKitGTK program with one window and one
 * page (or N related views with --views N), printing "loaded" when the first page has loaded.
 * With --show W H the first window is shown at W x H, as the program shows its hub. With
 * MIRELOQUIN_START_TRACE set it appends its stages to that file as the program does ("<ms since
 * 1970> <stage>"), so the two starts can be laid side by side. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static FILE *trace;

static void mark(const char *stage) {
    if (!trace) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    fprintf(trace, "%.3f %s\n", (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1e6, stage);
    fflush(trace);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent ev, gpointer data) {
    (void)view; (void)data;
    static int done = 0;
    if (ev == WEBKIT_LOAD_STARTED) mark("page load started");
    if (ev == WEBKIT_LOAD_COMMITTED) mark("page load committed");
    if (ev == WEBKIT_LOAD_FINISHED && !done) {
        mark("page loaded");
        done = 1;
        printf("loaded\n");
        fflush(stdout);
    }
}

int main(int argc, char **argv) {
    const char *trace_path = getenv("MIRELOQUIN_START_TRACE");
    if (trace_path && *trace_path) trace = fopen(trace_path, "a");
    mark("main");
    int views = 1, show_w = 0, show_h = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--views") == 0 && i + 1 < argc) views = atoi(argv[++i]);
        else if (strcmp(argv[i], "--show") == 0 && i + 2 < argc) { show_w = atoi(argv[i + 1]); show_h = atoi(argv[i + 2]); i += 2; }
    }
    gtk_init(&argc, &argv);
    mark("GTK initialised");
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
        if (i == 0) mark("first view created and navigated");
        if (i == 0 && show_w > 0 && show_h > 0) {
            gtk_window_set_default_size(GTK_WINDOW(win), show_w, show_h);
            gtk_widget_show(win);
        }
    }
    gtk_main();
    return 0;
}
