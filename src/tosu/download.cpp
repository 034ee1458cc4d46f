/*
 * Runs curl and bsdtar as child processes to fetch a release archive, check it and unpack it, with
 * install_tosu as the driver. The feed's JSON goes through pick_asset to a URL and a digest, the
 * download is hashed by file_sha256, and check_archive lists its entries. The order matters:
 * bsdtar sees the file only after the digest matched, and extracts it only after the listing
 * passed. Failures up to unpacking stop the install, while writing tosu.env and tosu.json
 * afterwards is best effort. install_folder and machine_install_settings prepare what install_tosu
 * takes.
 */
#include "tosu/download.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/child_process.h"
#include "platform/os_error.h"
#include "platform/text.h"
#include "tosu/files.h"
#include "tosu/find.h"
#include "tosu/settings.h"

#ifndef MIRELOQUIN_TOSU_FEED
// A build may define its own feed address, and this one applies only when it did not.
#define MIRELOQUIN_TOSU_FEED "https://api.github.com/repos/tosuapp/tosu/releases/latest"
#endif

namespace tosu {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Without a line feed, find gives npos and substr takes the whole text. A trailing carriage return
// is dropped, so "a\r\nb" gives "a".
std::string first_line(std::string_view text) {
    const auto lf = text.find('\n');
    auto line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

// Tells two failures apart: a child that did not run has its reason in run.error, while one that
// ran and failed is described by the first line of its standard error. The text is made valid
// UTF-8 first, because a child may print any bytes.
framework::Error download_failed(const platform::ChildRun& run) {
    if (!run.ran()) return framework::fail(std::string(DOWNLOAD_FAILED) + run.error);
    const auto err = platform::utf8_lossy(run.err);
    return framework::fail(std::string(DOWNLOAD_FAILED) +
                           (err.empty() ? std::string("unknown error") : first_line(err)));
}

platform::ChildRun curl(const InstallSettings& s, std::vector<std::string> args) {
    // -q has to come first for curl to skip the user's own config file. -g keeps brackets and
    // braces in a URL literal, -f turns HTTP errors into a failing exit code, and -sS hides the
    // progress meter but keeps the error text download_failed quotes. As -L follows redirects,
    // --proto limits the schemes to HTTPS and HTTP.
    std::vector<std::string> all = {"-q",
                                    "-g",
                                    "-sS",
                                    "-f",
                                    "-L",
                                    "--proto",
                                    "=https,http",
                                    "-H",
                                    "User-Agent: mireloquin",
                                    "--max-time",
                                    "600",
                                    "--max-filesize",
                                    std::to_string(s.max_download_bytes)};
    all.insert(all.end(), args.begin(), args.end());
    return platform::run_child({s.curl, all, {}, {}});
}

struct Asset {
    std::string url;
    std::string sha256;  // lower-case hex, empty when the feed published none
};

// Takes the first asset that fits, in the feed's order. Entries of an unexpected shape are passed
// over, so one odd asset does not spoil the release.
framework::Result<Asset> pick_asset(const InstallSettings& s, const std::string& body) {
    // With exceptions turned off, broken JSON comes back as a discarded value. Each contains test
    // must precede its [] because reading an absent key of a const json is undefined.
    const auto release = json::parse(body, nullptr, false);
    if (release.is_discarded() || !release.is_object() || !release.contains("assets") ||
        !release["assets"].is_array())
        return framework::fail(std::string(DOWNLOAD_FAILED) +
                               "the release feed answered in a form the app does not know");
    for (const auto& a : release["assets"]) {
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string()) continue;
        const auto name = platform::ascii_lower(a["name"].get<std::string>());
        // Both sides are lowered, so the match ignores ASCII case. "darwin" is ruled out by name
        // because it contains "win", which a Windows asset word would match.
        if (name.find(platform::ascii_lower(s.asset_word)) == std::string::npos ||
            name.find("darwin") != std::string::npos ||
            !name.ends_with(platform::ascii_lower(s.asset_suffix)))
            continue;
        if (!a.contains("browser_download_url") || !a["browser_download_url"].is_string()) continue;
        Asset asset{a["browser_download_url"].get<std::string>(), {}};
        if (a.contains("digest") && a["digest"].is_string()) {
            const auto digest = a["digest"].get<std::string>();
            // The prefix is 7 characters long, so substr(7) leaves the bare hex, lowered to
            // compare equal with file_sha256. A digest of another kind leaves sha256 empty, which
            // install_tosu refuses.
            if (digest.starts_with("sha256:")) asset.sha256 = platform::ascii_lower(digest.substr(7));
        }
        return asset;
    }
    return framework::fail(std::string(DOWNLOAD_FAILED) + s.no_build_text);
}

// An entry name that would land outside the folder: absolute, or with a ".." part.
bool escapes(std::string_view name) {
    // An empty name counts as escaping too. Backslashes are treated as separators here and below,
    // and a colon in second place, as in "C:x", is taken for a drive prefix.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() > 1 && name[1] == ':') return true;
    std::size_t start = 0;
    // Compares whole parts, so "a/../b" is caught at its second part while "a..b" passes. After
    // the last part start becomes size + 1, which ends the loop.
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Lists the archive twice without unpacking: the plain listing gives one bare name a line for the
// path check, the verbose one gives sizes.
framework::Status check_archive(const InstallSettings& s, const fs::path& zip) {
    const auto names = platform::run_child({s.bsdtar, {"-tf", zip.string()}, {}, {}});
    if (!names.ran() || names.exit_code != 0) return download_failed(names);
    const auto sizes = platform::run_child({s.bsdtar, {"-tvf", zip.string()}, {}, {}});
    if (!sizes.ran() || sizes.exit_code != 0) return download_failed(sizes);
    std::istringstream list(names.out);
    std::string line;
    std::size_t entries = 0;
    while (std::getline(list, line)) {
        // Counting before comparing lets exactly max_entries through, so with a limit of 20,000
        // the 20,001st entry fails.
        if (++entries > s.max_entries)
            return framework::fail(std::string(DOWNLOAD_FAILED) +
                                   "the archive holds too many files");
        if (escapes(line))
            return framework::fail(std::string(DOWNLOAD_FAILED) +
                                   "the archive holds a path outside its folder");
    }
    // Verbose lines read like ls -l: the size is the fifth field.
    std::istringstream verbose(sizes.out);
    std::uint64_t total = 0;
    while (std::getline(verbose, line)) {
        std::istringstream fields(line);
        std::string f;
        // Skips the mode, link count, owner and group. For "-rw-r--r-- 0 0 0 1234 ..." the next
        // read gives 1234; a line whose fifth field is no number adds nothing.
        for (int i = 0; i < 4 && fields >> f; ++i) {
        }
        std::uint64_t size = 0;
        if (fields >> size) total += size;
        if (total > s.max_unpacked_bytes)
            return framework::fail(std::string(DOWNLOAD_FAILED) + "the archive unpacks too large");
    }
    return {};
}

// Collects every match and returns the smallest path, because directory order is unspecified and
// the same tree should give the same answer. Links are skipped, and an error while walking ends
// the walk with what was found so far.
std::optional<fs::path> first_tosu_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) continue;
        if (it->is_regular_file(ec) && is_tosu_name(it->path().filename().string()))
            found.push_back(it->path());
    }
    if (found.empty()) return std::nullopt;
    return *std::min_element(found.begin(), found.end());
}

}  // namespace

