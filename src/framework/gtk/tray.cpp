/*
 * Shows a tray icon with a menu by exporting two D-Bus objects on the session bus, a
 * StatusNotifierItem for the icon and a com.canonical.dbusmenu for its menu. The constructor only
 * prepares the icon's pixels; start() exports the objects, requests a bus name and registers it
 * with the watcher whenever one appears. From then on the host pulls properties and the menu
 * layout through the vtables, and sends clicks back as method calls that end in on_click or
 * on_menu. Changes to the items, the tooltip or the icon are stored first and then signalled, so
 * that the host reads the new state.
 */
#include "framework/gtk/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <cstdio>

#include "framework/gtk/core.h"

namespace framework {
namespace {

// GDBus checks calls and property reads against this XML before any handler runs, so a member
// handled below must be declared here with the same signature.
const char* item_xml = R"XML(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewIcon"/><signal name="NewToolTip"/><signal name="NewStatus"><arg type="s"/></signal>
 </interface>
</node>)XML";

const char* menu_xml = R"XML(<node>
 <interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
   <arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/>
   <arg type="as" name="propertyNames" direction="in"/>
   <arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
   <arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/>
   <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
   <arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/><arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
   <arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/>
   <arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
   <arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
  <method name="AboutToShowGroup">
   <arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/>
   <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
 </interface>
</node>)XML";

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";

// Parses each description once and keeps it for the life of the program. The choice compares
// addresses, not text, so the argument has to be item_xml or menu_xml itself.
GDBusNodeInfo* node(const char* xml) {
    static GDBusNodeInfo* item = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    static GDBusNodeInfo* menu = g_dbus_node_info_new_for_xml(menu_xml, nullptr);
    return xml == item_xml ? item : menu;
}

void item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* inv, gpointer data) {
    static_cast<Tray*>(data)->item_method(method, params, inv);
}
GVariant* item_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer data) {
    return static_cast<Tray*>(data)->item_property(name);
}
void menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* inv, gpointer data) {
    static_cast<Tray*>(data)->menu_method(method, params, inv);
}
GVariant* menu_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**, gpointer data) {
    return static_cast<Tray*>(data)->menu_property(name);
}

// The null slot is the property setter: every property is declared read-only. The handlers get the
// Tray as their data pointer, so a Tray must stay at one address while it is registered.
const GDBusInterfaceVTable item_vtable = {item_call, item_get, nullptr, {}};
const GDBusInterfaceVTable menu_vtable = {menu_call, menu_get, nullptr, {}};

}  // namespace

Tray::Tray(std::shared_ptr<AppCore> core, TrayOptions options) : core_(core), options_(std::move(options)) {
    // The icon travels as ARGB32 in network byte order; the largest PNG of the icon set.
    std::optional<std::vector<std::uint8_t>> png;
    // Raw pixels win over the file, and the icon set is looked at only when there are neither
    // pixels nor a readable file.
    if (!options_.icon_path.empty()) {
        gchar* contents = nullptr;
        gsize len = 0;
        if (g_file_get_contents(options_.icon_path.c_str(), &contents, &len, nullptr)) {
            png = std::vector<std::uint8_t>(contents, contents + len);
            g_free(contents);
        }
    }
    if (!png && options_.icon_rgba.empty()) {
        auto entries = core->config.icon_files.entries();
        for (auto it = entries.rbegin(); it != entries.rend() && !png; ++it)
            if (it->key.size() > 4 && it->key.substr(it->key.size() - 4) == ".png") png = core->config.icon_files.get(it->key);
    }
    if (!options_.icon_rgba.empty()) {
        set_icon_rgba(options_.icon_width, options_.icon_height, options_.icon_rgba);
        png.reset();
    } else if (png) {
        // The stream does not copy the bytes, so png has to outlive it; the image is decoded in
        // full before the stream is released.
        GInputStream* in = g_memory_input_stream_new_from_data(png->data(), static_cast<gssize>(png->size()), nullptr);
        GdkPixbuf* pix = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
        g_object_unref(in);
        if (pix) {
            // Gives every image four bytes per pixel; an opaque PNG would have three, and the x *
            // 4 below would read across pixels.
            GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pix, FALSE, 0, 0, 0);
            icon_w_ = gdk_pixbuf_get_width(rgba);
            icon_h_ = gdk_pixbuf_get_height(rgba);
            // Rows may be padded, so a row's start comes from the stride and not from width * 4.
            int stride = gdk_pixbuf_get_rowstride(rgba);
            const guchar* px = gdk_pixbuf_get_pixels(rgba);
            for (int y = 0; y < icon_h_; ++y)
                for (int x = 0; x < icon_w_; ++x) {
                    const guchar* p = px + y * stride + x * 4;
                    // Pixbuf bytes are R, G, B, A: (10, 20, 30, 128) is stored as 128, 10, 20, 30.
                    icon_argb_.insert(icon_argb_.end(), {p[3], p[0], p[1], p[2]});
                }
            g_object_unref(rgba);
            g_object_unref(pix);
        }
    }
}

