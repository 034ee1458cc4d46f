// Benchmark: the osu!stable map lookups over a Songs folder of 2,000 generated sets, each against
// the work it cannot avoid, in the same run. Prints
//  - local_map's remembered find and remembered miss against a first lookup (a fresh lookup,
//    the index file in place) (target <= 0.01 each);
//  - 5,000 map_file calls on one set against map_folder plus a plain read of the picture
//    (target <= 1.1x);
//  - map_storyboard on a set of 6,000 pictures against map_folder plus a plain recursive walk of
//    its folder (target <= 1.4x).
// Five repetitions in random order, medians compared. Figures only; nothing here asserts a time.
#include <benchmark/benchmark.h>

#include "times_reporter.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fakes/native/osu_folders.h"
#include "osu/localmap/local_map.h"
#include "osu/localmap/md5.h"
#include "osu/maps/map_folder.h"
#include "osu/maps/storyboard.h"

namespace {

using namespace osu;
using fakes::write_file;

constexpr int SETS = 2000;
constexpr int PICTURE_SET = 1000;     // map_file's set
constexpr int STORYBOARD_SET = 1500;  // the set with 6,000 pictures
constexpr int STORYBOARD_PICTURES = 6000;
std::int64_t beatmap_of(int set) { return static_cast<std::int64_t>(set) * 10 + 1; }

struct Songs {
    fakes::TempFolder t;
    fakes::StableFolder stable{t / "osu!"};
    fs::path local = t / "local";
    MapLookupSources sources;
    std::string known_md5;
    std::string picture;  // map_file's path within its set
    fs::path picture_file;
    fs::path storyboard_folder;
    Songs() {
        for (int s = 1; s <= SETS; ++s) {
            const fs::path dir = stable.add_set(s, "Artist " + std::to_string(s) + " - Title",
                                                {beatmap_of(s)});
            if (s == PICTURE_SET) {
                picture = "BG.jpg";  // the page's spelling; the file is bg.jpg
                picture_file = dir / "bg.jpg";
                write_file(picture_file, "\xff\xd8" + std::string(256 * 1024, 'p'));
            }
            if (s == STORYBOARD_SET) {
                storyboard_folder = dir;
                write_file(dir / "Artist - Title (Mapper).osb", "[Events]\r\n");
                for (int i = 0; i < STORYBOARD_PICTURES; ++i)
                    write_file(dir / "SB" / ("part" + std::to_string(i % 6)) /
                                   ("Frame" + std::to_string(i) + (i % 2 ? ".png" : ".jpg")),
                               "x");
            }
        }
        known_md5 = md5_hex(fakes::osu_text(beatmap_of(SETS / 2), SETS / 2));
        fs::create_directories(local);
        sources.stable_exe = [this] { return std::optional<fs::path>(stable.exe()); };
        sources.local_data_dir = [this] { return std::optional<fs::path>(local); };
        // The index file is written once, as the program's first search ever would.
        MapLookup warm;
        if (!warm.find(sources, known_md5)) std::fprintf(stderr, "the generated map was not found\n");
    }
};

Songs& songs() {
    static Songs s;
    return s;
}

const std::string UNKNOWN_MD5 = "0123456789abcdef0123456789abcdef";

void LocalMapFirstLookup(benchmark::State& state) {
    for (auto _ : state) {
        MapLookup lookup;
        auto found = lookup.find(songs().sources, songs().known_md5);
        if (!found) state.SkipWithError("not found");
        benchmark::DoNotOptimize(found);
    }
}

void LocalMapRememberedFind(benchmark::State& state) {
    MapLookup lookup;
    if (!lookup.find(songs().sources, songs().known_md5)) state.SkipWithError("not found");
    for (auto _ : state) benchmark::DoNotOptimize(lookup.find(songs().sources, songs().known_md5));
}

void LocalMapRememberedMiss(benchmark::State& state) {
    MapLookup lookup;
    if (lookup.find(songs().sources, UNKNOWN_MD5)) state.SkipWithError("found");
    for (auto _ : state) benchmark::DoNotOptimize(lookup.find(songs().sources, UNKNOWN_MD5));
}

std::optional<fs::path> stable_exe() { return songs().stable.exe(); }

// The row's work: the set folder, the picture checked inside it, the capped read.
void MapFile(benchmark::State& state) {
    for (auto _ : state) {
        const auto found = map_folder(stable_exe(), PICTURE_SET, beatmap_of(PICTURE_SET));
        if (!found) state.SkipWithError("no set folder");
        auto picture = map_picture_file(found->first, songs().picture);
        const auto* file = std::get_if<fs::path>(&picture);
        if (!file) {
            state.SkipWithError("no picture");
            break;
        }
        auto bytes = read_capped_file(*file, MAP_PICTURE_MAX_BYTES);
        benchmark::DoNotOptimize(bytes);
    }
}

// open, its size, one read of that many bytes.
std::string plain_read(const fs::path& p) {
    std::string bytes;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
    }
    ::close(fd);
    return bytes;
}

