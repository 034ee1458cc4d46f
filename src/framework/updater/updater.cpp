/*
 * Turns a release feed into a replaced executable in separate steps that the caller runs in order.
 * Updater::create validates the settings and parses the key, check fetches the feed and compares
 * versions, download returns the package bytes once their signature holds, and install writes them
 * over the program. The Offer from check carries the address, signature and version that download
 * needs. Failures come back as text in the result, and the package stays in memory until install.
 */
#include "framework/updater/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/atomic_write.h"
#include "platform/text.h"
#include "platform/os_error.h"

namespace framework::updater {
namespace {

// An address split for the HTTP client. After parse_url the port is filled in even when the text
// leaves it out, and path begins with a slash and keeps any query string.
struct Url {
    bool https = false;
    std::string host;
    int port = 0;
    std::string path;
};

std::optional<Url> parse_url(std::string_view text) {
    Url url;
    if (text.starts_with("https://")) {
        url.https = true;
        text.remove_prefix(8);
    } else if (text.starts_with("http://")) {
        text.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    std::size_t slash = text.find('/');
    // With no slash, find returns npos and substr takes all the remaining text. The host below
    // relies on the same behaviour when there is no colon.
    std::string_view authority = text.substr(0, slash);
    url.path = slash == std::string_view::npos ? "/" : std::string(text.substr(slash));
    std::size_t colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    url.port = url.https ? 443 : 80;
    if (colon != std::string_view::npos) {
        std::string port(authority.substr(colon + 1));
        // At most five digits reach stoi, so it can neither throw nor overflow an int. A colon
        // with nothing after it is refused rather than read as the default port.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        url.port = std::stoi(port);
    }
    if (url.host.empty()) return std::nullopt;
    // Plain http carries no protection for the package; it is allowed to this machine only.
    if (!url.https && url.host != "127.0.0.1") return std::nullopt;
    return url;
}

// Builds the client that check and download share, so both use the same timeouts, certificate
// handling and User-Agent. The path is not part of the origin; callers pass it with the request.
std::unique_ptr<httplib::Client> client_for(const Url& url, std::string_view current_version) {
    std::string origin = (url.https ? "https://" : "http://") + url.host + ":" + std::to_string(url.port);
    auto client = std::make_unique<httplib::Client>(origin);
    client->set_connection_timeout(15, 0);
    // The limit applies to each wait for data, not to the whole transfer, so a large package may
    // take longer than a minute as long as bytes keep arriving.
    client->set_read_timeout(60, 0);
    client->set_follow_location(true);
    if (url.https) {
        client->enable_server_certificate_verification(true);
        // The bundle is named only where it exists. On a system that keeps its certificates
        // elsewhere the library's own lookup applies, with verification still on.
        if (std::filesystem::exists("/etc/ssl/certs/ca-certificates.crt")) {
            client->set_ca_cert_path("/etc/ssl/certs/ca-certificates.crt");
        }
    }
    client->set_default_headers(
        {{"User-Agent", "mireloquin-updater/" + std::string(current_version)}});
    return client;
}

}  // namespace

// Reads exactly three dot-separated decimal numbers. "3.10.0" becomes 3, 10, 0 and so ranks above
// "3.9.0", which a text comparison would get wrong. Suffixes such as "3.7.0-beta" are refused.
std::optional<Version> parse_version(std::string_view text) {
    Version v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        std::size_t end = i < 2 ? text.find('.') : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view digits = text.substr(0, end);
        // Nine digits at most keep stoull within range, so it cannot throw here.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        *parts[i] = std::stoull(std::string(digits));
        text.remove_prefix(i < 2 ? end + 1 : end);
    }
    return v;
}

// The result views a string literal, so it stays valid after the call. An unlisted code such as
// 599 gets the default text, so callers can put the result straight into a message.
std::string_view reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "<unknown status code>";
    }
}

// An empty result makes download treat the length as unannounced instead of failing.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    return platform::parse_decimal(value);
}

Result<std::optional<Offer>> offer_from_feed(std::string_view feed_json, std::string_view platform,
                                             std::string_view current_version) {
    // With exceptions turned off, malformed text yields a discarded value, which the next line
    // reports as an ordinary failure.
    auto feed = nlohmann::json::parse(feed_json, nullptr, false);
    if (feed.is_discarded() || !feed.is_object()) return fail("the update feed is not JSON");
    auto version = feed.find("version");
    if (version == feed.end() || !version->is_string()) return fail("the update feed names no version");
    auto offered = parse_version(version->get<std::string>());
    auto running = parse_version(current_version);
    if (!offered) return fail("the update feed's version is not MAJOR.MINOR.PATCH");
    if (!running) return fail("the running version is not MAJOR.MINOR.PATCH");
    // An equal or older version is a success holding no offer. This comes before the package
    // lookup, so a program that is up to date gets no error from a feed that lacks its platform.
    if (!(*offered > *running)) return std::optional<Offer>{};
    Offer offer;
    offer.version = version->get<std::string>();
    offer.current = std::string(current_version);
    if (auto notes = feed.find("notes"); notes != feed.end() && notes->is_string()) {
        offer.notes = notes->get<std::string>();
    }
    // value returns a copy, and this reference keeps it alive to the end of the function. The
    // iterators entry, url and sig point into it, so it must outlast the string copies below.
    const auto& platforms = feed.value("platforms", nlohmann::json::object());
    auto entry = platforms.is_object() ? platforms.find(std::string(platform)) : platforms.end();
    if (!platforms.is_object() || entry == platforms.end() || !entry->is_object()) {
        return fail("the update feed has no package for " + std::string(platform));
    }
    auto url = entry->find("url");
    auto sig = entry->find("signature");
    if (url == entry->end() || !url->is_string() || sig == entry->end() || !sig->is_string()) {
        return fail("the update feed's package for " + std::string(platform) + " is incomplete");
    }
    offer.url = url->get<std::string>();
    offer.signature = sig->get<std::string>();
    return std::optional<Offer>{std::move(offer)};
}

