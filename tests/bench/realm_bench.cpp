// Reading osu!lazer's client.realm at the size of a large library: 50,000 Beatmap rows with
// the real file's Beatmap columns, 10,000 sets and their files. Prints how walking every map
// compares with just reading the file into memory (target: at most 3x), and how finding one
// map with its set's files compares with that walk.
#include <benchmark/benchmark.h>

#include "times_reporter.h"
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>

#include "fakes/native/realm_writer.h"
#include "osu/localmap/md5.h"
#include "osu/localmap/md5_wanted.h"
#include "osu/realm/lazer_tables.h"

namespace {

namespace fs = std::filesystem;

// These sizes give 50,000 / 5 = 10,000 sets and 10,000 * 7 = 70,000 files.
constexpr int kMaps = 50'000;
constexpr int kMapsPerSet = 5;
constexpr int kFilesPerSet = 7;

// md5s and in_file_order hold the same texts, one as a hash set and one in the order the rows were
// added. last_md5 belongs to the final row.
struct Library {
    fs::path file;
    std::unordered_set<std::string> md5s;
    std::vector<std::string> in_file_order;
    std::string last_md5;
};

// Builds the database on the first call and keeps it for the whole process. Each benchmark calls
// this before its timed loop, so building is not measured, and main deletes the file at the end.
Library& library() {
    static Library lib = [] {
        fakes::LazerDb db;
        db.extra_beatmap_columns = true;
        db.collections = std::nullopt;
        std::vector<fakes::LazerDb::Usage> usages;
        for (int s = 0; s < kMaps / kMapsPerSet; ++s) {
            fakes::LazerDb::BeatmapSet set;
            set.online_id = 100'000 + s;
            for (int f = 0; f < kFilesPerSet; ++f) {
                // Numbers the files across all sets: set 2, file 3 gives 2 * 7 + 3 = 17. The
                // hashes below are made from this number, so they differ between sets although
                // names such as "file 3.osu" repeat.
                const int file = s * kFilesPerSet + f;
                // The set stores the zero-based index of the usage that the next statement
                // appends, so this must run before that push. Swapping the two would shift every
                // link by one.
                set.files.push_back(static_cast<std::int64_t>(usages.size()));
                // The usage refers to its file by a number counted from one, unlike the zero-based
                // index above: the first file is 1.
                usages.push_back({file + 1, "file " + std::to_string(f) + ".osu"});
                // Two 32-digit MD5 texts joined give the 64 hex digits of a file hash.
                db.files.push_back(osu::md5_hex("file" + std::to_string(file)) +
                                   osu::md5_hex("more" + std::to_string(file)));
            }
            db.sets.push_back(std::move(set));
        }
        db.usages = std::move(usages);
        Library lib;
        for (int m = 0; m < kMaps; ++m) {
            const std::string md5 = osu::md5_hex("map" + std::to_string(m));
            // The set is also numbered from one: maps 0 to 4 get 0 + 1 = 1, and map 49,999 gets
            // 9,999 + 1 = 10,000. Online ids start at 1,000,000, so no row has the id 0.
            db.beatmaps.push_back({md5, osu::md5_hex("a" + md5) + osu::md5_hex("b" + md5),
                                   m / kMapsPerSet + 1, 1'000'000 + m});
            lib.md5s.insert(md5);
            lib.in_file_order.push_back(md5);
            lib.last_md5 = md5;
        }
        // The process id in the name keeps two runs at the same time from writing to one file.
        lib.file = fs::temp_directory_path() /
                   ("mireloquin-bench-" + std::to_string(::getpid()) + ".realm");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any benchmark opens the file.
        std::ofstream(lib.file, std::ios::binary) << db.build();
        return lib;
    }();
    return lib;
}

// Sizes the buffer from the file first, so one fread can fill it without regrowing. If fewer bytes
// arrive, the final resize cuts off the zero padding.
std::string read_whole(const fs::path& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(got);
    return bytes;
}

// The floor that main divides by. Each iteration opens the file again and pays for a new
// zero-filled buffer as well as the read. The bytes counter is set once, after the timing.
void ReadFileBytes(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        std::string bytes = read_whole(lib.file);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(lib.file));
}

void WalkEveryBeatmap(benchmark::State& state) {
    const Library& lib = library();
    // The file's bytes and the wanted set are both prepared before the loop, so neither disk
    // reading nor set building counts towards the walk.
    const std::string bytes = read_whole(lib.file);
    const osu::Md5Wanted wanted(lib.md5s);
    for (auto _ : state) {
        auto ids = osu::realm::realm_beatmaps(bytes, wanted);
        // Every MD5 in the library is wanted, so a correct walk must find exactly wanted.size() of
        // them. Fewer means rows were missed, and the timing would then describe less work.
        if (!ids || ids.value().found != wanted.size()) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(ids);
    }
}

// What a caller pays once per call, before the walk, holding its MD5s as a set of texts (most
// of it reading the set's scattered nodes) or as a list.
void BuildWantedSet(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        const osu::Md5Wanted wanted(lib.md5s);
        if (wanted.size() != lib.md5s.size()) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(wanted);
    }
}

void BuildWantedList(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        // The list can be compared by size with the wanted set because its texts come from
        // distinct inputs. A repeated MD5 could make the two counts differ.
        const osu::Md5Wanted wanted(lib.in_file_order);
        if (wanted.size() != lib.in_file_order.size()) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(wanted);
    }
}