Tray::~Tray() {
    // The watch and both exported objects hold this as their data, so they must end before the
    // Tray does. bus_ is released last, as unregistering needs it.
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (bus_) {
        if (item_reg_) g_dbus_connection_unregister_object(bus_, item_reg_);
        if (menu_reg_) g_dbus_connection_unregister_object(bus_, menu_reg_);
        g_object_unref(bus_);
    }
}

// GDBus delivers the calls in the main context that is the thread default here, so this must run
// on the thread that may touch the tray. After a failure whatever was already registered stays,
// for the destructor to take back.
Status Tray::start() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
        // No session bus: no tray host can show an icon either; the program runs without one.
        std::fprintf(stderr, "mireloquin: tray: no session bus: %s\n", error ? error->message : "");
        if (error) g_error_free(error);
        return {};
    }
    // The objects are exported before the name is requested and announced: a host may read the
    // properties as soon as it hears of the item.
    item_reg_ = g_dbus_connection_register_object(bus_, item_path, node(item_xml)->interfaces[0], &item_vtable, this,
                                                  nullptr, &error);
    if (!item_reg_) {
        std::string text = error ? error->message : "cannot export the tray item";
        if (error) g_error_free(error);
        return fail(text);
    }
    menu_reg_ = g_dbus_connection_register_object(bus_, menu_path, node(menu_xml)->interfaces[0], &menu_vtable, this,
                                                  nullptr, &error);
    if (!menu_reg_) {
        std::string text = error ? error->message : "cannot export the tray menu";
        if (error) g_error_free(error);
        return fail(text);
    }
    // The counter keeps two trays of one process apart: with pid 4321 they become
    // org.kde.StatusNotifierItem-4321-1 and org.kde.StatusNotifierItem-4321-2.
    static int counter = 0;
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    own_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
    // The callback runs for a watcher that is already there and again each time one appears, so a
    // restarted panel gets the item back.
    watch_id_ = g_bus_watch_name_on_connection(
        bus_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<Tray*>(data)->register_with_watcher(); },
        nullptr, this, nullptr);
    return {};
}

