// One run of two figures, each against its floor on the same disk:
//  - the recent-replays scan of a fake osu!lazer store (50,000 files, 2,000 replays), cold (no
//    verdicts yet) and warm, against a bare walk that lists and stats every level;
//  - a video's assembly through the pieces and the finish, against writing its bytes once and
//    copying them once.
//   replay_bench [MiB of video, 1024 by default, 0 for none]
//                [folder, the system's temporary one by default]
//   REPLAY_BENCH_COLD=n adds n cold scans after the figures, for a profiler.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "replay/scan.h"
#include "replay/video_parts.h"
#include "replay/videos_dir.h"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || replay::write_all(fd, bytes.data(), bytes.size()) != 0) std::abort();
    ::close(fd);
}

std::string osr_bytes(std::size_t size) {
    std::string s;
    s += '\0';
    const std::uint32_t version = 20240101;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((version >> (8 * i)) & 0xFF);
    s += "\x0B\x20";
    s += "0123456789abcdef0123456789abcdef";
    s.resize(size, 'r');
    return s;
}

// What any walk of the store costs: every level listed, every entry stat-ed.
std::size_t bare_walk(const fs::path& store) {
    std::size_t seen = 0;
    DIR* top = ::opendir(store.c_str());
    while (const dirent* a = ::readdir(top)) {
        if (a->d_name[0] == '.') continue;
        const int one_fd = ::openat(::dirfd(top), a->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* one = ::fdopendir(one_fd);
        while (const dirent* b = ::readdir(one)) {
            if (b->d_name[0] == '.') continue;
            struct stat info {};
            ::fstatat(::dirfd(one), b->d_name, &info, AT_SYMLINK_NOFOLLOW);
            const int two_fd = ::openat(::dirfd(one), b->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR* two = ::fdopendir(two_fd);
            while (const dirent* c = ::readdir(two)) {
                if (c->d_name[0] == '.') continue;
                ::fstatat(::dirfd(two), c->d_name, &info, AT_SYMLINK_NOFOLLOW);
                ++seen;
            }
            ::closedir(two);
        }
        ::closedir(one);
    }
    ::closedir(top);
    return seen;
}

void scan_figures(const fs::path& root) {
    const fs::path store = root / "files";
    const char* hex = "0123456789abcdef";
    const std::string replay = osr_bytes(2000);
    const std::string other(2000, 'p');
    for (int i = 0; i < 50'000; ++i) {
        const std::string a(1, hex[i % 16]);
        const std::string b = a + hex[(i / 16) % 16];
        const fs::path folder = store / a / b;
        if (i < 256) fs::create_directories(folder);
        write_bytes(folder / ("f" + std::to_string(i)), i % 25 == 0 ? replay : other);
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto time_it = [](auto&& fn) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        return seconds_since(start);
    };
    bare_walk(store);  // the same page cache for every figure
    double bare = 1e9, cold = 1e9, warm = 1e9;
    // The best of seven rounds taken in turns: on a shared machine one round swings by 2x.
    for (int round = 0; round < 7; ++round) {
        bare = std::min(bare, time_it([&] { bare_walk(store); }));
        replay::StoreVerdicts verdicts;
        cold = std::min(cold, time_it([&] { replay::recent_replays_scan({}, store, 300, now, verdicts); }));
        warm = std::min(warm, time_it([&] { replay::recent_replays_scan({}, store, 300, now, verdicts); }));
    }
    std::printf("scan: bare walk %.1f ms, recent_replays(300) cold %.1f ms (%.2fx, target 3), "
                "warm %.1f ms (%.2fx, target 1.5)\n",
                bare * 1e3, cold * 1e3, cold / bare, warm * 1e3, warm / bare);
    // REPLAY_BENCH_COLD=n: n more cold scans after the figures, for a profiler to look at.
    if (const char* more = std::getenv("REPLAY_BENCH_COLD")) {
        for (long i = std::strtol(more, nullptr, 10); i > 0; --i) {
            replay::StoreVerdicts verdicts;
            replay::recent_replays_scan({}, store, 300, now, verdicts);
        }
    }
}

void assembly_figures(const fs::path& root, std::size_t mebibytes) {
    const std::size_t piece = 4u << 20;
    std::string bytes(piece, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    const std::size_t pieces = mebibytes / 4;
    const fs::path parts = root / "parts", videos = root / "videos";
    fs::create_directories(parts);
    auto sync_all = [] { ::sync(); };

    sync_all();
    auto start = std::chrono::steady_clock::now();
    {
        const int fd = ::open((root / "once").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t i = 0; i < pieces; ++i) replay::write_all(fd, bytes.data(), bytes.size());
        ::close(fd);
        fs::copy_file(root / "once", root / "copy");
    }
    sync_all();
    const double floor = seconds_since(start);
    fs::remove(root / "once");
    fs::remove(root / "copy");

    replay::PendingVideos pending;
    auto dir = [&] { return std::variant<fs::path, std::string>(parts); };
    sync_all();
    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < pieces; ++i)
        if (pending.store_part(dir, "bench", i * piece, bytes)) std::abort();
    const auto done = pending.finish(videos, "bench", "bench", std::string(64 * 1024, 'h'));
    sync_all();
    const double assembled = seconds_since(start);
    if (!std::holds_alternative<fs::path>(done)) std::abort();
    std::printf("assembly of %zu MiB: write once + copy once %.2f s, video_part + video_finish "
                "%.2f s (%.2fx, target 1.3)\n",
                pieces * 4, floor, assembled, assembled / floor);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    std::string tmpl = (base / "replay-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const fs::path root = tmpl;
    scan_figures(root / "lazer");
    if (mebibytes >= 4) assembly_figures(root / "video", mebibytes);  // 0: the scan alone
    fs::remove_all(root);
    return 0;
}