InstallSettings machine_install_settings() {
    InstallSettings s;
    s.feed = MIRELOQUIN_TOSU_FEED;
    s.asset_word = "linux";
    s.asset_suffix = ".zip";
    s.no_build_text = "no Linux build in the latest tosu release";
    return s;
}

bool windows_absolute(std::string_view t) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    // The root after the colon is required: "C:\tosu" is absolute, but "C:tosu" is relative to the
    // drive's current folder. The cast is needed because isalpha is undefined for negative char
    // values.
    if (t.size() >= 3 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':' && sep(t[2]))
        return true;
    // \\server\share\...
    if (t.size() >= 5 && sep(t[0]) && sep(t[1]) && !sep(t[2])) {
        // Both a server and a share name must be there: "\\s\d" has its separator at index 3 and a
        // name at 4, so it passes, while "\\s" and "\\s\" do not.
        const auto share = t.find_first_of("\\/", 2);
        return share != std::string_view::npos && share + 1 < t.size() && !sep(t[share + 1]);
    }
    return false;
}

framework::Result<fs::path> install_folder(const std::optional<std::string>& dir,
                                           const framework::Result<fs::path>& default_dir) {
    // The view points into dir's string, so nothing is copied until the path is built. Quotes
    // around a pasted path are stripped after the white space.
    std::string_view t = dir ? platform::trim_unicode_space(*dir) : std::string_view{};
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    fs::path folder;
    if (t.empty()) {
        if (!default_dir) return framework::fail(default_dir.error());
        folder = default_dir.value();
    } else {
        const fs::path p{std::string(t)};
        if (!p.is_absolute()) return framework::fail(std::string(NOT_FULL_PATH_TEXT));
        const auto last = p.lexically_normal().filename().string();
        // A trailing slash leaves the normalised path with an empty last part, so the name is
        // taken one level up. "/opt/tosu/" thus stays as it is, and "/opt" becomes "/opt/tosu".
        const auto base =
            last.empty() ? p.lexically_normal().parent_path().filename().string() : last;
        folder = platform::ascii_iequal(base, "tosu") ? p : p / "tosu";
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return framework::fail(platform::os_error_text(ec));
    return folder;
}

std::optional<std::string> file_sha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    char buffer[1 << 16];
    // The last block is usually short and makes read fail, so gcount decides whether bytes are
    // left to hash. A file of 100,000 bytes goes in as 65,536 and then 34,464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        g_checksum_update(sum, reinterpret_cast<const guchar*>(buffer),
                          static_cast<gssize>(in.gcount()));
    const bool ok = !in.bad();
    // The checksum object owns the returned text, so it is copied before the free. A read error,
    // unlike plain end of file, sets bad() and discards the hash.
    std::string hex = g_checksum_get_string(sum);
    g_checksum_free(sum);
    if (!ok) return std::nullopt;
    return hex;
}

