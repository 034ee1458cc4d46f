/* The least the web engine can spend on a page's scripts: JavaScriptCore's parser over each script
 * the page names, in its order, with nothing compiled or run (jsc_context_check_syntax, the same
 * engine library the web process runs). Prints each script's best time over the rounds and the
 * sum, the page's share of a start that no change to its code's work can take out.
 *
 *   build/mireloquin_parse_floor ui/hub.html [rounds, default 9]
 */
#include <jsc/jsc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    char *name;
    char *text;
    gsize size;
    double best;
} Script;

/* The src of every <script src="..."> in the markup, in order. */
static GPtrArray *script_names(const char *html) {
    GPtrArray *names = g_ptr_array_new_with_free_func(g_free);
    GRegex *re = g_regex_new("<script[^>]*\\ssrc=\"([^\"]+)\"", G_REGEX_CASELESS, 0, NULL);
    GMatchInfo *m = NULL;
    g_regex_match(re, html, 0, &m);
    while (g_match_info_matches(m)) {
        g_ptr_array_add(names, g_match_info_fetch(m, 1));
        g_match_info_next(m, NULL);
    }
    g_match_info_free(m);
    g_regex_unref(re);
    return names;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <page.html> [rounds]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 2 ? atoi(argv[2]) : 9;
    if (rounds < 1) rounds = 1;
    char *html = NULL;
    GError *err = NULL;
    if (!g_file_get_contents(argv[1], &html, NULL, &err)) {
        fprintf(stderr, "%s\n", err->message);
        return 1;
    }
    char *dir = g_path_get_dirname(argv[1]);
    GPtrArray *names = script_names(html);
    Script *scripts = g_new0(Script, names->len);
    gsize bytes = 0;
    for (guint i = 0; i < names->len; i++) {
        const char *name = g_ptr_array_index(names, i);
        char *path = g_build_filename(dir, name[0] == '/' ? name + 1 : name, NULL);
        scripts[i].name = g_strdup(name);
        scripts[i].best = 1e9;
        if (!g_file_get_contents(path, &scripts[i].text, &scripts[i].size, &err)) {
            fprintf(stderr, "%s\n", err->message);
            return 1;
        }
        bytes += scripts[i].size;
        g_free(path);
    }
    for (int r = 0; r < rounds; r++) {
        JSCContext *ctx = jsc_context_new();
        for (guint i = 0; i < names->len; i++) {
            JSCException *ex = NULL;
            gint64 t = g_get_monotonic_time();
            JSCCheckSyntaxResult res = jsc_context_check_syntax(ctx, scripts[i].text, (gssize)scripts[i].size,
                                                                JSC_CHECK_SYNTAX_MODE_SCRIPT, scripts[i].name, 1, &ex);
            double took = (g_get_monotonic_time() - t) / 1000.0;
            if (res != JSC_CHECK_SYNTAX_RESULT_SUCCESS) {
                fprintf(stderr, "%s: %s\n", scripts[i].name, ex ? jsc_exception_get_message(ex) : "syntax error");
                return 1;
            }
            if (took < scripts[i].best) scripts[i].best = took;
        }
        g_object_unref(ctx);
    }
    double sum = 0;
    for (guint i = 0; i < names->len; i++) {
        printf("  %8.3f ms  %8zu bytes  %s\n", scripts[i].best, (size_t)scripts[i].size, scripts[i].name);
        sum += scripts[i].best;
    }
    printf("%u scripts, %zu bytes: parsed in %.1f ms (each script's best of %d rounds)\n", names->len, (size_t)bytes, sum, rounds);
    return 0;
}