// There is no callback for the reply, so a refusal goes unnoticed; the next appearance of a
// watcher tries again.
void Tray::register_with_watcher() {
    g_dbus_connection_call(bus_, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Answers each read from the current state, so a changed tooltip or icon needs no more than a
// signal. The returned value is floating and GDBus takes it over. Null is for names outside the
// XML, which GDBus turns away itself.
GVariant* Tray::item_property(const char* name) {
    std::string n = name;
    auto core = core_.lock();
    // The core may be gone while the host still asks, so both names have fallbacks.
    std::string id = core ? core->config.info.identifier : "mireloquin";
    std::string title = core ? core->config.info.product_name : "Mireloquin";
    if (n == "Category") return g_variant_new_string("ApplicationStatus");
    if (n == "Id") return g_variant_new_string(id.c_str());
    if (n == "Title") return g_variant_new_string(title.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconName") return g_variant_new_string("");
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(menu_path);
    auto pixmaps = [&]() {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
        if (!icon_argb_.empty()) {
            // Copies the bytes, so a later set_icon_rgba() cannot change a reply under way.
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon_argb_.data(), icon_argb_.size(), 1);
            g_variant_builder_add(&b, "(ii@ay)", icon_w_, icon_h_, bytes);
        }
        return g_variant_builder_end(&b);
    };
    if (n == "IconPixmap") return pixmaps();
    if (n == "ToolTip") {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
        // The fields are icon name, icon pixmaps, title and text; the tooltip goes in as the
        // title.
        return g_variant_new("(s@a(iiay)ss)", "", g_variant_builder_end(&b), options_.tooltip.c_str(), "");
    }
    return nullptr;
}

GVariant* Tray::menu_property(const char* name) {
    std::string n = name;
    if (n == "Version") return g_variant_new_uint32(3);
    if (n == "TextDirection") return g_variant_new_string("ltr");
    if (n == "Status") return g_variant_new_string("normal");
    if (n == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    return nullptr;
}

void Tray::item_method(const char* method, GVariant*, GDBusMethodInvocation* inv) {
    std::string m = method;
    // Answered before the handler runs, so a slow handler does not keep the host waiting. This
    // also gives inv away; it must not be used again.
    g_dbus_method_invocation_return_value(inv, nullptr);
    TrayClick click;
    if (m == "Activate") click.button = TrayClick::Button::left;
    else if (m == "SecondaryActivate") click.button = TrayClick::Button::middle;
    else if (m == "ContextMenu") click.button = TrayClick::Button::right;
    else return;
    // The host makes one call per click, not one for the press and one for the release, so
    // handlers see just the release.
    click.state = TrayClick::State::released;
    if (options_.on_click) options_.on_click(click);
}

// Menu ids on the bus are 1-based positions; 0 is the root.
GVariant* Tray::item_props(std::size_t index) {
    // The index is a position in items, one less than the bus id, and callers check its range.
    // They get a floating dictionary to hand on or sink.
    const TrayItem& item = options_.items[index];
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (item.separator) {
        g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
        g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(TRUE));
        return g_variant_builder_end(&b);
    }
    g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(item.text.c_str()));
    g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
    g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(TRUE));
    if (item.check) {
        g_variant_builder_add(&b, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
        g_variant_builder_add(&b, "{sv}", "toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
    }
    return g_variant_builder_end(&b);
}

// Builds the whole menu as a root with id 0 and one flat level below it: three items become ids 1,
// 2 and 3, each with an empty child list. Children are wrapped in variants because a D-Bus
// signature cannot contain itself.
GVariant* Tray::layout() {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    for (std::size_t i = 0; i < options_.items.size(); ++i) {
        GVariantBuilder none;
        g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
        GVariant* child = g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), item_props(i), g_variant_builder_end(&none));
        g_variant_builder_add(&children, "v", child);
    }
    GVariantBuilder root;
    g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_new("(i@a{sv}@av)", 0, g_variant_builder_end(&root), g_variant_builder_end(&children));
}

void Tray::clicked(std::size_t index) {
    TrayItem& item = options_.items[index];
    // A click on a disabled item can still come, for example when it was sent before the host saw
    // a new layout.
    if (!item.enabled || item.separator) return;
    // A check item ticks itself on a click, as a toolkit check item would, before the handler.
    if (item.check) set_checked(item.id, !item.checked);
    if (options_.on_menu) options_.on_menu(item.id);
}