framework::Result<fs::path> install_tosu(const fs::path& folder, const InstallSettings& s,
                                         std::string_view page_host,
                                         const std::optional<fs::path>& tosu_json) {
    // One install into a folder at a time, in this process or another: they share tosu.zip, and
    // one's clean-up would delete what the other is checking. The second waits its turn.
    struct FolderLock {
        int fd;
        ~FolderLock() {
            if (fd >= 0) ::close(fd);  // lets the lock go
        }
    } folder_lock{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // flock blocks until the other holder closes its descriptor, and a signal may interrupt the
    // wait, hence the retry. The destructor releases the lock on every return below.
    if (folder_lock.fd >= 0)
        while (::flock(folder_lock.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    const auto feed = curl(s, {s.feed});
    if (!feed.ran() || feed.exit_code != 0) return download_failed(feed);
    auto asset = pick_asset(s, feed.out);
    if (!asset) return framework::fail(asset.error());
    // Without a published digest the download could not be checked, so it is not started.
    if (asset.value().sha256.empty()) return framework::fail(std::string(CHECKSUM_TEXT));
    const fs::path zip = folder / "tosu.zip";
    const auto got = curl(s, {"-o", zip.string(), asset.value().url});
    auto drop_zip = [&] {
        std::error_code ec;
        fs::remove(zip, ec);
    };
    if (!got.ran() || got.exit_code != 0) {
        drop_zip();
        return download_failed(got);
    }
    // An unreadable file gives nullopt, which compares unequal to any digest and so fails here as
    // well.
    if (file_sha256(zip) != asset.value().sha256) {
        drop_zip();
        return framework::fail(std::string(CHECKSUM_TEXT));
    }
    if (auto ok = check_archive(s, zip); !ok) {
        drop_zip();
        return framework::fail(ok.error());
    }
    const auto unpacked = platform::run_child(
        {s.bsdtar, {"-xf", zip.string(), "-C", folder.string(), "--no-same-owner"}, {}, {}});
    // Dropped before the result is looked at, so the archive goes whether unpacking worked or not.
    drop_zip();
    if (!unpacked.ran() || unpacked.exit_code != 0) return download_failed(unpacked);
    const auto exe = first_tosu_in(folder);
    if (!exe) return framework::fail(std::string(DOWNLOAD_FAILED) + "unknown error");
    std::error_code ec;
    fs::permissions(*exe, fs::perms::owner_exec, fs::perm_options::add, ec);
    const fs::path env = exe->parent_path() / "tosu.env";
    // An existing tosu.env is kept, so installing over an older tosu does not lose its settings.
    if (!fs::exists(env, ec)) {
        std::lock_guard guard(file_lock(env));
        (void)replace_file(
            env, "ALLOWED_IPS=127.0.0.1,localhost,absolute," + std::string(page_host) + "\r\n");
    }
    const auto text = platform::utf8_lossy(exe->string());
    (void)set_tosu_json(tosu_json, "path", text);
    (void)set_tosu_json(tosu_json, "installed_by_app", true);
    return *exe;
}

}  // namespace tosu