// The same walk over every MD5Hash with no map wanted: the reader's own share of the walk,
// without the 50,000 lookups and the answer.
void WalkWithNothingWanted(benchmark::State& state) {
    const Library& lib = library();
    const std::string bytes = read_whole(lib.file);
    // Nothing is wanted here, so there is no expected number of matches and only a failed read can
    // be checked.
    const osu::Md5Wanted none;
    for (auto _ : state) {
        auto ids = osu::realm::realm_beatmaps(bytes, none);
        if (!ids) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(ids);
    }
}

// The lookups and the answer of (b) without the reader: every MD5, from one buffer as the
// file holds them, looked up in the wanted set in batches as the reader does, and its id put
// into a new answer.
void LookupsAndAnswerAlone(benchmark::State& state) {
    const Library& lib = library();
    const osu::Md5Wanted wanted(lib.md5s);
    // All texts end up side by side, 50,000 * 32 = 1,600,000 bytes, so the loop below reads one
    // buffer instead of 50,000 separate strings.
    std::string texts;
    for (const std::string& md5 : lib.in_file_order) texts += md5;
    constexpr std::size_t kBatch = 16;
    for (auto _ : state) {
        osu::realm::Md5OnlineIds found;
        // Zero marks an entry without an id yet. The ids handed out below start at 1 because id is
        // incremented before it is stored, so a filled entry can't look empty.
        found.ids.assign(wanted.size(), 0);
        std::int64_t id = 0;
        osu::Md5Wanted::Key keys[kBatch];
        for (std::size_t start = 0; start < lib.in_file_order.size(); start += kBatch) {
            // 50,000 texts make exactly 3,125 batches of 16. The minimum keeps a shorter last
            // batch within the buffer if kMaps changes.
            const std::size_t n = std::min(kBatch, lib.in_file_order.size() - start);
            // The whole batch is parsed and prefetched before the second loop looks up its first
            // key, so the memory loads can overlap. Merging the loops would leave each prefetch no
            // time to help.
            for (std::size_t k = 0; k < n; ++k) {
                // Each text is 32 characters long, so with start 16 and k 2 the view begins at
                // byte 32 * 18 = 576.
                const std::string_view md5(texts.data() + 32 * (start + k), 32);
                if (osu::Md5Wanted::parse(md5, keys[k])) wanted.prefetch(keys[k]);
            }
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t entry = wanted.find(keys[k]);
                if (entry == osu::Md5Wanted::npos) continue;
                // An entry is counted only when its first id arrives. A repeated MD5 would replace
                // the id without raising the count, which keeps the comparison with wanted.size()
                // meaningful.
                if (found.ids[entry] == 0) ++found.found;
                found.ids[entry] = ++id;
            }
        }
        if (found.found != wanted.size()) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(found);
    }
}

// Looks up the MD5 of the last row added, so a search that goes through the rows in order has to
// pass the other 49,999 first.
void FindMapInLastLeaf(benchmark::State& state) {
    const Library& lib = library();
    const std::string bytes = read_whole(lib.file);
    for (auto _ : state) {
        auto map = osu::realm::realm_beatmap_sets(bytes, lib.last_md5);
        // Three outcomes count as wrong, tested in this order: the read failed, no map was found,
        // or its set does not have 7 files. The order matters because each test relies on the one
        // before it.
        if (!map || !map.value() || map.value()->files.size() != kFilesPerSet) {
            state.SkipWithError("wrong answer");
        }
        benchmark::DoNotOptimize(map);
    }
}

BENCHMARK(ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkEveryBeatmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildWantedSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildWantedList)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkWithNothingWanted)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupsAndAnswerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(FindMapInLastLeaf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The reporter collects the times by benchmark name, which is why this main replaces
    // BENCHMARK_MAIN. The keys below must match the registered function names.
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double a = reporter.times["ReadFileBytes"];
    const double b = reporter.times["WalkEveryBeatmap"];
    const double c = reporter.times["FindMapInLastLeaf"];
    const double walk_only = reporter.times["WalkWithNothingWanted"];
    const double containers = reporter.times["LookupsAndAnswerAlone"];
    const double building = reporter.times["BuildWantedSet"];
    const double building_list = reporter.times["BuildWantedList"];
    // Both times are divisors below, so nothing is printed unless each is above zero. A filter
    // that leaves out either benchmark therefore drops all the ratios.
    if (a > 0 && b > 0) {
        // A walk of 30 ms against a read of 10 ms prints 3.00x, just at the target.
        std::printf("walk every beatmap / read file bytes: %.2fx (target <= 3x)\n", b / a);
        std::printf("walk reading every MD5Hash, nothing wanted / read file bytes: %.2fx\n",
                    walk_only / a);
        std::printf("the same lookups and answer without the reader / read file bytes: %.2fx\n",
                    containers / a);
        std::printf("building the wanted set from a set of 50,000 texts / read file bytes: %.2fx\n",
                    building / a);
        std::printf("building the wanted set from a list of 50,000 texts / read file bytes: %.2fx\n",
                    building_list / a);
        std::printf("find one map with its set's files / walk every beatmap: %.2fx\n", c / b);
    }
    std::error_code ec;
    // Runs after the last benchmark, since they read this file. The error_code overload reports a
    // failed removal without throwing, so the exit code stays 0.
    fs::remove(library().file, ec);
    benchmark::Shutdown();
    return 0;
}
