// Test-only builders of what osu! leaves on disk: a temporary folder, environment variables set
// for one test, an osu!stable folder (osu!.exe, a user settings file, a Songs tree of set
// folders with .osu files, songs and pictures) and an osu!lazer data folder.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

namespace fs = std::filesystem;

class TempFolder {
  public:
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "mireloquin-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

// Sets (or, with nothing, unsets) variables for the life of the object, then puts them back.
class EnvScope {
  public:
    EnvScope(std::map<std::string, std::optional<std::string>> vars) {
        for (auto& [k, v] : vars) {
            const char* old = ::getenv(k.c_str());
            saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
            if (v) ::setenv(k.c_str(), v->c_str(), 1);
            else ::unsetenv(k.c_str());
        }
    }
    ~EnvScope() {
        for (auto& [k, v] : saved_) {
            if (v) ::setenv(k.c_str(), v->c_str(), 1);
            else ::unsetenv(k.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_file(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of that many bytes that takes no room (a hole), for the size limits.
inline void sparse_file(const fs::path& p, std::uint64_t size) {
    fs::create_directories(p.parent_path());
    const int fd = ::open(p.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd >= 0) {
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        }
        ::close(fd);
    }
}

// Modification (and access) time in nanoseconds since 1970, as utimensat sets it.
inline void set_mtime_ns(const fs::path& p, std::int64_t ns) {
    struct timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000},
                                {ns / 1'000'000'000, ns % 1'000'000'000}};
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// The .osu text of one map: its ids, song and background, with an optional storyboard line.
inline std::string osu_text(std::int64_t beatmap_id, std::int64_t set_id,
                            const std::string& audio = "audio.mp3",
                            const std::string& background = "bg.jpg") {
    std::string t = "osu file format v14\r\n\r\n[General]\r\n";
    if (!audio.empty()) t += "AudioFilename: " + audio + "\r\n";
    t += "\r\n[Metadata]\r\nTitle:Test\r\nArtist:Someone\r\nVersion:Hard\r\n";
    if (beatmap_id) t += "BeatmapID:" + std::to_string(beatmap_id) + "\r\n";
    if (set_id) t += "BeatmapSetID:" + std::to_string(set_id) + "\r\n";
    t += "\r\n[Events]\r\n";
    if (!background.empty()) t += "0,0,\"" + background + "\",0,0\r\n";
    t += "\r\n[HitObjects]\r\n256,192,1000,1,0,0:0:0:0:\r\n";
    return t;
}

// osu!stable's folder: osu!.exe (the given program's bytes, or a stand-in), osu!.<user>.cfg
// and a Songs folder. Sets are added one by one.
class StableFolder {
  public:
    explicit StableFolder(fs::path root, const std::string& exe_bytes = "stand-in")
        : root_(std::move(root)) {
        write_file(exe(), exe_bytes);
        ::chmod(exe().c_str(), 0755);
        write_file(root_ / "osu!.player.cfg", "Fullscreen = 0\r\nBeatmapDirectory = Songs\r\n");
        fs::create_directories(songs());
    }
    fs::path exe() const { return root_ / "osu!.exe"; }
    fs::path songs() const { return root_ / "Songs"; }
    const fs::path& root() const { return root_; }

    // "<set> <name>/" with one .osu per beatmap id, the song and the background picture.
    fs::path add_set(std::int64_t set_id, const std::string& name,
                     const std::vector<std::int64_t>& beatmap_ids) const {
        const fs::path dir = songs() / (std::to_string(set_id) + " " + name);
        for (const auto id : beatmap_ids)
            write_file(dir / (name + " [" + std::to_string(id) + "].osu"), osu_text(id, set_id));
        write_file(dir / "audio.mp3", std::string(2048, 'a'));
        write_file(dir / "bg.jpg", "\xff\xd8picture");
        return dir;
    }

  private:
    fs::path root_;
};

}  // namespace fakes
