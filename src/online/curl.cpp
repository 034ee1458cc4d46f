#include "online/curl.h"

#include "platform/child_process.h"

namespace online {
namespace {

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes one scalar value of valid UTF-8 at text[i]; returns its length, 0 when invalid.
std::size_t decode_one(std::string_view text, std::size_t i, char32_t& out) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        out = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        out = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        out = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= text.size()) return 0;
        unsigned char n = b(i + k);
        if (n < (k == 1 ? lo : 0x80) || n > (k == 1 ? hi : 0xBF)) return 0;
        out = (out << 6) | (n & 0x3F);
    }
    return len;
}

// How many bytes of an invalid sequence at text[i] form its maximal subpart (at least 1).
std::size_t invalid_span(std::string_view text, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = b(i);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t k = 1;
    for (; k < len && i + k < text.size(); ++k) {
        unsigned char n = b(i + k);
        if (n < (k == 1 ? lo : 0x80) || n > (k == 1 ? hi : 0xBF)) break;
    }
    return k;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp;
        std::size_t len = decode_one(bytes, i, cp);
        if (len) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += invalid_span(bytes, i);
        }
    }
    return out;
}

std::string trim_white(std::string_view text) {
    // Walk scalar values; remember the first and last non-white ones.
    std::size_t start = std::string_view::npos, end = 0, i = 0;
    while (i < text.size()) {
        char32_t cp;
        std::size_t len = decode_one(text, i, cp);
        if (!len) {
            len = 1;
            cp = 0xFFFD;
        }
        if (!is_white(cp)) {
            if (start == std::string_view::npos) start = i;
            end = i + len;
        }
        i += len;
    }
    if (start == std::string_view::npos) return {};
    return std::string(text.substr(start, end - start));
}

std::vector<std::string> curl_argv(const CurlRequest& request) {
    std::vector<std::string> argv{"-q", "-g"};
    for (std::size_t i = 0; i <= request.args.size(); ++i) {
        if (request.token && i == request.token_at) {
            argv.push_back("--config");
            argv.push_back("-");
        }
        if (request.body && i == request.body_at) {
            argv.push_back("--data-binary");
            argv.push_back("@/dev/fd/3");
        }
        if (i < request.args.size()) argv.push_back(request.args[i]);
    }
    return argv;
}

CurlOutcome run_curl(const LinkSettings& settings, const CurlRequest& request,
                     const std::function<void(int)>& on_started) {
    platform::ChildSpec spec;
    spec.program = settings.curl_path;
    spec.args = curl_argv(request);
    // stdin: the config with the secret header, or nothing. fd 3: the body, when there is one.
    spec.inputs.push_back(request.token
                              ? "header = \"Authorization: Bearer " + *request.token + "\"\n"
                              : std::string());
    if (request.body) spec.inputs.push_back(*request.body);
    spec.on_started = on_started;

    platform::ChildRun run = platform::run_child(spec);
    CurlOutcome outcome;
    outcome.started = run.stage != platform::ChildRun::Stage::start_failed;
    outcome.waited = run.ran();
    outcome.exit_code = run.exit_code;
    outcome.error = std::move(run.error);
    outcome.out = std::move(run.out);
    outcome.err = std::move(run.err);
    return outcome;
}

ReplyOrFailure reply_from_curl(const CurlOutcome& outcome) {
    ReplyOrFailure result;
    if (!outcome.started) {
        result.failure = "curl failed to start: " + outcome.error;
        return result;
    }
    if (!outcome.waited) {
        result.failure = outcome.error;
        return result;
    }
    if (outcome.exit_code != 0) {
        result.failure = trim_white(utf8_lossy(outcome.err));
        if (result.failure.empty()) result.failure = "network error";
        return result;
    }
    std::string text = utf8_lossy(outcome.out);
    HttpReply reply;
    std::size_t lf = text.rfind('\n');
    if (lf == std::string::npos) {
        reply.body = std::move(text);
    } else {
        std::string trailer = trim_white(std::string_view(text).substr(lf + 1));
        unsigned long value = 0;
        bool number = !trailer.empty();
        for (char c : trailer) {
            if (c < '0' || c > '9' || value > 65535) {
                number = false;
                break;
            }
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        reply.status = (number && value <= 65535) ? static_cast<std::uint16_t>(value) : 0;
        text.resize(lf);
        reply.body = std::move(text);
    }
    result.reply = std::move(reply);
    return result;
}

}  // namespace online
