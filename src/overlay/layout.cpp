/*
 * Turns overlay.json into the map of widget spots and back. Loading lays the file's entries over
 * the built-in defaults; the text must pass a UTF-8 check, a JSON parse that also notes repeated
 * keys, and the shell's reading of each entry, and one failure refuses it whole. A refused path is
 * remembered under a lock, and the next save to that path copies the old file aside before
 * writing. Both written forms share their order and number helpers. The anchor rule stands apart
 * from the file: the overlay loop applies it to dragged windows.
 */
#include "overlay/layout.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/atomic_write.h"
#include "platform/os_error.h"
#include "platform/text.h"
#include "shell/shared_state.h"

namespace overlay {

using nlohmann::json;

namespace {

// Builds the document while watching for a key given twice inside one entry, which the plain
// parser would let pass with the last value. The top object's entries are kept in file order,
// each one whole: a label given twice keeps both, so a refused first entry still refuses the
// file while a good one gives way to the later entry.
class StrictBuilder {
public:
    // Holds the top value. When that is an object it stays empty, because place() sends its
    // members to entries.
    json root;
    std::deque<std::pair<std::string, json>> entries;  // references stay valid as it grows
    std::optional<std::pair<std::string, std::string>> repeated;  // label, key

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
    bool string(json::string_t& v) { return put(json(v)); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        json* made = place(json::object());
        stack_.push_back(made);
        seen_.emplace_back();
        return true;
    }
    bool key(json::string_t& k) {
        // A depth of two means a key directly inside an entry. Only the first repeat is kept, and
        // the parse goes on, so a syntax error further down is still the one reported.
        if (stack_.size() == 2 && !seen_.back().insert(k).second && !repeated)
            repeated.emplace(label_, k);
        if (stack_.size() == 1) label_ = k;
        key_ = k;
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        seen_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        json* made = place(json::array());
        stack_.push_back(made);
        // Arrays have no keys, but they push an empty set so that both stacks keep the same depth
        // and end_object can close either kind.
        seen_.emplace_back();
        return true;
    }
    bool end_array() { return end_object(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }
    std::string error;

private:
    // Stores a value in the innermost open container and returns where it now lives, which
    // start_object and start_array push as the new top. These pointers hold because a parent gets
    // no new member while its child is open; by the time an array grows and moves its elements,
    // the child's pointer has been popped.
    json* place(json value) {
        if (stack_.empty()) {
            root = std::move(value);
            return &root;
        }
        json* top = stack_.back();
        if (stack_.size() == 1 && top->is_object()) {
            entries.emplace_back(key_, std::move(value));
            return &entries.back().second;
        }
        if (top->is_array()) {
            top->push_back(std::move(value));
            return &top->back();
        }
        json& slot = (*top)[key_];
        slot = std::move(value);
        return &slot;
    }
    bool put(json value) {
        place(std::move(value));
        return true;
    }
    std::vector<json*> stack_;
    std::vector<std::set<std::string>> seen_;
    std::string key_;
    std::string label_;
};

// Escapes free text as a JSON string. With the replace handler, bytes that are not UTF-8 become
// the replacement character, where the default handler would throw in the middle of a save.
std::string quoted(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

// The default labels first, in table order, then the rest bytewise: one fixed order, so the
// same map always gives the same bytes.
std::vector<const std::pair<const std::string, WidgetCfg>*> fixed_order(const WidgetMap& map) {
    // The pointers lead into the caller's map, so it must not change while they are in use. A map
    // holding run, zz and live comes out as live, run, zz.
    std::vector<const std::pair<const std::string, WidgetCfg>*> out;
    std::set<std::string_view> defaults;
    for (const auto& d : DEFAULT_LAYOUT) {
        defaults.insert(d.label);
        if (const auto it = map.find(std::string(d.label)); it != map.end()) out.push_back(&*it);
    }
    for (const auto& entry : map)
        if (!defaults.count(entry.first)) out.push_back(&entry);
    return out;
}

// Guards refused_file, which loading sets and saving clears.
std::mutex bad_copy_lock;
std::optional<std::filesystem::path> refused_file;  // a refused overlay.json not yet copied aside

}  // namespace

WidgetMap default_widget_cfgs() {
    WidgetMap map;
    // Anchors of 0 make fx and fy the spot of the window's left and top edges, and no monitor name
    // means the game's own area.
    for (const auto& d : DEFAULT_LAYOUT) map[std::string(d.label)] = WidgetCfg{d.enabled, d.fx, d.fy, std::nullopt, 0, 0};
    return map;
}

std::optional<WidgetMap> read_layout_text(std::string_view text, std::string& why) {
    if (!platform::utf8_valid(text)) {
        why = "the file is not valid UTF-8";
        return std::nullopt;
    }
    // The parser would step over a byte order mark, which is not JSON text.
    if (text.starts_with("\xEF\xBB\xBF")) {
        why = "the file starts with a byte order mark";
        return std::nullopt;
    }
    StrictBuilder builder;
    // The last argument makes the parse strict: anything but whitespace after the top value fails
    // it.
    if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true)) {
        why = builder.error.empty() ? "the file is not JSON" : builder.error;
        return std::nullopt;
    }
    if (builder.repeated) {
        why = "duplicate field `" + builder.repeated->second + "` in entry " + builder.repeated->first;
        return std::nullopt;
    }
    // A bare 5 or [] is valid JSON and leaves no entries; without this test it would count as an
    // accepted, empty layout.
    if (!builder.root.is_object()) {
        why = "the layout is not an object";
        return std::nullopt;
    }
    WidgetMap map;
    for (const auto& [label, entry] : builder.entries) {
        std::string inner;
        auto cfg = shell::widget_cfg_from_json(entry, inner);
        if (!cfg) {
            why = label + ": " + inner;
            return std::nullopt;
        }
        map[label] = std::move(*cfg);
    }
    return map;
}

std::string number_text(double value) {
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(value)) return "0.0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, r.ptr);
    // to_chars gives the shortest text that reads back as the same double: 0.3 stays 0.3 and 1e+30
    // keeps its exponent, while 1 becomes 1.0.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string write_layout_text(const WidgetMap& map) {
    if (map.empty()) return "{}";
    std::string out = "{\n";
    const auto order = fixed_order(map);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& [label, c] = *order[i];
        out += "  " + quoted(label) + ": {\n";
        out += std::string("    \"enabled\": ") + (c.enabled ? "true" : "false") + ",\n";
        out += "    \"fx\": " + number_text(c.fx) + ",\n";
        out += "    \"fy\": " + number_text(c.fy) + ",\n";
        out += "    \"mon\": " + (c.mon ? quoted(*c.mon) : std::string("null")) + ",\n";
        out += "    \"ax\": " + number_text(c.ax) + ",\n";
        out += "    \"ay\": " + number_text(c.ay) + "\n";
        out += i + 1 < order.size() ? "  },\n" : "  }\n";
    }
    out += "}";
    return out;
}

