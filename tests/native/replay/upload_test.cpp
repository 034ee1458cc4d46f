// A replay osu!stable kept is read and sent through the online link's upload, against a scripted
// service: the path rule, keep always false, the token never on curl's command line.
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/native/fake_http.h"
#include "files_test_kit.h"
#include "online/requests.h"
#include "replay/osr.h"

using namespace replay;
using namespace replay_testing;

namespace {

// Replays are written below a temporary osu!/Data/r folder and given to upload_replay_file with a
// Sent callable, which passes them on to online::upload_replay and so through curl to a FakeHttp
// server. Sent collects process command lines on the way, so one accepted upload can be checked
// from three sides: the reply, the request the server recorded and the arguments used. The
// refusals reuse the same server, whose request count must not move.
struct Sent {
    online::LinkSettings settings;
    std::vector<std::string> command_lines;
    online::ReplyResult operator()(const std::string& bytes, bool only_rooms, bool keep,
                                   const std::string& token) {
        return online::upload_replay(settings, bytes, only_rooms, keep, token, [this](int pid) {
            // In /proc the arguments are separated by NUL bytes, so the file is read whole and in
            // binary.
            std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
            command_lines.push_back(std::string(std::istreambuf_iterator<char>(in), {}));
        });
    }
};

std::string failure_of(const online::ReplyResult& r) {
    const auto* text = std::get_if<std::string>(&r);
    return text ? *text : "<a reply>";
}

TEST(UploadReplayFile, ReadsTheFileAndSendsItWithKeepOff) {
    fakes::FakeHttp server;
    server.script("/api/replays", {200, "{\"replay\":{\"id\":7}}"});
    TempFolder t;
    const fs::path r = t / "osu!" / "Data" / "r";
    const std::string bytes = osr_head() + std::string(300, 'q');
    write_file(r / "x.osr", bytes);
    write_file(r / "small.osr", std::string(50, 's'));
    sparse_file(r / "huge.osr", 64u * 1024 * 1024);
    write_file(t / "osu!" / "Data" / "R" / "x.osr", bytes);
    Sent send{{"/usr/bin/curl", server.base(), server.base(), server.base()}, {}};

    const auto reply = upload_replay_file((r / "x.osr").string(), true, "Secret42", send);
    ASSERT_TRUE(std::holds_alternative<online::HttpReply>(reply)) << failure_of(reply);
    EXPECT_EQ(std::get<online::HttpReply>(reply).status, 200);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/api/replays?only_rooms=1&keep=0");
    EXPECT_EQ(requests[0].body, bytes);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer Secret42");
    // The loop below would pass on an empty list, so a captured line is required first.
    ASSERT_FALSE(send.command_lines.empty());
    for (const auto& line : send.command_lines)
        EXPECT_EQ(line.find("Secret42"), std::string::npos) << "the token is on the command line";

    // The small and huge files answer "not signed in" without a token and "not a replay file" with
    // one, so the token is checked before the content. A folder R in place of r is refused, as is
    // a bare relative name.
    const std::vector<std::tuple<std::string, std::string, std::string>> refused = {
        {(t / "osu!" / "Data" / "R" / "x.osr").string(), "Secret42", std::string(NOT_IN_DATA_R)},
        {"x.osr", "Secret42", std::string(NOT_IN_DATA_R)},
        {(r / "small.osr").string(), "Secret42", "not a replay file"},
        {(r / "small.osr").string(), "", "not signed in"},
        {(r / "huge.osr").string(), "", "not signed in"},
        {(r / "huge.osr").string(), "Secret42", "not a replay file"},
    };
    for (const auto& [path, token, text] : refused)
        EXPECT_EQ(failure_of(upload_replay_file(path, false, token, send)), text) << path;
    // This path passes the folder rule, so the error comes from the missing file: 2 is ENOENT.
    EXPECT_NE(failure_of(upload_replay_file((r / "gone.osr").string(), false, "t", send))
                  .find("(os error 2)"),
              std::string::npos);
    EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