// Each branch answers inv exactly once, as GDBus needs. Arguments are unpacked without checks
// because GDBus has matched them to the signatures in menu_xml.
void Tray::menu_method(const char* method, GVariant* params, GDBusMethodInvocation* inv) {
    std::string m = method;
    if (m == "GetLayout") {
        gint32 parent = 0, depth = -1;
        g_variant_get_child(params, 0, "i", &parent);
        g_variant_get_child(params, 1, "i", &depth);
        // A parent other than the root is one of the flat items, so the answer is that item with
        // no children. With 3 items, parent 3 is index 2 and parent 4 is an error.
        if (parent != 0) {
            if (parent < 0 || static_cast<std::size_t>(parent) > options_.items.size())
                return g_dbus_method_invocation_return_dbus_error(inv, "com.canonical.dbusmenu.Error", "no such item");
            GVariantBuilder none;
            g_variant_builder_init(&none, G_VARIANT_TYPE("av"));
            GVariant* one = g_variant_new("(i@a{sv}@av)", parent, item_props(static_cast<std::size_t>(parent - 1)),
                                          g_variant_builder_end(&none));
            return g_dbus_method_invocation_return_value(inv, g_variant_new("(u@(ia{sv}av))", revision_, one));
        }
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(u@(ia{sv}av))", revision_, layout()));
    }
    if (m == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get_child(params, 0, "ai", &ids);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id;
        while (g_variant_iter_loop(ids, "i", &id)) {
            // Unknown ids, the root's 0 among them, are left out; the rest still get an answer.
            if (id >= 1 && static_cast<std::size_t>(id) <= options_.items.size())
                g_variant_builder_add(&out, "(i@a{sv})", id, item_props(static_cast<std::size_t>(id - 1)));
        }
        g_variant_iter_free(ids);
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
    }
    if (m == "GetProperty") {
        gint32 id = 0;
        const gchar* name = nullptr;
        g_variant_get(params, "(i&s)", &id, &name);
        if (id < 1 || static_cast<std::size_t>(id) > options_.items.size())
            return g_dbus_method_invocation_return_dbus_error(inv, "com.canonical.dbusmenu.Error", "no such item");
        GVariant* props = item_props(static_cast<std::size_t>(id - 1));
        GVariant* value = g_variant_lookup_value(props, name, nullptr);
        // item_props() returned a floating value that nothing has taken, so it is sunk and dropped
        // here; value holds its own reference and stays valid.
        g_variant_unref(g_variant_ref_sink(props));
        if (!value) return g_dbus_method_invocation_return_dbus_error(inv, "com.canonical.dbusmenu.Error", "no such property");
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", value));
    }
    if (m == "Event" || m == "EventGroup") {
        // Events are collected first, with their names copied: the reply gives up inv, and the
        // strings in params may go with it. The clicks run after the reply, so the host does not
        // wait for handlers.
        std::vector<std::pair<gint32, std::string>> events;
        if (m == "Event") {
            gint32 id = 0;
            const gchar* event_id = nullptr;
            g_variant_get_child(params, 0, "i", &id);
            g_variant_get_child(params, 1, "&s", &event_id);
            events.emplace_back(id, event_id ? event_id : "");
            g_dbus_method_invocation_return_value(inv, nullptr);
        } else {
            GVariantIter* it = nullptr;
            g_variant_get_child(params, 0, "a(isvu)", &it);
            gint32 id;
            const gchar* event_id;
            GVariant* data;
            guint32 ts;
            GVariantBuilder errors;
            g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
            while (g_variant_iter_loop(it, "(i&svu)", &id, &event_id, &data, &ts)) {
                // With 3 items, a group of clicks on ids 2 and 9 reports 9 in idErrors and still
                // clicks id 2, which is index 1.
                if (id < 1 || static_cast<std::size_t>(id) > options_.items.size()) g_variant_builder_add(&errors, "i", id);
                else events.emplace_back(id, event_id);
            }
            g_variant_iter_free(it);
            g_dbus_method_invocation_return_value(inv, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        }
        // The range is tested again for each event: a handler may have called set_items() with a
        // shorter list, and the id of a single Event has not been tested before.
        for (auto& [id, event_id] : events)
            if (event_id == "clicked" && id >= 1 && static_cast<std::size_t>(id) <= options_.items.size())
                clicked(static_cast<std::size_t>(id - 1));
        return;
    }
    if (m == "AboutToShow") return g_dbus_method_invocation_return_value(inv, g_variant_new("(b)", FALSE));
    if (m == "AboutToShowGroup") {
        GVariantBuilder a, b;
        g_variant_builder_init(&a, G_VARIANT_TYPE("ai"));
        g_variant_builder_init(&b, G_VARIANT_TYPE("ai"));
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(@ai@ai)", g_variant_builder_end(&a), g_variant_builder_end(&b)));
    }
    g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", method);
}

// Stores the state even before start(), so the first layout shows it, and signals only a real
// change. The first check item with the id decides; later ones with the same id are not reached.
void Tray::set_checked(const std::string& id, bool checked) {
    for (std::size_t i = 0; i < options_.items.size(); ++i) {
        TrayItem& item = options_.items[i];
        if (item.id != id || !item.check) continue;
        if (item.checked == checked) return;
        item.checked = checked;
        if (!bus_) return;
        // Only the changed property is sent, under the item's position plus one; the second list,
        // for removed properties, stays empty. The layout itself is the same, so revision_ is not
        // raised.
        GVariantBuilder updated, removed;
        g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
        g_variant_builder_init(&removed, G_VARIANT_TYPE("a(ias)"));
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(checked ? 1 : 0));
        g_variant_builder_add(&updated, "(i@a{sv})", static_cast<gint32>(i + 1), g_variant_builder_end(&props));
        g_dbus_connection_emit_signal(bus_, nullptr, menu_path, "com.canonical.dbusmenu", "ItemsPropertiesUpdated",
                                      g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                                                    g_variant_builder_end(&removed)),
                                      nullptr);
        return;
    }
}

