// What the dispatcher costs: one call through it (match, argument extraction, answer) against the
// same operation called directly with arguments converted by hand and the result serialised,
// and the allocations of matching a name.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "fakes/native/idle_host.h"
#include "shell/dispatcher.h"

// The counting operator new below pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Counts for the whole process and is not reset, so a reader takes the difference between two
// loads. It is atomic because operator new can be called from several threads.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Replaces the global operator new for the whole program. The default array form calls this one
// and is counted too, while over-aligned allocations go elsewhere. malloc may return null for zero
// bytes, so a size of 0 asks for 1, and a real failure must throw because callers of new don't
// test for null.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both the plain and the sized form must end in free, since the memory comes from malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace shell;

// The operation both paths call: a widget placement, answered with a small record.
nlohmann::json place(const std::string& label, double fx, double fy, std::optional<double> ax,
                     std::optional<double> ay) {
    // A missing offset adds 0. With the payload below, x is 0.25 + 0.5 = 0.75 and y is 0.75 + 0 =
    // 0.75.
    return {{"label", label}, {"x", fx + ax.value_or(0)}, {"y", fy + ay.value_or(0)}};
}

const nlohmann::json& payload() {
    // Parsed once, so parsing stays out of the per-call cost. "ay" is left out on purpose of the
    // lookup: one optional argument is present and the other absent, and both paths handle each
    // case.
    static const nlohmann::json p =
        nlohmann::json::parse(R"({"label":"live","fx":0.25,"fy":0.75,"ax":0.5})");
    return p;
}

void BM_Dispatch(benchmark::State& state) {
    shell::testing::IdleHost host;
    Dispatcher d(host, std::make_shared<SharedState>(), all_commands());
    d.provide("set_widget_position",
              [](CallContext&, const Args& a, const framework::Responder& r) {
                  r.ok(place(a.text("label"), a.real("fx"), a.real("fy"), a.opt_real("ax"),
                             a.opt_real("ay")));
              });
    std::size_t bytes = 0;
    for (auto _ : state) {
        framework::CommandCall call;
        call.name = "set_widget_position";
        // The call takes its own copy, because it is moved into dispatch while the shared payload
        // is needed again. The direct path makes the same copy, so the comparison stays even.
        call.payload = payload();
        d.dispatch(std::move(call), framework::Responder([&bytes](framework::Reply reply) {
                       // std::get throws if the reply holds anything but JSON. Dumping the answer
                       // adds the same serialising cost as in the direct path.
                       bytes += std::get<nlohmann::json>(reply).dump().size();
                   }));
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_DirectCall(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        nlohmann::json args = payload();  // the copy the call carries
        // A reference into args, so the label isn't copied. It stays valid because args lives
        // until the end of the iteration.
        const auto& label = args.at("label").get_ref<const std::string&>();
        const double fx = args.at("fx").get<double>();
        const double fy = args.at("fy").get<double>();
        std::optional<double> ax, ay;
        // A missing key and an explicit null both leave the optional empty. Without the null test,
        // get<double> would throw on null.
        if (auto it = args.find("ax"); it != args.end() && !it->is_null()) ax = it->get<double>();
        if (auto it = args.find("ay"); it != args.end() && !it->is_null()) ay = it->get<double>();
        framework::Responder reply(
            [&bytes](framework::Reply r) { bytes += std::get<nlohmann::json>(r).dump().size(); });
        reply.ok(place(label, fx, fy, ax, ay));
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_MatchName(benchmark::State& state) {
    shell::testing::IdleHost host;
    Dispatcher d(host, std::make_shared<SharedState>(), all_commands());
    const std::vector<std::string> names = {"get_map", "set_widget_position",
                                            "tosu_set_close_with_app", "taskbar_keep_get",
                                            "not_a_command_name"};
    // Read after the dispatcher and the names are built, so their allocations don't count.
    const std::size_t before = allocations.load();
    std::size_t found = 0;
    for (auto _ : state)
        for (const auto& n : names) found += d.find(n) != nullptr;
    // The divisor is the number of lookups, not iterations: 10 iterations over 5 names are 50
    // matches, so 50 allocations would show as 1.
    state.counters["allocations_per_match"] =
        static_cast<double>(allocations.load() - before) /
        static_cast<double>(state.iterations() * names.size());
    benchmark::DoNotOptimize(found);
}

}  // namespace

BENCHMARK(BM_Dispatch);
BENCHMARK(BM_DirectCall);
BENCHMARK(BM_MatchName);
BENCHMARK_MAIN();