std::string write_layout_compact(const WidgetMap& map) {
    std::string out = "{";
    bool first = true;
    for (const auto* entry : fixed_order(map)) {
        const auto& [label, c] = *entry;
        if (!first) out += ",";
        first = false;
        out += quoted(label) + ":{\"enabled\":" + (c.enabled ? "true" : "false") + ",\"fx\":" + number_text(c.fx) +
               ",\"fy\":" + number_text(c.fy) + ",\"mon\":" + (c.mon ? quoted(*c.mon) : std::string("null")) +
               ",\"ax\":" + number_text(c.ax) + ",\"ay\":" + number_text(c.ay) + "}";
    }
    return out + "}";
}

std::pair<double, double> widget_anchor_fraction(int area_start, int area_length, int window_start,
                                                 int window_size) {
    // An area shorter than two pixels counts as one, which keeps the divisions below away from
    // zero.
    const double length = area_length < 2 ? 1.0 : double(area_length);
    const double centre = (double(window_start) + double(window_size) * 0.5 - double(area_start)) / length;
    // The third of the area holding the window's centre picks the edge or middle to measure from.
    // A 300 px window at 1600 in an area 1920 wide has its centre at 0.911, so the anchor is 1 and
    // the fraction is 1900 / 1920 = 0.9896; place_axis turns that back into 1600.
    const double anchor = centre < 1.0 / 3.0 ? 0.0 : centre > 2.0 / 3.0 ? 1.0 : 0.5;
    double fraction = (double(window_start) + anchor * double(window_size) - double(area_start)) / length;
    // A window hanging over the edge is stored at the edge: 300 px wide at -50, it gets fraction 0
    // and is next placed at 0.
    fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    return {fraction, anchor};
}

std::optional<std::filesystem::path> overlay_cfg_path(const std::optional<std::filesystem::path>& data_dir) {
    if (!data_dir) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(*data_dir, ec);
    // A folder that already exists is no error for create_directories; the second test makes sure
    // a folder is really there.
    if (ec || !std::filesystem::is_directory(*data_dir, ec)) return std::nullopt;
    return *data_dir / "overlay.json";
}

WidgetMap load_overlay_cfg(const std::optional<std::filesystem::path>& path) {
    WidgetMap map = default_widget_cfgs();
    if (!path) return map;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return map;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return map;
    // A layout is a few kilobytes; anything past a mebibyte is not one.
    constexpr std::size_t LIMIT = 1 << 20;
    // One byte more than the limit is asked for, so a file of exactly 1048576 bytes is still read
    // while a longer one shows itself by filling the buffer.
    std::string text(LIMIT + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::string why;
    std::optional<WidgetMap> read;
    // Text over the limit skips the parser and leaves read empty, so it is treated as refused like
    // a malformed file.
    if (text.size() <= LIMIT) read = read_layout_text(text, why);
    if (!read) {
        std::lock_guard lock(bad_copy_lock);
        refused_file = *path;
        return map;
    }
    shell::CFG_WAS_SAVED.store(true);
    // Labels missing from the file keep their defaults, and labels the defaults do not know are
    // added.
    for (auto& [label, cfg] : *read) map[label] = std::move(cfg);
    return map;
}

bool save_overlay_cfg(const std::optional<std::filesystem::path>& path, const WidgetMap& map, std::string* why) {
    if (!path) return false;
    const std::string text = write_layout_text(map);
    {
        // Held through the copy, so two saves cannot both take the refused file for uncopied.
        std::lock_guard lock(bad_copy_lock);
        if (refused_file && *refused_file == *path) {
            // The refused file may be the player's only copy of a layout they made by hand: it is
            // replaced only once it is safe beside it. Until then every save tries again.
            std::error_code ec;
            const std::filesystem::path kept = path->string() + ".bad";
            // A .bad file left from an earlier refusal is overwritten; otherwise the copy would
            // fail and block every save.
            std::filesystem::copy_file(*path, kept, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                const std::string text_why = path->string() + " was not replaced: it could not be read and its copy " +
                                             kept.string() + " could not be made (" +
                                             platform::os_error_text(ec) + ")";
                std::fprintf(stderr, "mireloquin: %s\n", text_why.c_str());
                if (why) *why = text_why;
                return false;
            }
            // Cleared only after a successful copy. If it stayed set, the next save would copy the
            // newly written layout over the kept one.
            refused_file.reset();
        }
    }
    return platform::write_file_atomically(*path, text, why);
}

}  // namespace overlay
