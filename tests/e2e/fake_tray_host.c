/* A stand-in StatusNotifierWatcher for tests: owns org.kde.StatusNotifierWatcher on the session
 * bus, says a host is present, and records the items that register. Tests read the items from its
 * RegisteredStatusNotifierItems property and talk to them with gdbus. */
#include <gio/gio.h>
#include <stdio.h>

/* Plays the watcher's side of the tray protocol on a single main loop. main creates the item list
   and asks for the bus name; acquired exports the object described by this XML, and owned then
   prints "ready", so a test that waits for that line finds the object in place. After that, call
   appends registrations to the list and get reads it back. */
static const char *xml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

/* Owns copies of the names in order of arrival. Nothing is removed: an item that registers twice
   is listed twice, and one that has left the bus stays. */
static GPtrArray *items;

static void call(GDBusConnection *bus, const gchar *sender, const gchar *path, const gchar *iface, const gchar *method,
                 GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
    (void)path; (void)iface; (void)data;
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        const gchar *service = NULL;
        /* "&s" borrows the string from params, hence the copy made for the list. */
        g_variant_get(params, "(&s)", &service);
        /* Items register by bus name or by object path; keep "<bus name>" either way. */
        const gchar *name = service[0] == '/' ? sender : service;
        /* Sender ":1.42" registering "/StatusNotifierItem" is kept as ":1.42"; a bus name is kept
           as given. */
        g_ptr_array_add(items, g_strdup(name));
        printf("registered %s\n", name);
        /* A piped stdout is block buffered, so a waiting test would not see the line without the
           flush. */
        fflush(stdout);
        /* Broadcast after the item is stored, so a listener that reads the property in response
           finds it. */
        g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                      "StatusNotifierItemRegistered", g_variant_new("(s)", name), NULL);
    }
    /* Answers both methods; registering a host changes nothing here. */
    g_dbus_method_invocation_return_value(inv, NULL);
}

static GVariant *get(GDBusConnection *bus, const gchar *sender, const gchar *path, const gchar *iface, const gchar *name,
                     GError **error, gpointer data) {
    (void)bus; (void)sender; (void)path; (void)iface; (void)error; (void)data;
    if (g_strcmp0(name, "RegisteredStatusNotifierItems") == 0) {
        GVariantBuilder b;
        /* The explicit type lets an empty list still give a valid "as" value. */
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        for (guint i = 0; i < items->len; i++) g_variant_builder_add(&b, "s", (const char *)items->pdata[i]);
        return g_variant_builder_end(&b);
    }
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return NULL;
}

/* No setter, as the properties are all read-only. */
static const GDBusInterfaceVTable vtable = {call, get, NULL, {0}};

static void acquired(GDBusConnection *bus, const gchar *name, gpointer data) {
    (void)name; (void)data;
    GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(xml, NULL);
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, NULL, NULL, NULL);
}

static void owned(GDBusConnection *bus, const gchar *name, gpointer data) {
    (void)bus; (void)name; (void)data;
    printf("ready\n");
    fflush(stdout);
}

/* Also called when there is no session bus to connect to. */
static void lost(GDBusConnection *bus, const gchar *name, gpointer data) {
    (void)bus; (void)name; (void)data;
    fprintf(stderr, "fake tray host: cannot own the watcher name\n");
    exit(1);
}

int main(void) {
    /* Must exist before the name is requested, since the callbacks use it unchecked. */
    items = g_ptr_array_new();
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, acquired, owned, lost,
                   NULL, NULL);
    /* Nothing quits this loop; the process runs until it is killed or lost exits. */
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}
