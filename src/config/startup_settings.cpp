#include "config/startup_settings.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace config {

std::atomic<bool> TASKBAR_KEEP{true};

namespace {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not Unicode text.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::optional<nlohmann::json> read_object(const std::filesystem::path& p) {
    std::string text;
    try {
        // A folder opens as a stream and then throws on the first read.
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        text.assign(std::istreambuf_iterator<char>(in), {});
        if (in.bad()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto v = nlohmann::json::parse(text, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    return v;
}

}  // namespace

bool overlay_always_value(const char* value) { return value != nullptr && valid_utf8(value); }

bool overlay_always_from_env() { return overlay_always_value(std::getenv("OSU_OVERLAY_ALWAYS")); }

std::optional<bool> read_taskbar_setting(const std::filesystem::path& app_json) {
    auto v = read_object(app_json);
    if (!v) return std::nullopt;
    auto it = v->find("taskbar");
    if (it == v->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

bool read_smooth_setting(const std::optional<std::filesystem::path>& perf_json) {
    if (!perf_json) return true;
    auto v = read_object(*perf_json);
    if (!v) return true;
    auto it = v->find("smooth");
    return !(it != v->end() && it->is_boolean() && !it->get<bool>());
}

}  // namespace config
