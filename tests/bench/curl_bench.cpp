// The cost of the online link's curl children against running curl directly for the same
// requests: N GETs through backend_call and N 4 MiB replay uploads through upload_replay, each
// against the local fake service. Prints the mean time per request and the ratio (target: at
// most 1.3).
//   curl_bench [N]   (default 40)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "fakes/native/fake_http.h"
#include "online/requests.h"
#include "platform/child_process.h"

namespace {

double time_ms(const std::function<void()>& fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count();
}

struct Pair {
    double a_mean, b_mean, median_ratio;
};

// Runs A and B in turn, n times each after a warm-up, so drift in the machine's speed falls on
// both alike; the ratio is the median of the pairs' ratios.
Pair paired(int n, const std::function<void()>& a, const std::function<void()>& b) {
    a();
    b();
    double sa = 0, sb = 0;
    std::vector<double> ratios;
    for (int i = 0; i < n; ++i) {
        double ta = time_ms(a), tb = time_ms(b);
        sa += ta;
        sb += tb;
        ratios.push_back(ta / tb);
    }
    std::sort(ratios.begin(), ratios.end());
    return {sa / n, sb / n, ratios[ratios.size() / 2]};
}

void direct_curl(const std::vector<std::string>& args, const std::string& input) {
    platform::ChildCommand launch;
    launch.program = "/usr/bin/curl";
    launch.args = args;
    launch.inputs = {input};
    auto run = platform::run_child(launch);
    if (!run.ran() || run.exit_code != 0) std::fprintf(stderr, "direct curl failed\n");
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    fakes::FakeHttp server;
    server.script("/api/me", {200, "{\"user\":{\"name\":\"bench\"}}", {}, 0, false, false, -1});
    server.script("/api/replays", {200, "{\"replay\":{\"id\":1}}", {}, 0, false, false, -1});
    online::LinkSettings settings{"/usr/bin/curl", server.base(), "", ""};
    std::string replay(4 * 1024 * 1024, 'r');

    Pair get = paired(n, [&] {
        online::backend_call(settings, {"GET", "/api/me", std::string("BenchToken1"), std::nullopt});
    }, [&] {
        direct_curl({"-s", "-S", "--max-time", "30", "-X", "GET", "-H", "Accept: application/json",
                     "-H", "Authorization: Bearer BenchToken1", "-w", "\n%{http_code}",
                     server.base() + "/api/me"},
                    "");
    });
    Pair up = paired(n, [&] {
        online::upload_replay(settings, replay, false, true, "BenchToken1");
    }, [&] {
        direct_curl({"-s", "-S", "--max-time", "60", "-X", "POST", "-H",
                     "Content-Type: application/octet-stream", "-H",
                     "Authorization: Bearer BenchToken1", "--data-binary", "@-", "-w",
                     "\n%{http_code}", server.base() + "/api/replays?only_rooms=0&keep=1"},
                    replay);
    });
    std::printf("requests per kind: %d\n", n);
    std::printf("GET    backend_call  mean %7.2f ms | curl directly mean %7.2f ms | median ratio %.2f\n",
                get.a_mean, get.b_mean, get.median_ratio);
    std::printf("4 MiB  upload_replay mean %7.2f ms | curl directly mean %7.2f ms | median ratio %.2f\n",
                up.a_mean, up.b_mean, up.median_ratio);
    return 0;
}
