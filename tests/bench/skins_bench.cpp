// The skin code against plain bsdtar on the same data, measured in one run: packing a 300-file,
// 60 MiB skin folder against bsdtar writing a stored zip of it to a pipe (target: at most
// 1.5x), the checked install against a plain `bsdtar -xf` of the same .osk (at most 1.5x), and
// a cached read of osu!lazer's skins against a fresh read of a library-sized client.realm (at
// most 1/100). Prints the ratios after the timings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <random>

#include "fakes/native/osu_folders.h"
#include "fakes/native/realm_writer.h"
#include "osu/install.h"
#include "platform/child_process.h"
#include "shell/joins.h"
#include "skins/lazer_skins.h"
#include "skins/skin_pack.h"
#include "skins/unpack_osk.h"
#include "times_reporter.h"

namespace {

namespace fs = std::filesystem;

// Holds the inputs for all the benchmarks, built in dependency order: the skin folder first, then
// the .osk packed from it, then a separate osu!lazer folder. dir is declared first because the
// other paths lie inside it.
struct Data {
    fakes::TempFolder dir;
    fs::path skin;
    fs::path osk;
    fs::path lazer;
    Data() {
        skin = dir / "Skins/Big";
        // The fixed seed makes every run use the same bytes, so timings from different runs
        // compare like with like.
        std::mt19937 rng(3);
        std::string bytes(200 * 1024, '\0');  // 300 × 200 KiB ≈ 60 MiB
        for (int i = 0; i < 300; ++i) {
            // The cast keeps the low 8 bits of each random number. Such data hardly compresses, so
            // the archive stays about as large as the folder.
            for (auto& b : bytes) b = static_cast<char>(rng());
            // Files 0 to 149 lie at the top and 150 to 299 under sub/, so packing and extracting
            // both have to deal with a subfolder.
            fakes::write_file(skin / (i < 150 ? "" : "sub/") / ("p" + std::to_string(i) + ".png"),
                              bytes);
        }
        // Both extraction benchmarks read this same archive, so they unpack identical content.
        auto packed = skins::pack_stable_skin(skin, {dir / "Skins", {}, {}});
        osk = dir / "big.osk";
        fakes::write_file(osk, packed.value());
        // As many skins and file links as a large osu!lazer library, beside 50,000 maps.
        fakes::LazerDb db;
        db.extra_beatmap_columns = true;
        std::vector<fakes::LazerDb::Usage> usages;
        for (int m = 0; m < 50'000; ++m)
            db.beatmaps.push_back({std::string(32, 'a'), std::string(64, 'b'), 1, m});
        db.sets.push_back({});
        for (int s = 0; s < 200; ++s) {
            fakes::LazerDb::Skin skin_row;
            // Only the first id byte changes, which is enough to tell 200 skins apart. More than
            // 256 would wrap round and repeat ids.
            skin_row.id[0] = static_cast<std::uint8_t>(s);
            skin_row.name = "Skin " + std::to_string(s);
            for (int f = 0; f < 60; ++f) {
                db.files.push_back(std::string(64, 'c'));
                // Taken after the push, the size is the one-based number of the file just added.
                // The next line stores a zero-based usage index instead, so the very first link
                // has file 1 and usage 0. In all there are 200 * 60 = 12,000 links.
                usages.push_back({static_cast<std::int64_t>(db.files.size()), "f.png"});
                skin_row.files.push_back(static_cast<std::int64_t>(usages.size() - 1));
            }
            db.skins.push_back(skin_row);
        }
        db.usages = usages;
        lazer = dir / "lazer";
        fakes::write_file(lazer / "client.realm", db.build());
    }
};

// Builds the data on the first call. main makes that call before the benchmarks run, which keeps
// the long setup out of the first measurement.
Data& data() {
    static Data d;
    return d;
}

// Starts bsdtar as a child process and counts its output as it arrives without storing it. The
// cost of starting the process is part of every measured iteration.
void run_bsdtar(std::vector<std::string> args, benchmark::State& state) {
    platform::ChildCommand cmd;
    platform::ChildStream stream;
    cmd.program = "/usr/bin/bsdtar";
    cmd.args = std::move(args);
    std::uint64_t seen = 0;
    stream.on_output = [&](std::string_view p) {
        seen += p.size();
        return true;
    };
    const auto run = platform::run_child(cmd, stream);
    if (run.exit_code != 0) state.SkipWithError("bsdtar failed");
    benchmark::DoNotOptimize(seen);
}

void BM_SkinPack(benchmark::State& state) {
    auto& d = data();
    for (auto _ : state) {
        auto got = skins::pack_stable_skin(d.skin, {d.dir / "Skins", {}, {}});
        if (!got) state.SkipWithError("pack failed");
        benchmark::DoNotOptimize(got.value().size());
    }
}
void BM_BsdtarStoredZip(benchmark::State& state) {
    auto& d = data();
    for (auto _ : state)
        run_bsdtar({"--format", "zip", "--options", "zip:compression=store", "-cf", "-", "-C",
                    d.skin.string(), "."},
                   state);
}
void BM_CheckedInstall(benchmark::State& state) {
    auto& d = data();
    int n = 0;
    for (auto _ : state) {
        // Each iteration unpacks into a new numbered folder, so it never meets files from the one
        // before. The folder is removed with the timer paused, which keeps deletion out of the
        // result and the disk from filling up.
        const fs::path out = d.dir / ("checked" + std::to_string(n++));
        if (!skins::extract_osk(d.osk, out)) state.SkipWithError("extract failed");
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
}
void BM_BsdtarExtract(benchmark::State& state) {
    auto& d = data();
    int n = 0;
    for (auto _ : state) {
        const fs::path out = d.dir / ("plain" + std::to_string(n++));
        // bsdtar needs the -C folder to exist already. Creating it falls inside the timed part, as
        // it belongs to the work of a plain extraction.
        fs::create_directories(out);
        run_bsdtar({"-xf", d.osk.string(), "-C", out.string()}, state);
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
}
void BM_LazerSkinsFresh(benchmark::State& state) {
    auto& d = data();
    const auto io = skins::real_lazer_skin_io();
    for (auto _ : state) {
        // A new cache for each iteration has nothing stored yet, so every read has to go to the
        // database. The check below expects all 200 skins.
        skins::LazerSkinCache cache;
        auto got = cache.read(d.lazer, io);
        if (!got || got.value()->size() != 200) state.SkipWithError("wrong answer");
    }
}
void BM_LazerSkinsCached(benchmark::State& state) {
    auto& d = data();
    const auto io = skins::real_lazer_skin_io();
    skins::LazerSkinCache cache;
    // This untimed read fills the cache, so the loop measures only repeated reads of an unchanged
    // folder.
    cache.read(d.lazer, io);
    for (auto _ : state) {
        auto got = cache.read(d.lazer, io);
        benchmark::DoNotOptimize(got.value().get());
    }
}
// Wall-clock time is needed because the work of a bsdtar child is not in this process's CPU time.
// UseRealTime also adds "/real_time" to the benchmark's name, and the lookups in main depend on
// that suffix.
BENCHMARK(BM_SkinPack)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BsdtarStoredZip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CheckedInstall)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BsdtarExtract)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LazerSkinsFresh)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LazerSkinsCached)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // osu!lazer's database is read by the osu! area, joined as the program joins it.
    shell::Joins joins(shell::all_commands(), shell::neighbours());
    joins.join("osu", osu::install);
    data();
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing when either benchmark has no recorded time, for instance after a filter. The
    // count test comes first so that a missing name is not divided by.
    auto ratio = [&](const char* a, const char* b, const char* what, const char* target) {
        if (!reporter.times.count(a) || !reporter.times.count(b)) return;
        std::cout << what << ": " << reporter.times[a] / reporter.times[b] << " (target " << target
                  << ")\n";
    };
    ratio("BM_SkinPack/real_time", "BM_BsdtarStoredZip/real_time", "skin_pack / bsdtar stored zip",
          "<= 1.5");
    ratio("BM_CheckedInstall/real_time", "BM_BsdtarExtract/real_time",
          "checked install / bsdtar -xf", "<= 1.5");
    // Here the smaller time is on top: a fresh read of 50,000 µs allows a cached one of at most
    // 500 µs. Both use the same unit, so it cancels out.
    ratio("BM_LazerSkinsCached/real_time", "BM_LazerSkinsFresh/real_time",
          "cached / fresh read_lazer_skins", "<= 0.01");
    benchmark::Shutdown();
    return 0;
}
