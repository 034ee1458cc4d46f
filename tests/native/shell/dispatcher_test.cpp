// The table of 101 commands: exact matching, argument extraction and its texts, placement, and
// the answers of commands whose work is not part of the program yet.
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "calls.h"
#include "fake_host.h"
#include "shell/hub_window.h"

using namespace shell;
using nlohmann::json;
using namespace shell::testing;

namespace {

// A value of the wrong JSON type and the text the reader gives for it.
std::pair<json, std::string> wrong_value(Kind kind) {
    // The integer kinds get 5.0, which is whole in value but a floating point number in JSON, so
    // it is refused for its type and not its range. The list kinds get a string, and the map gets
    // an array, since a sequence is the near miss there.
    switch (kind) {
        case Kind::text:
            return {5, "invalid type: integer `5`, expected a string"};
        case Kind::boolean:
            return {1, "invalid type: integer `1`, expected a boolean"};
        case Kind::real:
            return {"x", "invalid type: string \"x\", expected f64"};
        case Kind::real32:
            return {"x", "invalid type: string \"x\", expected f32"};
        case Kind::u8:
            return {json::parse("5.0"), "invalid type: floating point `5.0`, expected u8"};
        case Kind::u32:
            return {json::parse("5.0"), "invalid type: floating point `5.0`, expected u32"};
        case Kind::u64:
            return {json::parse("5.0"), "invalid type: floating point `5.0`, expected u64"};
        case Kind::texts:
        case Kind::bytes:
        case Kind::rects:
        case Kind::score_states:
            return {"x", "invalid type: string \"x\", expected a sequence"};
        case Kind::layout_map:
            return {json::array(), "invalid type: sequence, expected a map"};
        // The kinds a page does not send end here; the caller filters them out with is_json_arg
        // first.
        default:
            return {nullptr, ""};
    }
}


// Gives each test a fake host with a hub window and a shared state of its own. Queued work waits
// until host.run_all(), so a test can look at an answer between the dispatch and the run.
class DispatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The flags, such as HUB_STATE and DECK_LAYER, belong to the process and not to the
        // fixture, so without this a value set by one test would be seen by the next.
        reset_process_flags();
        host.add_window("hub");
    }
    // Dispatches and then drains the queues, so the answer is usually complete on return. Commands
    // that wait for something else, such as a dialog, need dispatch and recorder directly. With
    // known given, it receives what dispatch returned: whether the name is in the table.
    std::shared_ptr<Answer> call(Dispatcher& d, framework::CommandCall c, bool* known = nullptr) {
        auto a = std::make_shared<Answer>();
        const bool k = d.dispatch(std::move(c), recorder(a));
        if (known) *known = k;
        host.run_all();
        return a;
    }
    FakeHost host;
    std::shared_ptr<SharedState> sh = std::make_shared<SharedState>();
};

TEST_F(DispatcherTest, TableHoldsEachOfTheHundredAndOneCommandsOnceWithItsOwner) {
    const auto rows = all_commands();
    ASSERT_EQ(rows.size(), 101u);
    std::set<std::string_view> names;
    std::map<Area, int> per_area;
    for (const auto& r : rows) {
        // insert reports false for a name that is already in the set, which is how a duplicate row
        // is caught.
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        // The lengths run from 7 (get_map) to 23 (tosu_set_close_with_app) with none of 22. The
        // test of unknown names probes that gap, and a new command of 22 characters would fail
        // here.
        EXPECT_GE(r.name.size(), 7u) << r.name;
        EXPECT_LE(r.name.size(), 23u) << r.name;
        EXPECT_NE(r.name.size(), 22u) << r.name;
        ++per_area[r.owner];
        // Pool rows keep call order per file they work on; only the network waits run unordered.
        static const std::set<std::string_view> unordered = {
            "backend_request", "update_check", "update_install", "upload_replay_bytes", "upload_skin",
            "replay_pp", "upload_replay_file"};
        // The comparison works both ways: a listed command with a queue fails, and so does an
        // unlisted one without. A new pool row therefore needs a queue name or a place in the
        // list.
        if (r.runs == Runs::pool) {
            EXPECT_EQ(r.queue.empty(), unordered.count(r.name) == 1) << r.name;
        }
    }
    // The counts add up to the total: 11 + 25 + 12 + 17 + 9 + 20 + 5 + 2 = 101. Moving a command
    // to another owner changes two of them, adding one changes a count and the size checked above.
    EXPECT_EQ(per_area[Area::shell], 11);
    EXPECT_EQ(per_area[Area::overlay], 25);
    EXPECT_EQ(per_area[Area::tosu], 12);
    EXPECT_EQ(per_area[Area::osu], 17);
    EXPECT_EQ(per_area[Area::online], 9);
    EXPECT_EQ(per_area[Area::replay], 20);
    EXPECT_EQ(per_area[Area::skins], 5);
    EXPECT_EQ(per_area[Area::cursor], 2);
}

