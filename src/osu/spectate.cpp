#include "osu/spectate.h"

namespace osu {

namespace {

bool kept(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_' || c == '[' || c == ']';
}

}  // namespace

std::optional<std::string> spectate_link(std::string_view username) {
    std::string filtered;
    for (const char c : username)
        if (kept(c)) filtered += c;  // every byte of a non-ASCII character is dropped
    if (filtered.size() > 32) return std::nullopt;
    const auto first = filtered.find_first_not_of(' ');
    // Catches an empty name as well as one of blanks only, so first and last are valid below.
    if (first == std::string::npos) return std::nullopt;
    const auto last = filtered.find_last_not_of(' ');
    std::string link = "osu://spectate/";
    for (std::size_t i = first; i <= last; ++i) {
        if (filtered[i] == ' ')
            link += "%20";
        else
            link += filtered[i];
    }
    return link;
}

std::variant<std::string, SpectateFailure> spectate(
    bool stable_running, std::string_view username, std::optional<std::uint64_t> user_id,
    const std::function<std::optional<std::string>(const std::string& link)>& open) {
    std::string link;
    std::string answer;
    if (stable_running) {
        const auto spectate = spectate_link(username);
        if (!spectate) return SpectateFailure{std::string(UNKNOWN_PLAYER_TEXT)};
        link = *spectate;
        answer = "stable";
    } else if (user_id && *user_id != 0) {
        // An id of 0 counts as no id.
        link = "osu://u/" + std::to_string(*user_id);
        answer = "lazer";
    } else {
        return SpectateFailure{std::string(UNKNOWN_PLAYER_TEXT)};
    }
    // A value from open is the failure text; an empty optional means success.
    if (auto failure = open(link)) return SpectateFailure{std::move(*failure)};
    return answer;
}

}  // namespace osu
