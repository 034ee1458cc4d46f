/*
 * Builds the curl argument lists for service requests and uploads and turns each outcome into a
 * ReplyResult. The request and upload functions check their input first and return a refusal text
 * before any process starts. backend_call assembles its own CurlRequest, while the two uploads
 * share upload; both ways end in run_curl and finish. Tokens and bodies go into fields of their
 * own, with a position in args, and not into args itself.
 */
#include "online/requests.h"

#include "online/curl.h"
#include "platform/text.h"

namespace online {
namespace {

// curl prints this after the body: a body {} with status 200 arrives as {}, a line feed and 200.
// The line feed lets reply_from_curl find the status even when the body has line feeds of its own.
constexpr const char* kStatusTrailer = "\n%{http_code}";

bool white_or_control(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool dot_segment(std::string_view segment) {
    // "%2e" is a dot to curl and to the server alike.
    std::string plain;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' &&
            (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
            plain += '.';
            i += 2;
        } else {
            plain += segment[i];
        }
    }
    // So ".%2E" counts as ".." and is caught, while "..." is an ordinary name.
    return plain == "." || plain == "..";
}

// Requests and uploads alike: an empty curl failure reads "network error", never an empty text.
ReplyResult finish(const CurlOutcome& outcome) {
    ReplyOrFailure r = reply_from_curl(outcome);
    if (r.reply) return *r.reply;
    return r.failure;
}

// An upload: the token's config and the file's bytes take the places curl would have read
// "-H Authorization: ..." and "--data-binary @-" at.
ReplyResult upload(const LinkSettings& settings, const char* max_time, const char* method,
                   const char* content_type, const std::string& token, const std::string& bytes,
                   std::string url, const std::function<void(int)>& on_started) {
    CurlRequest curl;
    curl.args = {"-s", "-S", "--max-time", max_time, "-X", method,
                 "-H", std::string("Content-Type: ") + content_type};
    // Both positions are 8 here, straight after the eight arguments above and before -w.
    curl.token_at = curl.args.size();
    curl.token = token;
    curl.body_at = curl.args.size();
    curl.body = bytes;
    curl.args.push_back("-w");
    curl.args.push_back(kStatusTrailer);
    curl.args.push_back(std::move(url));
    return finish(run_curl(settings, curl, on_started));
}

}  // namespace

bool token_ok(std::string_view token) {
    if (token.empty()) return false;
    for (char c : token) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

bool service_path_ok(std::string_view path) {
    if (path.size() < 5 || path.substr(0, 5) != "/api/") return false;
    std::size_t i = 0;
    while (i < path.size()) {
        char32_t cp;
        // Whole code points are judged, not bytes: à is C3 A0 in UTF-8, and its second byte taken
        // alone would count as white space. A length of 0 means invalid UTF-8 and refuses the
        // path.
        const std::size_t len = platform::utf8_decode(path.substr(i), cp);
        if (len == 0 || white_or_control(cp)) return false;
        i += len;
    }
    // Only the part before the question mark is split, so /api/a?x=../b passes and /api/../b is
    // refused.
    std::string_view route = path.substr(0, path.find('?'));
    std::size_t start = 0;
    while (start <= route.size()) {
        std::size_t slash = route.find('/', start);
        std::string_view segment =
            route.substr(start, slash == std::string_view::npos ? route.size() - start : slash - start);
        if (dot_segment(segment)) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

ReplyResult backend_call(const LinkSettings& settings, const BackendRequest& request,
                         const std::function<void(int)>& on_started) {
    const std::string& m = request.method;
    // PUT too: the pages store the active room and the View options with it.
    if (m != "GET" && m != "POST" && m != "PUT" && m != "PATCH" && m != "DELETE")
        return std::string("bad method");
    if (!service_path_ok(request.path)) return std::string("bad path");
    // An empty token means a request without sign-in and is not refused.
    const bool has_token = request.token && !request.token->empty();
    if (has_token && !token_ok(*request.token)) return std::string("bad token");

    CurlRequest curl;
    curl.args = {"-s", "-S", "--max-time", "30", "-X", m, "-H", "Accept: application/json"};
    // The eight arguments so far put the token at 8. With a body, its Content-Type pair takes 8
    // and 9 and body_at becomes 10, so both positions must be taken while args is being built.
    curl.token_at = curl.args.size();
    if (has_token) curl.token = *request.token;
    if (request.body) {
        curl.args.push_back("-H");
        curl.args.push_back("Content-Type: application/json");
        curl.body_at = curl.args.size();
        curl.body = *request.body;
    }
    curl.args.push_back("-w");
    curl.args.push_back(kStatusTrailer);
    curl.args.push_back(settings.service_base + request.path);
    return finish(run_curl(settings, curl, on_started));
}

ReplyResult upload_replay(const LinkSettings& settings, const std::string& bytes, bool only_rooms,
                          bool keep, const std::string& token,
                          const std::function<void(int)>& on_started) {
    if (!token_ok(token)) return std::string("not signed in");
    if (bytes.size() < 100 || bytes.size() > 4'194'304) return std::string("not a replay file");
    return upload(settings, "60", "POST", "application/octet-stream", token, bytes,
                  settings.service_base + "/api/replays?only_rooms=" + (only_rooms ? "1" : "0") +
                      "&keep=" + (keep ? "1" : "0"),
                  on_started);
}

ReplyResult upload_skin_osk(const LinkSettings& settings, std::string_view name,
                            const std::string& token, bool add, const std::string& bytes,
                            const std::function<void(int)>& on_started) {
    if (!token_ok(token)) return std::string("not signed in");
    // PK 03 04 opens a zip archive's first entry; an archive without entries starts differently
    // and is refused even at 22 bytes, the smallest size let through.
    const bool zip = bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0;
    if (bytes.size() < 22 || bytes.size() > 104'857'600 || !zip) {
        return std::string("not a skin (.osk) of up to 100 MB");
    }
    return upload(settings, "120", add ? "POST" : "PUT", "application/zip", token, bytes,
                  settings.service_base + "/api/me/" + (add ? "skins" : "skin") + "?name=" +
                      query_encode(name),
                  on_started);
}

std::string query_encode(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // taken counts characters, not bytes: é adds one to it but gives %C3%A9. Eighty characters of
    // four bytes each make the longest result, 960 characters.
    std::size_t i = 0, taken = 0;
    while (i < name.size() && taken < 80) {
        std::size_t start = i;
        char32_t cp;
        const std::size_t len = platform::utf8_decode(name.substr(i), cp);
        // Not valid UTF-8 (our callers hand decoded text): encode the byte as it stands.
        i += len == 0 ? 1 : len;
        ++taken;
        for (std::size_t k = start; k < i; ++k) {
            // Unsigned, because a byte such as C3 would be negative as a signed char and c >> 4
            // could not index kHex; here the two halves are 12 and 3, hence %C3.
            unsigned char c = static_cast<unsigned char>(name[k]);
            bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.' || c == '_' || c == '~';
            if (plain) {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
    }
    return out;
}

}  // namespace online