// Takes the first item with the id, check item or not; an unknown id gives false.
bool Tray::is_checked(const std::string& id) const {
    for (const auto& item : options_.items)
        if (item.id == id) return item.checked;
    return false;
}

// Ids are positions, so after this an old id may mean another item. The higher revision and the
// signal for parent 0, the whole menu, tell the host to fetch the layout again.
void Tray::set_items(std::vector<TrayItem> items) {
    options_.items = std::move(items);
    ++revision_;
    if (bus_)
        g_dbus_connection_emit_signal(bus_, nullptr, menu_path, "com.canonical.dbusmenu", "LayoutUpdated",
                                      g_variant_new("(ui)", revision_, 0), nullptr);
}

// Fits only signals without arguments, since none are passed: NewIcon and NewToolTip, but not
// NewStatus. Before start() there is no bus and nothing is sent.
void Tray::emit_item_signal(const char* name) {
    if (bus_) g_dbus_connection_emit_signal(bus_, nullptr, item_path, "org.kde.StatusNotifierItem", name, nullptr, nullptr);
}

void Tray::set_tooltip(std::string tooltip) {
    options_.tooltip = std::move(tooltip);
    emit_item_signal("NewToolTip");
}

void Tray::set_icon_rgba(int width, int height, const std::vector<std::uint8_t>& rgba) {
    // The product is taken in size_t, as int could overflow for large sides. A 2 by 2 icon needs
    // exactly 16 bytes; any other size leaves the old icon in place.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return;
    // The host takes ARGB32 in network byte order.
    icon_argb_.clear();
    icon_argb_.reserve(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) icon_argb_.insert(icon_argb_.end(), {rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]});
    icon_w_ = width;
    icon_h_ = height;
    // The constructor comes through here too, before there is a bus; the host then gets the icon
    // on its first read.
    emit_item_signal("NewIcon");
}

}  // namespace framework
