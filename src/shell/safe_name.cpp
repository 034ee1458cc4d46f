#include "shell/safe_name.h"

#include "platform/text.h"
#include "shell/helpers.h"

namespace shell {

std::string safe_file_name(std::string_view name, std::size_t max_bytes) {
    const std::string text = platform::utf8_lossy(name);
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Separators of either system, and the characters Windows refuses in names, go too, so
        // a name stays usable when the file is copied to another machine.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
            c == '"' || c == '<' || c == '>' || c == '|')
            continue;
        out += ch;
    }
    // Leading and trailing blanks and dots make names that look like something else ("..",
    // ". hidden", "name.").
    const auto first = out.find_first_not_of(" .");
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of(" .");
    out = out.substr(first, last - first + 1);
    if (out.size() > max_bytes) {
        std::size_t cut = max_bytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        const auto end = out.find_last_not_of(" .");
        out.resize(end == std::string::npos ? 0 : end + 1);
    }
    return out;
}

std::optional<std::filesystem::path> path_in_folder(const std::filesystem::path& folder,
                                                    std::string_view name) {
    const std::string component = safe_file_name(name);
    if (component.empty()) return std::nullopt;
    const std::filesystem::path result = folder / component;
    if ((result.parent_path() / "").lexically_normal() != (folder / "").lexically_normal())
        return std::nullopt;
    if (result.filename() != component) return std::nullopt;
    return result;
}

}  // namespace shell