// Every command with fake operations: a good call reaches the operation with the converted
// values; the first required key missing, a wrong type and a bytes payload give their texts.
TEST_F(DispatcherTest, EveryCommandTakesItsArgumentsByTheSharedRules) {
    // The first loop puts a recording operation in every row, and the second calls each row with
    // good, missing, wrong and raw payloads. Both go by the rows' own argument rules, so a new
    // command is covered without a change here.
    Dispatcher d(host, sh, all_commands());
    std::map<std::string, json> seen;
    for (const auto& r : d.rows()) {
        const std::string name(r.name);
        // name is captured by value because the loop's string is gone by the time the command
        // runs. seen is shared by reference, so that the second loop can read what arrived.
        d.provide(r.name, [&seen, name](CallContext& ctx, const Args& args,
                                        const framework::Responder& reply) {
            json got = args.to_json();
            if (ctx.call.raw) got["body"] = ctx.call.body.size();
            seen[name] = got;
            reply.ok("ran");
        });
    }
    for (const auto& r : d.rows()) {
        SCOPED_TRACE(std::string(r.name));
        const std::string name(r.name);
        // Holds the optional keys too, so the conversion of every key a page can send is checked.
        json good = json::object();
        for (const auto& a : r.args)
            if (is_json_arg(a)) good[std::string(a.key)] = good_value(a.kind);
        auto ok = call(d, json_call(name, good));
        ASSERT_TRUE(ok->answered);
        EXPECT_EQ(value_of(*ok), "ran");
        ASSERT_TRUE(seen.count(name));
        for (const auto& a : r.args) {
            if (!is_json_arg(a)) continue;
            // Indexing a json object with an absent key gives null, so an argument that never
            // arrived shows up as a mismatch below.
            const json& got = seen[name][std::string(a.key)];
            // The map comes back completed and not as sent: mon becomes null, ax and ay become
            // 0.0. The integer 1 sent for fy equals 1.0 here, since json compares numbers by
            // value.
            if (a.kind == Kind::layout_map)
                EXPECT_EQ(got, (json{{"chat",
                                      {{"enabled", false},
                                       {"fx", 0.5},
                                       {"fy", 1.0},
                                       {"mon", nullptr},
                                       {"ax", 0.0},
                                       {"ay", 0.0}}}}));
            else
                EXPECT_EQ(got, good_value(a.kind)) << a.key;
        }

        // Two keys are tracked because the refusals differ: only a required key can be reported as
        // missing, while a wrong type or a bytes payload is reported for the first key of the row,
        // required or not.
        const ArgRule* first_required = nullptr;
        const ArgRule* first_json = nullptr;
        for (const auto& a : r.args) {
            if (!is_json_arg(a)) continue;
            if (!first_json) first_json = &a;
            if (!a.optional && !first_required) first_required = &a;
        }
        // A row with only optional keys, or with none, has no such refusal to check.
        if (first_required) {
            json missing = good;
            missing.erase(std::string(first_required->key));
            // Keys before it stay; a missing optional one before it would be absent, not refused.
            auto a = call(d, json_call(name, missing));
            const std::string key(first_required->key);
            EXPECT_EQ(failure(*a), "invalid args `" + key + "` for command `" + name +
                                       "`: command " + name + " missing required key " + key);
        }
        // Just the first key is spoiled and the rest stay good, so the text can only be about that
        // key.
        if (first_json) {
            json wrong = good;
            const auto [bad, text] = wrong_value(first_json->kind);
            wrong[std::string(first_json->key)] = bad;
            auto a = call(d, json_call(name, wrong));
            EXPECT_EQ(failure(*a), "invalid args `" + std::string(first_json->key) +
                                       "` for command `" + name + "`: " + text);
            // A bytes payload has no keys to look up, so reading stops at the first JSON argument.
            // Even an optional one is expected to be refused here and not taken as absent.
            auto b = call(d, raw_call(name));
            const std::string key(first_json->key);
            EXPECT_EQ(failure(*b), "invalid args `" + key + "` for command `" + name +
                                       "`: command " + name + " expected a value for key " + key +
                                       " but the IPC call used a bytes payload");
        } else {
            // Without JSON arguments the payload is never looked at: bytes, nothing or an array.
            seen.erase(name);
            auto b = call(d, raw_call(name));
            EXPECT_EQ(value_of(*b), "ran");
            auto c = call(d, json_call(name, json::array({1})));
            EXPECT_EQ(value_of(*c), "ran");
        }
    }
}

