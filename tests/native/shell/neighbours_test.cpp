// The slots as the shell holds them before any area fills one: what the program answers while the
// area that would fill a slot is not part of the build.
#include "shell/neighbours.h"

#include <gtest/gtest.h>

#include "native/shell/fake_host.h"

namespace {

using namespace shell;
using json = nlohmann::json;

// Calls the slots of a Neighbours that no area has filled and compares the results with the
// program's answers in that state. Results of many types are turned into JSON so that one table
// can hold them: a missing path becomes null, and a service answer becomes either status and body
// or its plain failure text. Slots can be called straight after construction, so code that uses
// them needs no test for an empty function.
json path_or_null(const std::optional<std::filesystem::path>& p) {
    return p ? json(p->string()) : json(nullptr);
}

json service_answer(const ServiceAnswer& a) {
    // Inner braces that each start with a string make this a JSON object and not an array.
    if (const auto* r = std::get_if<ServiceReply>(&a)) return json{{"status", r->status}, {"body", r->body}};
    return std::get<std::string>(a);
}

TEST(EmptySlots, AnswerWhatTheProgramDoesWithoutTheirArea) {
    const Neighbours n;
    // A data folder is given on purpose, so a null result comes from the unfilled slot and not
    // from a missing argument.
    const std::optional<std::filesystem::path> data("/data");
    shell::testing::FakeHost host;
    const struct {
        const char* slot;
        // The call sits in a lambda and runs in the loop below, where a failure is reported with
        // the slot's name.
        std::function<json()> answer;
        json expected;
    } cases[] = {
        {"load_overlay_cfg", [&] { return json(n.load_overlay_cfg(host).size()); }, 0},
        {"find_osu_window", [&] { return json(n.find_osu_window().found); }, false},
        {"osu_watch", [&] {
             // The slot returns a function that does the looking, hence the two pairs of brackets.
             const auto look = n.osu_watch()();
             return json{look.process, look.window, look.stable, look.client.found};
         }, json{false, false, false, false}},
        {"current_osu_exe", [&] { return n.current_osu_exe() ? json(*n.current_osu_exe()) : json(nullptr); }, nullptr},
        {"stable_window", [&] { return json(n.stable_window().has_value()); }, false},
        {"find_stable_exe", [&] { return path_or_null(n.find_stable_exe(data)); }, nullptr},
        {"find_lazer_exe", [&] { return path_or_null(n.find_lazer_exe(data)); }, nullptr},
        {"lazer_data_dir", [&] { return path_or_null(n.lazer_data_dir()); }, nullptr},
        {"stable_user_cfg", [&] { return json(n.stable_user_cfg("/osu").has_value()); }, false},
        {"lazer_scaling", [&] { return json(n.lazer_scaling().has_value()); }, false},
        {"last_client", [&] { return json(n.last_client(data).has_value()); }, false},
        {"lazer_skins", [&] { return json(std::get<std::string>(n.lazer_skins("realm"))); },
         "osu!lazer's skins cannot be read in this build."},
        {"online_osu_file", [&] { return json(n.online_osu_file("/cache", 1).has_value()); }, false},
        {"online_map_audio", [&] {
             // Without an area there are no bytes, and the reason stands in the failure text.
             const auto got = n.online_map_audio("/cache", 1, 2, {});
             return json{got.bytes.has_value(), got.failure};
         }, json{false, "load_map_audio: this part of Mireloquin is not built yet (online link)"}},
        {"upload_replay", [&] { return service_answer(n.upload_replay("osr", false, false, "t")); },
         "upload_replay_file: this part of Mireloquin is not built yet (online link)"},
        {"upload_skin", [&] { return service_answer(n.upload_skin("s", "t", true, "osk")); },
         "upload_skin: this part of Mireloquin is not built yet (online link)"},
        {"load_stream_state", [&] {
             // A state object is handed out even without an area, switched off, so the caller gets
             // no null pointer. The test checks the pointer before reading the flag, so a null
             // would show up as a mismatch and not as a crash.
             const auto s = n.load_stream_state(host);
             return json{s != nullptr, s && s->enabled.load()};
         }, json{true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer(), c.expected) << c.slot;
}

TEST(EmptySlots, TheStreamSwitchOnlyTurnsTheFlag) {
    const Neighbours n;
    shell::testing::FakeHost host;
    auto state = std::make_shared<StreamState>();
    n.stream_set_enabled(host, state, true);
    EXPECT_TRUE(state->enabled);
    // Switching on changes the flag alone; no thread is started while the area is absent.
    EXPECT_TRUE(host.threads.empty());
    // A null state is accepted too, and the test passes if the call returns.
    n.stream_set_enabled(host, nullptr, true);
}

}  // namespace
