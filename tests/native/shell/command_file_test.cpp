// The page tests' copy of the command table (tests/fakes/commands.json) is the program's own: every
// row's name, arguments (key, kind, optional), raw body and result kind, line for line. And the
// refusals the page fakes give (tests/fakes/command-refusals.json) are the texts this dispatcher
// gives for the same calls.
//
// After changing a row, write the file anew:
//   MIRELOQUIN_WRITE_COMMANDS=1 ctest --test-dir build -R CommandFile
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "calls.h"
#include "fake_host.h"
#include "shell/dispatcher.h"

using namespace shell;
using namespace shell::testing;
using nlohmann::json;

namespace {

const std::filesystem::path kFakes = std::filesystem::path(MIRELOQUIN_SOURCE_DIR) / "tests" / "fakes";

const char* kind_key(Kind kind) {
    switch (kind) {
        case Kind::app:
            return "app";
        case Kind::sh:
            return "sh";
        case Kind::raw:
            return "raw";
        case Kind::text:
            return "text";
        case Kind::boolean:
            return "boolean";
        case Kind::real:
            return "real";
        case Kind::real32:
            return "real32";
        case Kind::u8:
            return "u8";
        case Kind::u32:
            return "u32";
        case Kind::u64:
            return "u64";
        case Kind::texts:
            return "texts";
        case Kind::bytes:
            return "bytes";
        case Kind::rects:
            return "rects";
        case Kind::score_states:
            return "score_states";
        case Kind::layout_map:
            return "layout_map";
    }
    return "?";
}

const char* result_key(ResultKind kind) {
    switch (kind) {
        case ResultKind::nothing:
            return "nothing";
        case ResultKind::truth:
            return "truth";
        case ResultKind::text:
            return "text";
        case ResultKind::text_or_nothing:
            return "text_or_nothing";
        case ResultKind::texts:
            return "texts";
        case ResultKind::reals:
            return "reals";
        case ResultKind::record:
            return "record";
        case ResultKind::record_or_nothing:
            return "record_or_nothing";
        case ResultKind::three_valued:
            return "three_valued";
        case ResultKind::raw_bytes:
            return "raw_bytes";
        case ResultKind::never:
            return "never";
    }
    return "?";
}

// One row on one line: the JSON arguments in the order they are taken; the app handle and the
// shared state are not the page's to send and are left out.
std::string row_line(const CommandRow& row) {
    nlohmann::ordered_json out;
    out["name"] = row.name;
    out["args"] = nlohmann::ordered_json::array();
    bool raw = false;
    for (const ArgRule& rule : row.args) {
        if (rule.kind == Kind::raw) raw = true;
        if (rule.kind == Kind::app || rule.kind == Kind::sh || rule.kind == Kind::raw) continue;
        nlohmann::ordered_json a;
        a["key"] = rule.key;
        a["kind"] = kind_key(rule.kind);
        a["optional"] = rule.optional;
        out["args"].push_back(std::move(a));
    }
    out["raw"] = raw;
    out["result"] = result_key(row.result);
    return out.dump();
}

std::string table_text(const std::vector<CommandRow>& rows) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += "  " + row_line(rows[i]) + (i + 1 < rows.size() ? ",\n" : "\n");
    return text + "]\n";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// name -> line, for a diff that says which rows differ.
std::map<std::string, std::string> lines_by_name(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ',' || line.back() == ' ')) line.pop_back();
        const auto start = line.find('{');
        if (start == std::string::npos) continue;
        auto j = json::parse(line.substr(start), nullptr, false);
        if (j.is_discarded() || !j.contains("name")) continue;
        out[j["name"].get<std::string>()] = line.substr(start);
    }
    return out;
}

TEST(CommandFile, TheFakesTableIsTheProgramsRows) {
    const auto path = kFakes / "commands.json";
    const std::string want = table_text(all_commands());
    if (std::getenv("MIRELOQUIN_WRITE_COMMANDS")) {
        std::ofstream(path, std::ios::binary) << want;
    }
    const std::string have = read_file(path);
    if (have == want) return;
    const auto program = lines_by_name(want);
    const auto file = lines_by_name(have);
    std::string diff;
    for (const auto& [name, line] : program) {
        const auto it = file.find(name);
        if (it == file.end())
            diff += "  only in the program: " + line + "\n";
        else if (it->second != line)
            diff += "  program: " + line + "\n  file:    " + it->second + "\n";
    }
    for (const auto& [name, line] : file)
        if (!program.count(name)) diff += "  only in the file:    " + line + "\n";
    if (diff.empty()) diff = "  (the same rows, written or ordered differently)\n";
    FAIL() << path.string() << " differs from the program's rows:\n"
           << diff << "Write it anew with MIRELOQUIN_WRITE_COMMANDS=1 and this test.";
}

// Each case of the fakes' refusal table through the real dispatcher (every row's work taken out,
// so an accepted call answers the not-built text). `args` is the JSON text a page sends.
TEST(CommandFile, TheFakesRefuseWithTheDispatchersTexts) {
    const json cases = json::parse(read_file(kFakes / "command-refusals.json"));
    ASSERT_TRUE(cases.is_array());
    ASSERT_FALSE(cases.empty());
    std::vector<CommandRow> rows = all_commands();
    for (CommandRow& row : rows) row.op = {};
    FakeHost host;
    Dispatcher d(host, std::make_shared<SharedState>(), std::move(rows));
    for (const json& c : cases) {
        const std::string command = c.at("command").get<std::string>();
        framework::CommandCall call;
        call.name = command;
        if (c.value("raw", false)) {
            call.raw = true;
            call.body = {1, 2, 3};
        } else {
            call.payload = json::parse(c.at("args").get<std::string>());
        }
        auto answer = std::make_shared<Answer>();
        d.dispatch(std::move(call), recorder(answer));
        host.run_all();
        ASSERT_TRUE(answer->answered) << command;
        std::string got = failure(*answer);
        const CommandRow* row = d.find(command);
        if (row && got == not_built_text(row->name, row->owner)) got.clear();
        const std::string want = c.at("refusal").is_null() ? "" : c.at("refusal").get<std::string>();
        EXPECT_EQ(got, want) << command << " " << c.value("args", std::string("(bytes)"));
    }
}

}  // namespace