void MapFolderAndRead(benchmark::State& state) {
    for (auto _ : state) {
        const auto found = map_folder(stable_exe(), PICTURE_SET, beatmap_of(PICTURE_SET));
        if (!found) state.SkipWithError("no set folder");
        benchmark::DoNotOptimize(plain_read(songs().picture_file));
    }
}

void MapStoryboard(benchmark::State& state) {
    for (auto _ : state) {
        const auto found = map_folder(stable_exe(), STORYBOARD_SET, beatmap_of(STORYBOARD_SET));
        if (!found) state.SkipWithError("no set folder");
        const auto files = collect_storyboard_files(found->first);
        if (files.files.size() != STORYBOARD_MAX_FILES || !files.osb) state.SkipWithError("short list");
        benchmark::DoNotOptimize(storyboard_files_json(files).dump());
    }
}

void MapFolderAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        const auto found = map_folder(stable_exe(), STORYBOARD_SET, beatmap_of(STORYBOARD_SET));
        if (!found) state.SkipWithError("no set folder");
        std::size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(
                 found->first, fs::directory_options::follow_directory_symlink))
            n += e.path().native().size();
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(LocalMapFirstLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocalMapRememberedFind)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocalMapRememberedMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(MapFile)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MapFolderAndRead)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(MapStoryboard)->Unit(benchmark::kMillisecond);
BENCHMARK(MapFolderAndWalk)->Unit(benchmark::kMillisecond);

// A benchmark's time: the median of its repetitions when it was repeated.
double find(const std::map<std::string, double>& t, const std::string& name) {
    if (const auto it = t.find(name + "_median"); it != t.end()) return it->second;
    const auto it = t.find(name);
    return it == t.end() ? 0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    // Each pair is compared in one run on a machine others share: five repetitions in random
    // order, medians compared. Flags given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=5",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    for (auto& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    songs();
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    // Each figure in its benchmark's unit: the pairs share one.
    if (const double first = find(t, "LocalMapFirstLookup"); first > 0) {
        std::printf("local_map remembered find / first lookup: %.5f (target <= 0.01)\n",
                    find(t, "LocalMapRememberedFind") / first);
        std::printf("local_map remembered miss / first lookup: %.5f (target <= 0.01)\n",
                    find(t, "LocalMapRememberedMiss") / first);
    }
    if (const double base = find(t, "MapFolderAndRead/iterations:5000"); base > 0)
        std::printf("map_file / map_folder + plain read: %.3fx (target <= 1.1x)\n",
                    find(t, "MapFile/iterations:5000") / base);
    if (const double base = find(t, "MapFolderAndWalk"); base > 0)
        std::printf("map_storyboard (6,000 pictures) / map_folder + recursive walk: %.3fx (target <= 1.4x)\n",
                    find(t, "MapStoryboard") / base);
    benchmark::Shutdown();
    return 0;
}