// The only way to get an Updater from outside the class, so each one holds a feed address that
// parsed and a decoded key. The running version is not examined here; a malformed one surfaces as
// a failure from check.
Result<Updater> Updater::create(UpdaterSettings settings) {
    if (settings.feed_url.empty()) return fail("no update feed is configured");
    if (!parse_url(settings.feed_url)) return fail("the update feed address is not usable");
    auto key = parse_public_key(settings.public_key);
    if (!key) return fail("the update public key is not a minisign key");
    if (settings.executable.empty()) return fail("the program's own path is not known");
    return Updater(std::move(settings), *key);
}

Result<std::optional<Offer>> Updater::check() const {
    auto url = parse_url(settings_.feed_url);
    if (!url) return fail("the update feed address is not usable");
    auto client = client_for(*url, settings_.current_version);
    auto res = client->Get(url->path.c_str(), {{"Accept", "application/json"}});
    // A false result means no usable HTTP answer came at all. An answer with an error status still
    // counts as a result, hence the separate range test after it.
    if (!res) return fail("could not fetch the update feed: " + httplib::to_string(res.error()));
    if (res->status < 200 || res->status > 299) {
        return fail("the update feed answered " + std::to_string(res->status) + " " +
                    std::string(reason_phrase(res->status)));
    }
    return offer_from_feed(res->body, settings_.platform, settings_.current_version);
}

// Collects the whole package in memory and returns it only after the length and signature checks,
// so a caller never receives partial or unverified bytes.
Result<std::string> Updater::download(const Offer& offer, const Progress& progress) const {
    auto url = parse_url(offer.url);
    if (!url) return fail("the update's package address is not usable");
    auto client = client_for(*url, settings_.current_version);
    std::string package;
    int status = 0;
    std::optional<std::uint64_t> total;
    auto res = client->Get(
        url->path.c_str(), {{"Accept", "application/octet-stream"}},
        [&](const httplib::Response& response) {
            status = response.status;
            // Returning false cancels the transfer before any error page is added to the package.
            // The status is stored first because the cancelled request itself reports only an
            // error.
            if (status < 200 || status > 299) return false;
            if (response.has_header("Content-Length")) {
                // Set before the first piece arrives, so progress sees the same total on every
                // call, or none when the header is absent or unreadable.
                total = parse_content_length(response.get_header_value("Content-Length"));
            }
            return true;
        },
        [&](const char* data, std::size_t length) {
            package.append(data, length);
            if (progress) progress(length, total);
            return true;
        });
    // Must come before the test of res: a refused status also leaves res false, and the general
    // message would hide the cause. Status 0 means the response handler never ran.
    if (status != 0 && (status < 200 || status > 299)) {
        return fail("`Download request failed with status: " + std::to_string(status) + " " +
                    std::string(reason_phrase(status)) + "`");
    }
    if (!res) return fail("the update download broke off: " + httplib::to_string(res.error()));
    // Catches a short or overlong body, such as 900 of 1000 bytes, with a clearer message than a
    // failed signature would give. Without an announced total the signature check alone decides.
    if (total && package.size() != *total) {
        return fail("the update download broke off: " + std::to_string(package.size()) + " of " +
                    std::to_string(*total) + " bytes arrived");
    }
    // Binds the signature to this offer: version 3.7.0 on linux-x86_64 expects a comment ending in
    // "3.7.0 linux-x86_64". The version is the feed's own text, so the signer must spell it
    // identically.
    std::string comment = "mireloquin " + offer.version + " " + settings_.platform;
    if (auto why = verify_minisign(key_, offer.signature, package, comment)) return fail(*why);
    return package;
}

// Writes whatever it is given without checking a signature, so pass only bytes that download
// returned.
Status Updater::install(const std::string& package) const {
    return replace_executable(settings_.executable, package);
}

Status replace_executable(const std::string& target, const std::string& data) {
    std::string why;
    platform::AtomicWriteStep step = platform::AtomicWriteStep::write;
    // Mode 0755 lets the new file run as a program. On failure, step tells whether the rename or
    // an earlier stage failed, which selects the message below.
    if (platform::write_file_atomically(target, data, &why, {0755, true}, &step)) return {};
    if (step == platform::AtomicWriteStep::rename)
        return fail("the update could not replace " + target + ": " + why);
    return fail("the update could not be written beside " + target + ": " + why);
}

}  // namespace framework::updater
