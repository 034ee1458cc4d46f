// How an area fills what it may: its rows once each, the neighbour slots, the application hook;
// and the refusals at start that name the command and the areas.
#include "shell/joins.h"

#include <gtest/gtest.h>

#include "calls.h"
#include "fake_host.h"
#include "shell/dispatcher.h"

using namespace shell;
using namespace shell::testing;

namespace {

// Lets named areas fill rows of the command table and checks who filled what, which fills are
// refused, and what a dispatcher then answers. Each test gives Joins the full list of commands and
// its own set of slots; an area fills rows, writes slots and leaves hooks inside its join
// callback, and take_rows then passes the rows on. The operations made here reply with a fixed
// text, the name of their area, so an answer shows whose operation ran.
Operation answering(std::string text) {
    return [text](CallContext&, const Args&, const framework::Responder& reply) { reply.ok(text); };
}

void fills(Joins& j, std::string_view area, std::vector<std::string_view> commands) {
    j.join(area, [&](Joins& joining) {
        for (const auto command : commands) joining.provide(command, answering(std::string(area)));
    });
}

TEST(Joins, RowsFilledTwiceOrNamesWithoutARowAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string_view, std::vector<std::string_view>>> areas;
        std::string refusal;
    };
    // The message names the area that came first and then the one refused. The shell's own rows
    // count as filled from the start, so "overlay" collides on hub_mode although no other area has
    // joined. Names are matched with their case.
    const std::vector<Case> cases = {
        {"two areas fill one row",
         {{"online", {"backend_request", "upload_skin"}}, {"skins", {"skin_list", "upload_skin"}}},
         "the command upload_skin is filled twice, by online and by skins"},
        {"an area fills one of the shell's own rows",
         {{"overlay", {"toggle_widget", "hub_mode"}}},
         "the command hub_mode is filled twice, by shell and by overlay"},
        {"one area fills its row twice",
         {{"replay", {"replay_pp", "replay_pp"}}},
         "the command replay_pp is filled twice, by replay and by replay"},
        {"a name with no row",
         {{"tosu", {"tosu_info", "tosu_infos"}}},
         "the area tosu fills the command tosu_infos, which has no row in the table"},
        {"a name that differs in case",
         {{"osu", {"Get_map"}}},
         "the area osu fills the command Get_map, which has no row in the table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Neighbours slots;
        // A fresh table for each case, so that a row filled earlier does not count as the first of
        // two fills.
        Joins j(all_commands(), slots);
        // Stays empty if nothing is thrown, and the comparison below then fails and shows the
        // message that was expected.
        std::string refusal;
        try {
            for (const auto& [area, commands] : c.areas) fills(j, area, commands);
        } catch (const std::logic_error& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.refusal);
    }
}

TEST(Joins, EachAreaFillsItsRowsSlotsAndAppHook) {
    Neighbours slots;
    Joins j(all_commands(), slots);
    int hooks_run = 0;
    j.join("skins", [&](Joins& joining) {
        joining.provide("skin_list", answering("skins"));
        // The slot is written into the set given to the constructor, which the checks below read
        // directly.
        joining.neighbours().current_osu_exe = [] { return std::optional<std::string>("/osu"); };
        // The hook is only stored at this point; the counter would show it if join ran it at once.
        joining.on_app([&](const framework::App&) { ++hooks_run; });
    });
    fills(j, "tosu", {"tosu_info"});
    EXPECT_EQ(j.filled_by("skin_list"), std::optional<std::string>("skins"));
    EXPECT_EQ(j.filled_by("tosu_info"), std::optional<std::string>("tosu"));
    EXPECT_EQ(j.filled_by("open_url"), std::optional<std::string>("shell"));
    // A row that exists but was not filled has no owner.
    EXPECT_EQ(j.filled_by("skin_now"), std::nullopt);
    EXPECT_EQ(slots.current_osu_exe(), std::optional<std::string>("/osu"));
    EXPECT_EQ(neighbours().current_osu_exe(), std::nullopt);  // the program's set is untouched
    EXPECT_EQ(j.take_app_hooks().size(), 1u);
    EXPECT_EQ(hooks_run, 0);  // only the setup hook runs them

    // The rows handed to the dispatcher carry the filled operations; the rest stay not built.
    FakeHost host;
    // take_rows comes last because it hands the rows over to the dispatcher; the questions about
    // owners are asked before it.
    Dispatcher d(host, std::make_shared<SharedState>(), j.take_rows());
    for (const auto& [name, expected] :
         std::vector<std::pair<std::string, json>>{{"skin_list", "skins"}, {"tosu_info", "tosu"}}) {
        auto a = std::make_shared<Answer>();
        d.dispatch(json_call(name, json::object()), recorder(a));
        // Dispatched work waits in the fake host, so it has to run before the answer can be read.
        host.run_all();
        EXPECT_EQ(value_of(*a), expected) << name;
    }
    auto a = std::make_shared<Answer>();
    d.dispatch(json_call("skin_now", json::object()), recorder(a));
    host.run_all();
    // An unfilled row still answers, with a failure that names the command and, in brackets, the
    // area it belongs to.
    EXPECT_EQ(failure(*a), "skin_now: this part of Mireloquin is not built yet (skins)");
}

}  // namespace