TEST_F(DispatcherTest, UnknownNamesAreRefusedWithTheNameAsGiven) {
    Dispatcher d(host, sh, all_commands());
    // Matching has to be exact: a capital, a trailing space, or one letter more or less makes
    // another name. Two of the probes are 22 characters long, a length no command has, and the
    // empty name must get an answer as well.
    for (const std::string name :
         {"Get_map", "get_map ", "open_urls", "get_ma", "tosu_set_close_with_apps",
          "tosu_set_close_with_ap", "abcdefghijklmnopqrstuv", "", "x"}) {
        // Starts as the opposite of what is expected, so a result that was never written would
        // fail the check. The same goes for the known name further down.
        bool known = true;
        auto a = call(d, json_call(name, json::object()), &known);
        EXPECT_FALSE(known) << name;
        EXPECT_EQ(failure(*a), "Command " + name + " not found");
    }
    bool known = false;
    call(d, json_call("get_map", json{{"setId", 1}}), &known);
    EXPECT_TRUE(known);
}

TEST_F(DispatcherTest, WholeNumbersAndRanges) {
    Dispatcher d(host, sh, all_commands());
    json got;
    // setId stands for the u64 arguments and keys for the u8 ones. Both operations store the
    // converted number in got, where a null afterwards means that the operation did not run.
    d.provide("get_map", [&](CallContext&, const Args& args, const framework::Responder& r) {
        got = args.number("setId");
        r.ok(nullptr);
    });
    d.provide("deck_set", [&](CallContext&, const Args& args, const framework::Responder& r) {
        got = args.number("keys");
        r.ok(nullptr);
    });
    struct Case {
        std::string command, key, value, refusal;  // refusal empty: accepted, got == value
    };
    // 18446744073709551615 is the largest u64. One more no longer fits an integer, so the JSON
    // parser makes it a floating point number and the refusal speaks of the type, not the range.
    // In the same way 5e0 is reported as 5.0, while -1 and 256 stay integers and are refused for
    // their value.
    const std::vector<Case> cases = {
        {"get_map", "setId", "123", ""},
        {"get_map", "setId", "18446744073709551615", ""},
        {"get_map", "setId", "0", ""},
        {"get_map", "setId", "5.0", "invalid type: floating point `5.0`, expected u64"},
        {"get_map", "setId", "5e0", "invalid type: floating point `5.0`, expected u64"},
        {"get_map", "setId", "-1", "invalid value: integer `-1`, expected u64"},
        {"get_map", "setId", "18446744073709551616",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {"get_map", "setId", "\"5\"", "invalid type: string \"5\", expected u64"},
        {"get_map", "setId", "null", "invalid type: null, expected u64"},
        {"deck_set", "keys", "255", ""},
        {"deck_set", "keys", "256", "invalid value: integer `256`, expected u8"},
        {"deck_set", "keys", "-1", "invalid value: integer `-1`, expected u8"},
        {"deck_set", "keys", "1.5", "invalid type: floating point `1.5`, expected u8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.value);
        json payload = {{c.key, json::parse(c.value)}};
        // deck_set takes layer before keys; without it the missing layer would be reported and
        // keys never looked at.
        if (c.command == "deck_set") payload["layer"] = false;
        // Cleared for each case, or the number accepted in an earlier one would look like a call
        // that got through.
        got = nullptr;
        auto a = call(d, json_call(c.command, payload));
        if (c.refusal.empty()) {
            EXPECT_EQ(value_of(*a), nullptr);
            EXPECT_EQ(got, json::parse(c.value));
        } else {
            EXPECT_EQ(failure(*a),
                      "invalid args `" + c.key + "` for command `" + c.command + "`: " + c.refusal);
            EXPECT_EQ(got, nullptr);
        }
    }
}

TEST_F(DispatcherTest, ListKindsCheckEveryElement) {
    Dispatcher d(host, sh, all_commands());
    // One bad element refuses the whole argument, and the text names the key but not the element's
    // position. 2147483648 is one past the largest i32. In a widget's settings ax may be left out,
    // yet a null there is refused, and the list form needs 3 to 6 elements.
    const std::vector<std::tuple<std::string, json, std::string>> cases = {
        {"set_hit_regions",
         json{{"label", "live"}, {"interactive", true}, {"rects", json::parse("[[1,2,3]]")}},
         "invalid args `rects` for command `set_hit_regions`: invalid length 3, expected an array "
         "of length 4"},
        {"set_hit_regions",
         json{{"label", "live"},
              {"interactive", true},
              {"rects", json::parse("[[1,2,3,2147483648]]")}},
         "invalid args `rects` for command `set_hit_regions`: invalid value: integer `2147483648`, "
         "expected i32"},
        {"replay_pp",
         json{{"osu", "x"},
              {"mods", 0},
              {"rate", 1},
              {"lazer", false},
              {"states", json::parse("[[1,2,3,4,5,6]]")}},
         "invalid args `states` for command `replay_pp`: invalid length 6, expected an array of "
         "length 7"},
        {"replay_pp",
         json{{"osu", "x"},
              {"mods", 0},
              {"rate", 1},
              {"lazer", false},
              {"states", json::parse("[[1,2,3,4,5,6,-7]]")}},
         "invalid args `states` for command `replay_pp`: invalid value: integer `-7`, expected "
         "u32"},
        {"upload_replay_bytes",
         json{{"bytes", json::parse("[1,256]")}, {"onlyRooms", true}, {"token", "t"}},
         "invalid args `bytes` for command `upload_replay_bytes`: invalid value: integer `256`, "
         "expected u8"},
        {"upload_replay_bytes",
         json{{"bytes", json::parse("[-1]")}, {"onlyRooms", true}, {"token", "t"}},
         "invalid args `bytes` for command `upload_replay_bytes`: invalid value: integer `-1`, "
         "expected u8"},
        {"replay_folders", json::object(),
         "invalid args `extra` for command `replay_folders`: command replay_folders missing "
         "required key extra"},
        {"replay_folders", json{{"extra", json::parse("[\"a\", 1]")}},
         "invalid args `extra` for command `replay_folders`: invalid type: integer `1`, expected a "
         "string"},
        {"set_overlay_cfg", json{{"cfg", {{"chat", {{"enabled", 1}, {"fx", 0}, {"fy", 0}}}}}},
         "invalid args `cfg` for command `set_overlay_cfg`: invalid type: integer `1`, expected a "
         "boolean"},
        {"set_overlay_cfg", json{{"cfg", {{"chat", {{"enabled", true}, {"fx", 0}}}}}},
         "invalid args `cfg` for command `set_overlay_cfg`: missing field `fy`"},
        {"set_overlay_cfg",
         json{{"cfg", {{"chat", {{"enabled", true}, {"fx", 0}, {"fy", 0}, {"ax", nullptr}}}}}},
         "invalid args `cfg` for command `set_overlay_cfg`: invalid type: null, expected f64"},
        {"set_overlay_cfg", json{{"cfg", {{"chat", json::parse("[true, 0]")}}}},
         "invalid args `cfg` for command `set_overlay_cfg`: invalid length 2, expected 3 to 6 "
         "elements"},
        {"set_overlay_cfg", json{{"cfg", {{"chat", "on"}}}},
         "invalid args `cfg` for command `set_overlay_cfg`: invalid type: string \"on\", expected "
         "struct WidgetCfg"},
        {"tosu_set_close_with_app", json{{"on", 1}},
         "invalid args `on` for command `tosu_set_close_with_app`: invalid type: integer `1`, "
         "expected a boolean"},
    };
    // No operations are provided for these rows, because every payload has to be refused while its
    // arguments are read.
    for (const auto& [name, payload, text] : cases) {
        auto a = call(d, json_call(name, payload));
        EXPECT_EQ(failure(*a), text) << name;
    }
}

TEST_F(DispatcherTest, OptionalArgumentsMissingOrNullAreAbsentAndOtherKeysIgnored) {
    Dispatcher d(host, sh, all_commands());
    json got;
    d.provide("set_widget_position",
              [&](CallContext&, const Args& args, const framework::Responder& r) {
                  // The three values become a JSON array in this order: is ax there, is ay there,
                  // and the required fx.
                  got = {args.has("ax"), args.has("ay"), args.real("fx")};
                  r.ok(nullptr);
              });
    call(d, json_call("set_widget_position", json{{"label", "live"}, {"fx", 0.5}, {"fy", 1}}));
    EXPECT_EQ(got, json::array({false, false, 0.5}));
    call(d,
         json_call("set_widget_position",
                   json{{"label", "live"}, {"fx", 0.5}, {"fy", 1}, {"ax", nullptr}, {"ay", 0.25}}));
    // A null ax counts as absent, while ay with 0.25 is present; one says nothing about the other.
    EXPECT_EQ(got, json::array({false, true, 0.5}));

    d.provide("open_url", [&](CallContext&, const Args& args, const framework::Responder& r) {
        got = args.text("url");
        r.ok(nullptr);
    });
    // The row has no key named other, so it is passed over without a refusal, whatever its type.
    call(d, json_call("open_url", json{{"url", "https://x"}, {"other", 5}}));
    EXPECT_EQ(got, "https://x");
    // A payload that is not an object counts as one without keys.
    auto a = call(d, json_call("open_url", json::array({"https://x"})));
    EXPECT_EQ(
        failure(*a),
        "invalid args `url` for command `open_url`: command open_url missing required key url");
}

TEST_F(DispatcherTest, RawBodyCommandsGetHeadersAndAnEmptyBodyForJson) {
    Dispatcher d(host, sh, all_commands());
    json got;
    for (const std::string name : {"save_rec", "install_skin"}) {
        d.provide(name, [&](CallContext& ctx, const Args&, const framework::Responder& r) {
            // raw_header is asked for lower-case names, and the cases below show what it makes of
            // other spellings, escapes and missing headers.
            got = {ctx.call.body.size(), raw_header(ctx, "x-name"), raw_header(ctx, "x-token")};
            r.ok(nullptr);
        });
    }
    auto call_raw = raw_call("save_rec", {9, 9});
    // X-Name is found in spite of its capitals, and its percent escapes are decoded: %C3%A9 gives
    // the two UTF-8 bytes of an accented e, %2F a slash. The token holds a control character and
    // is read as empty.
    call_raw.headers = {{"X-Name", "caf%C3%A9%2Frec"}, {"x-token", "ab\x01"}};
    call(d, std::move(call_raw));
    EXPECT_EQ(got, json::array({2, "caf\xC3\xA9/rec", ""}));
    // A raw command called with JSON still runs. Its operation sees a body of 0 bytes and empty
    // headers, so it has to cope with both.
    call(d, json_call("install_skin", json{{"x", 1}}));
    EXPECT_EQ(got, json::array({0, "", ""}));
}

TEST_F(DispatcherTest, TasksAnswerLaterSynchronousRefusalsComeFirst) {
    Dispatcher d(host, sh, all_commands());
    auto a = std::make_shared<Answer>();
    // True although setId is bad: the return value only says that the name is known. The refusal
    // comes through the responder.
    EXPECT_TRUE(d.dispatch(json_call("get_map", json{{"setId", -1}}), recorder(a)));
    EXPECT_FALSE(a->answered);  // the task takes its arguments when it runs
    EXPECT_EQ(host.run_all(), std::vector<std::string>{"task"});
    EXPECT_EQ(
        failure(*a),
        "invalid args `setId` for command `get_map`: invalid value: integer `-1`, expected u64");

    // A synchronous refusal is answered before dispatch returns and changes nothing.
    DECK_LAYER = false;
    auto b = std::make_shared<Answer>();
    // layer is good and keys is one past the u8 range. Both have to be read before either is
    // stored, or DECK_LAYER would be true after a refused call.
    d.dispatch(json_call("deck_set", json{{"layer", true}, {"keys", 256}}), recorder(b));
    EXPECT_TRUE(b->answered);
    EXPECT_FALSE(DECK_LAYER.load());
    auto c = std::make_shared<Answer>();
    // Both keys are missing, and the first one in the row's order is reported.
    d.dispatch(json_call("deck_set", json::object()), recorder(c));
    EXPECT_EQ(
        failure(*c),
        "invalid args `layer` for command `deck_set`: command deck_set missing required key layer");
}

TEST_F(DispatcherTest, AnEscapedExceptionBecomesTheFailureText) {
    Dispatcher d(host, sh, all_commands());
    // The exception's own text becomes the failure, so what an operation throws is what the page
    // gets to read.
    d.provide("skin_list", [](CallContext&, const Args&, const framework::Responder&) {
        throw std::runtime_error("the skins folder vanished");
    });
    // A thrown int carries no text, so it gets the general one. Catching std::exception alone
    // would let it escape from the dispatcher.
    d.provide("hub_mode", [](CallContext&, const Args&, const framework::Responder&) { throw 5; });
    EXPECT_EQ(failure(*call(d, json_call("skin_list", json::object()))),
              "the skins folder vanished");
    EXPECT_EQ(failure(*call(d, json_call("hub_mode", json::object()))), "the command failed");
}

TEST_F(DispatcherTest, FlagBodies) {
    Dispatcher d(host, sh, all_commands());
    // A null payload is enough for a row without arguments, and the raw call below works as well.
    EXPECT_EQ(value_of(*call(d, json_call("hub_mode", nullptr))), "overlay");
    HUB_STATE = 1;
    EXPECT_EQ(value_of(*call(d, raw_call("hub_mode"))), "window");

    // The 7 is within u8 and is accepted, but it is stored as 2, while the 1 sent next is kept as
    // it is. A value too high for the flag is thus lowered and not refused.
    call(d, json_call("deck_set", json{{"layer", true}, {"keys", 7}}));
    EXPECT_TRUE(DECK_LAYER.load());
    EXPECT_EQ(DECK_KEYS.load(), 2);
    call(d, json_call("deck_set", json{{"layer", false}, {"keys", 1}}));
    EXPECT_FALSE(DECK_LAYER.load());
    EXPECT_EQ(DECK_KEYS.load(), 1);

    // Each flag is turned off and then on, so the check holds whatever value the reset gave it.
    // The table keeps pointers because an atomic cannot be copied.
    for (const auto& [set, flag] : std::vector<std::pair<std::string, std::atomic<bool>*>>{
             {"set_studio", &STUDIO_ON},
             {"set_force_exclusive", &FORCE_EXCLUSIVE},
             {"set_fullscreen_hub", &FULLSCREEN_HUB}}) {
        call(d, json_call(set, json{{"on", false}}));
        EXPECT_FALSE(flag->load()) << set;
        call(d, json_call(set, json{{"on", true}}));
        EXPECT_TRUE(flag->load()) << set;
    }
    BACKDROP_ON = true;
    EXPECT_EQ(value_of(*call(d, json_call("backdrop_state", nullptr))), true);
    // Nothing in this test touches these two, so the answers are what the reset leaves: no
    // settings saved yet, and the taskbar kept.
    EXPECT_EQ(value_of(*call(d, json_call("cfg_was_saved", nullptr))), false);
    EXPECT_EQ(value_of(*call(d, json_call("taskbar_keep_get", nullptr))), true);
}

TEST_F(DispatcherTest, DeepLinkIsTakenOnce) {
    Dispatcher d(host, sh, all_commands());
    // With no link waiting the answer is null, not a failure. Taking a link also clears it, so the
    // last call finds nothing again.
    EXPECT_EQ(value_of(*call(d, json_call("deep_link_take", nullptr))), nullptr);
    // The capital in the scheme is accepted, and the link is handed on with its spelling
    // unchanged.
    ASSERT_TRUE(handle_deep_link(host, "Mireloquin://watch/AB12"));
    EXPECT_EQ(value_of(*call(d, json_call("deep_link_take", nullptr))), "Mireloquin://watch/AB12");
    EXPECT_EQ(value_of(*call(d, json_call("deep_link_take", nullptr))), nullptr);
}

TEST_F(DispatcherTest, FolderPickerAnswersWhenItsDialogCloses) {
    Dispatcher d(host, sh, all_commands());
    auto first = std::make_shared<Answer>();
    auto second = std::make_shared<Answer>();
    // start is optional, so the null counts as absent and the dialog is opened with an empty start
    // folder.
    d.dispatch(json_call("pick_folder", json{{"title", "Where's tosu?"}, {"start", nullptr}}),
               recorder(first));
    d.dispatch(
        json_call("pick_folder", json{{"title", "Songs"}, {"start", "/home/gra\xC5\xBCyna"}}),
        recorder(second));
    // The task takes the arguments, then the dialog is made on the main loop.
    EXPECT_EQ(host.run_all(), (std::vector<std::string>{"task", "task", "main", "main"}));
    ASSERT_EQ(host.desk.dialogs.size(), 2u);  // both open at once
    EXPECT_EQ(host.desk.dialogs[0], (std::pair<std::string, std::string>{"Where's tosu?", ""}));
    EXPECT_EQ(host.desk.dialogs[1].second, "/home/gra\xC5\xBCyna");
    // The dialog is open but nothing has been chosen, so the command has to be still waiting after
    // all queues have run.
    EXPECT_FALSE(first->answered);
    // Closed in reverse order, so each choice must go to the responder of its own dialog and not
    // to the latest one. The nullopt, a dialog closed without a choice, is answered as null.
    host.desk.open_dialogs[1](std::string("/home/gra\xC5\xBCyna/osu"));
    host.desk.open_dialogs[0](std::nullopt);
    EXPECT_EQ(value_of(*first), nullptr);
    EXPECT_EQ(value_of(*second), "/home/gra\xC5\xBCyna/osu");
}

TEST_F(DispatcherTest, ShellCommandsRunWhereTheirWorkBelongs) {
    // The process id keeps test programs that run at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("shell-dispatch-" + std::to_string(::getpid()));
    // A run that stopped early may have left files under the same id, and an old log would put the
    // wrong first line in front of the check below.
    std::filesystem::remove_all(dir);
    host.data = dir / "data";
    host.logs = dir / "logs";
    Dispatcher d(host, sh, all_commands());
    std::vector<std::shared_ptr<Answer>> answers;
    // Only dispatches and leaves the queues alone, so the checks can tell what was answered at
    // once. Answers are kept in sending order: index 0 is taskbar_keep_set and index 6 is
    // open_url.
    const auto send = [&](std::string name, json payload) {
        answers.push_back(std::make_shared<Answer>());
        d.dispatch(json_call(std::move(name), std::move(payload)), recorder(answers.back()));
    };
    send("taskbar_keep_set", json{{"on", false}});
    send("taskbar_keep_get", nullptr);  // the flag changed at once, before the file
    send("smooth_mode_set", json{{"on", false}});
    send("smooth_mode_get", nullptr);
    send("debug_log", json{{"line", "hello"}});
    send("copy_text", json{{"text", "AB12"}});
    send("open_url", json{{"url", "http://127.0.0.1:24051/"}});
    // Read before run_all: the getter, the copy and the link are answered during dispatch, while
    // taskbar_keep_set waits until its file is written.
    EXPECT_EQ(value_of(*answers[1]), false);
    EXPECT_EQ(value_of(*answers[5]), nullptr);
    EXPECT_EQ(value_of(*answers[6]), nullptr);
    EXPECT_FALSE(answers[0]->answered);
    // Setting and getting the smooth mode share the perf.json queue, so the read runs after the
    // write and answers false. On separate queues it could see the old value.
    EXPECT_EQ(host.run_all(),
              (std::vector<std::string>{"pool app.json", "pool perf.json", "pool perf.json",
                                        "pool cursor-debug.log"}));
    EXPECT_EQ(value_of(*answers[0]), nullptr);
    EXPECT_EQ(value_of(*answers[2]), nullptr);
    EXPECT_EQ(value_of(*answers[3]), false);
    EXPECT_EQ(value_of(*answers[4]), nullptr);
    EXPECT_EQ(host.desk.copied, std::vector<std::string>{"AB12"});
    EXPECT_EQ(host.desk.opened, std::vector<std::string>{"http://127.0.0.1:24051/"});
    std::ifstream log(dir / "data" / "cursor-debug.log");  // beside the settings files
    std::string line;
    std::getline(log, line);
    // Only the end of the line is compared, because what stands before the bracket is not fixed by
    // this test.
    EXPECT_TRUE(line.ends_with("] page: hello")) << line;
    std::ifstream app_json(dir / "data" / "app.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(app_json), {}), R"({"taskbar":false})");

    // A failed write is the command's failure; the flag keeps the new value.
    std::filesystem::create_directories(dir / "data" / "blocker");
    // app.json is a regular file by now, so no folder can be made beneath it and the write fails
    // with error 20, not a directory.
    host.data = dir / "data" / "app.json" / "inside";
    auto failed = call(d, json_call("taskbar_keep_set", json{{"on", true}}));
    EXPECT_EQ(failure(*failed), "The setting could not be saved: Not a directory (os error 20)");
    // The flag was set before the write was tried and is not rolled back: it is true in memory
    // while app.json still says false.
    EXPECT_TRUE(taskbar_keep().load());
    // AB12 was copied above. A text with a space fits neither of the allowed kinds, so it is
    // refused before it reaches the clipboard.
    auto refused = call(d, json_call("copy_text", json{{"text", "two words"}}));
    EXPECT_EQ(failure(*refused), "can only copy room codes and stream addresses");
    std::filesystem::remove_all(dir);
}

TEST_F(DispatcherTest, QuitAndRestart) {
    Dispatcher d(host, sh, all_commands());
    // Quitting answers the page with null and asks the host to exit with code 0, unlike the
    // restart below, which sends no answer of its own.
    EXPECT_EQ(value_of(*call(d, json_call("quit_app", nullptr))), nullptr);
    EXPECT_EQ(host.exits, std::vector<int>{0});
    auto a = call(d, json_call("restart_app", nullptr));
    EXPECT_EQ(host.restarts, 1);
    // The process is gone before any answer; here the dropped responder speaks for it.
    EXPECT_EQ(failure(*a), "the command ended without an answer");
}

}  // namespace
