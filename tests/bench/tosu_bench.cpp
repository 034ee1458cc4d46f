// Benchmark: what the launcher's 2.5-s refresh and a first search cost, against the process-list
// refresh they cannot avoid. Prints
//  - tosu_info with a found path (the remembered answer, a fresh "is it running" look) against
//    one fresh process-list refresh (target <= 1.2x);
//  - find_tosu_exe with nothing remembered and no tosu anywhere, over a home of 20,000 entries
//    (its Downloads and Desktop among them), against that refresh plus a readdir of the same
//    roots (target <= 1.3x).
#include <benchmark/benchmark.h>

#include "times_reporter.h"
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/processes.h"
#include "tosu/find.h"
#include "tosu/info.h"
#include "tosu/settings.h"

namespace {

namespace fs = std::filesystem;

struct Home {
    fs::path root;
    std::vector<fs::path> roots;
    fs::path tosu_json;
    Home() {
        root = fs::temp_directory_path() / ("tosu-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "Downloads");
        fs::create_directories(root / "Desktop");
        // 20,000 entries: folders and files, a few of them named like tosu without its
        // executable, so the search looks inside them too.
        for (int i = 0; i < 20000; ++i) {
            const fs::path where = i % 3 == 0 ? root : i % 3 == 1 ? root / "Downloads" : root / "Desktop";
            const std::string name = (i % 997 == 0 ? "tosu-old-" : "entry-") + std::to_string(i);
            if (i % 4 == 0) fs::create_directory(where / name);
            else std::ofstream(where / (name + ".txt")) << i;
        }
        roots = {root / "Downloads", root / "Desktop", root};
        tosu_json = root / "tosu.json";
        std::ofstream(tosu_json) << R"({"admin":false,"close_with_app":true})";
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Home& home() {
    static Home h;
    return h;
}

bool running_now() {
    auto list = platform::make_process_list();
    list->refresh_names();
    return tosu::any_process_named(list->processes(), tosu::is_tosu_name);
}

void FreshProcessRefresh(benchmark::State& state) {
    for (auto _ : state) {
        auto list = platform::make_process_list();
        list->refresh_names();
        benchmark::DoNotOptimize(list->processes().size());
    }
}

void TosuInfoFound(benchmark::State& state) {
    tosu::TosuState st;
    st.never_looked = false;
    st.found = true;
    st.path = (home().root / "tosu" / "tosu").string();
    tosu::InfoInputs in;
    in.running = running_now;
    in.find = [] { return std::optional<fs::path>(); };
    in.now = [] { return std::chrono::steady_clock::now(); };
    for (auto _ : state) benchmark::DoNotOptimize(tosu::tosu_info(st, home().tosu_json, in));
}

void RefreshAndReaddir(benchmark::State& state) {
    for (auto _ : state) {
        auto list = platform::make_process_list();
        list->refresh_names();
        std::size_t n = list->processes().size();
        for (const auto& r : home().roots)
            for (const auto& e : fs::directory_iterator(r)) n += e.path().filename().native().size();
        benchmark::DoNotOptimize(n);
    }
}

void FindTosuMiss(benchmark::State& state) {
    tosu::FindInputs in;
    in.processes = [] {
        auto list = platform::make_process_list();
        list->refresh_names();
        return list->processes();
    };
    in.roots = [] { return home().roots; };
    for (auto _ : state) {
        auto found = tosu::find_tosu_exe(std::nullopt, in);
        if (found) state.SkipWithError("a tosu was found in the generated home");
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(FreshProcessRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(TosuInfoFound)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshAndReaddir)->Unit(benchmark::kMillisecond);
BENCHMARK(FindTosuMiss)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    home();
    bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.times;
    if (t["FreshProcessRefresh"] > 0)
        std::printf("tosu_info (found) / fresh process refresh: %.2fx (target <= 1.2x)\n",
                    t["TosuInfoFound"] / t["FreshProcessRefresh"]);
    if (t["RefreshAndReaddir"] > 0)
        std::printf("find_tosu_exe over 20,000 entries / refresh + readdir of the roots: %.2fx (target <= 1.3x)\n",
                    t["FindTosuMiss"] / t["RefreshAndReaddir"]);
    benchmark::Shutdown();
    return 0;
}
