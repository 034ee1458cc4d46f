// Requests and uploads through the real curl against a scripted local service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/native/fake_http.h"
#include "online/curl.h"
#include "online/requests.h"

namespace fs = std::filesystem;
using online::BackendRequest;
using online::HttpReply;
using online::LinkSettings;
using online::ReplyResult;

namespace {

// Sends requests and uploads through the real curl to a scripted local server, then checks both
// ends: the result handed back to the caller and the request the server received. A ReplyResult
// holds either an HttpReply or a failure text, and reply_of and failure_of unwrap it for the
// assertions. Refusal tests use a curl path that does not exist or check that the server saw no
// request, which shows that the refusal came before any transfer. Argument order, output parsing
// and name encoding are tested by direct calls, with no process started.
LinkSettings settings_for(const fakes::FakeHttp& server) {
    return LinkSettings{"/usr/bin/curl", server.base(), server.base(), server.base()};
}

// A curl that must never run: a refusal that started it would read "curl failed to start".
LinkSettings no_curl() {
    return LinkSettings{"/nonexistent/curl", "http://127.0.0.1:9", "", ""};
}

const HttpReply& reply_of(const ReplyResult& r) {
    // Marks the test as failed but lets it go on, which is why an empty reply is still needed as a
    // return value below.
    if (auto* failure = std::get_if<std::string>(&r)) ADD_FAILURE() << "failed: " << *failure;
    static HttpReply none;
    auto* reply = std::get_if<HttpReply>(&r);
    // The reference points into r, so it is valid only as long as the result passed in; a caller
    // handing over a temporary must use or copy it within the same expression.
    return reply ? *reply : none;
}

std::string failure_of(const ReplyResult& r) {
    auto* failure = std::get_if<std::string>(&r);
    // The placeholder matches no expected failure text, so an unexpected reply shows up as a
    // readable mismatch.
    return failure ? *failure : "<a reply>";
}

// The kernel fills in a new program's arguments a moment after the spawn returns: read again
// until they are there.
std::string read_cmdline(int pid) {
    // Gives up after 200 tries, at least 200 ms of waiting, and returns an empty string, which the
    // caller has to check for.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // The kernel separates the arguments with zero bytes; a std::string keeps them, so
        // searching the whole text still works.
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

// A stand-in for curl that fails with nothing on standard error.
fs::path silent_failing_curl() {
    fs::path dir = fs::temp_directory_path() / ("mireloquin-stub-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path stub = dir / "curl";
    // Reading standard input to its end first lets the caller finish writing there before the
    // script exits with 7.
    std::ofstream(stub) << "#!/bin/sh\ncat >/dev/null\nexit 7\n";
    // A file made by ofstream is not executable, and the spawn would fail without this.
    fs::permissions(stub, fs::perms::owner_all);
    return stub;
}

}  // namespace

TEST(BackendCall, RefusesBadRequestsBeforeStartingCurl) {
    struct Case {
        const char* method;
        std::string path;
        std::optional<std::string> token;
        const char* expected;
    };
    // Paths are refused for a missing /api/ prefix, for white space or control characters, Unicode
    // ones included, and for "." or ".." as a whole segment, even when written as %2e. Methods are
    // case-sensitive.
    const Case cases[] = {
        {"get", "/api/me", std::nullopt, "bad method"},
        {"put", "/api/me", std::nullopt, "bad method"},
        {"HEAD", "/api/me", std::nullopt, "bad method"},
        {"get", "/x", std::string("a.b"), "bad method"},  // the method is checked first
        {"GET", "/api", std::nullopt, "bad path"},
        {"GET", "/apix/me", std::nullopt, "bad path"},
        {"GET", "/api/me more", std::nullopt, "bad path"},
        {"GET", "/api/me\n", std::nullopt, "bad path"},
        {"GET", "/api/me\xC2\xA0", std::nullopt, "bad path"},     // no-break space
        {"GET", "/api/me\xE3\x80\x80", std::nullopt, "bad path"}, // ideographic space
        {"GET", "/api/me\xC2\x85", std::nullopt, "bad path"},     // next line (a control)
        {"GET", "/api/../admin", std::nullopt, "bad path"},
        {"GET", "/api/./me", std::nullopt, "bad path"},
        {"GET", "/api/%2e%2E/admin", std::nullopt, "bad path"},
        {"GET", "/api/x/..", std::nullopt, "bad path"},
        {"GET", "/api/x", std::string("tok-en"), "bad token"},
        {"GET", "/api/x", std::string("tok.en"), "bad token"},
    };
    for (const Case& c : cases) {
        BackendRequest req{c.method, c.path, c.token, std::nullopt};
        EXPECT_EQ(failure_of(online::backend_call(no_curl(), req)), c.expected)
            << c.method << " " << c.path;
    }
}

TEST(BackendCall, PathsThatPass) {
    // The near misses of the refusals: "a..b" is not a dot segment, "../y" stands in the query,
    // %41 is an ordinary escape, and the accented letter is neither a space nor a control.
    for (const char* path : {"/api/rooms?limit=20&code=%41", "/api/a..b", "/api/x?next=../y",
                             "/api/", "/api/caf\xC3\xA9"}) {
        EXPECT_TRUE(online::service_path_ok(path)) << path;
    }
}

TEST(CurlArgv, TokenAndBodyNeverStandInTheArguments) {
    fakes::FakeHttp server;
    // The 300 ms delay keeps curl running while the callback below reads its arguments from /proc.
    server.script("/api/me", {200, "{\"ok\":true}", {}, 300});
    std::string cmdline;
    BackendRequest req{"POST", "/api/me", std::string("Secret123"), std::string("{\"a\":1}")};
    auto result = online::backend_call(settings_for(server), req,
                                       [&](int pid) { cmdline = read_cmdline(pid); });
    const HttpReply& reply = reply_of(result);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"ok\":true}");
    // Must come first: if the arguments could not be read, the two checks for absent text would
    // pass on an empty string.
    ASSERT_NE(cmdline.find("/usr/bin/curl"), std::string::npos);
    // Other users of the machine can usually read a process's arguments, so the token must reach
    // curl another way; the header check below shows that it still arrives.
    EXPECT_EQ(cmdline.find("Secret123"), std::string::npos);
    EXPECT_EQ(cmdline.find("\"a\""), std::string::npos);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer Secret123");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].header("accept"), "application/json");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
}

// The active room and the View options are stored with PUT and a JSON body.
TEST(BackendCall, PutGoesOutWithItsBody) {
    fakes::FakeHttp server;
    server.script("/api/me/active-room", {200, "{\"ok\":true}", {}, 0});
    BackendRequest req{"PUT", "/api/me/active-room", std::string("Tok1"), std::string("{\"code\":null}")};
    const auto result = online::backend_call(settings_for(server), req);
    EXPECT_EQ(reply_of(result).status, 200);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[0].body, "{\"code\":null}");
}

TEST(CurlArgv, OrderOfTheArguments) {
    online::CurlRequest r;
    r.args = {"-s", "-X", "GET", "URL"};
    r.token = "t";
    // Both positions count in args as given, before -q and -g are put in front. Index 3 is "URL",
    // so the token's option pair goes in there, followed by the body's pair, and the URL stays
    // last.
    r.token_at = 3;
    r.body = "";
    r.body_at = 3;
    // curl honours -q only as the first argument, where it skips the user's configuration file; -g
    // stops it from expanding brackets and braces in the URL. The token comes in through standard
    // input and the body through descriptor 3, and an empty body still gets its option.
    std::vector<std::string> expected{"-q", "-g", "-s", "-X", "GET", "--config", "-",
                                      "--data-binary", "@/dev/fd/3", "URL"};
    EXPECT_EQ(online::curl_argv(r), expected);
}

TEST(BackendCall, TokenAndBodyVariants) {
    fakes::FakeHttp server;
    server.script("/api/x", {200, "ok"});
    auto settings = settings_for(server);
    // No token, empty token: no Authorization header. Empty body: a body of length 0.
    reply_of(online::backend_call(settings, {"GET", "/api/x", std::nullopt, std::nullopt}));
    // reply_of is called only for its side effect of failing the test when no reply came.
    reply_of(online::backend_call(settings, {"DELETE", "/api/x", std::string(""), std::string("")}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("authorization"), "");
    EXPECT_EQ(requests[0].header("content-type"), "");
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].header("authorization"), "");
    EXPECT_EQ(requests[1].header("content-type"), "application/json");
    // This separates an empty body from no body: the request still states a length, and a content
    // type above.
    EXPECT_EQ(requests[1].header("content-length"), "0");
}

TEST(BackendCall, RepliesAsTheServiceSentThem) {
    fakes::FakeHttp server;
    server.script("/api/lines", {404, "line one\nline two\n"});
    server.script("/api/error", {500, "{\"error\":\"boom\"}"});
    // The literal is split because a hex escape takes every hex digit after it, and would swallow
    // the c and d.
    server.script("/api/bytes", {200, std::string("ab\xFF" "cd")});
    server.script("/api/streamed", {200, "no length", {}, 0, true});
    server.script("/api/moved", {302, "", {{"Location", "/api/elsewhere"}}});
    auto settings = settings_for(server);
    // The lambda returns by value, so the reply is copied before the temporary result it points
    // into is destroyed.
    auto get = [&](const char* path) {
        return reply_of(online::backend_call(settings, {"GET", path, std::nullopt, std::nullopt}));
    };
    HttpReply lines = get("/api/lines");
    EXPECT_EQ(lines.status, 404);
    EXPECT_EQ(lines.body, "line one\nline two\n");  // the body's own last line feed is kept
    HttpReply error = get("/api/error");
    EXPECT_EQ(error.status, 500);  // an error status is a reply, not a failure
    EXPECT_EQ(error.body, "{\"error\":\"boom\"}");
    // The byte FF is not valid UTF-8 and comes back as the replacement character, whose encoding
    // is EF BF BD.
    EXPECT_EQ(get("/api/bytes").body, "ab\xEF\xBF\xBD" "cd");
    EXPECT_EQ(get("/api/streamed").body, "no length");
    EXPECT_EQ(get("/api/moved").status, 302);  // redirections are not followed
}

TEST(ReplyFromCurl, SplitsAtTheLastLineFeed) {
    struct Case {
        int exit_code;
        std::string out, err;
        int status;
        std::string body_or_failure;
    };
    // The output is the body, a line feed and the status. In "a\nb\n\n404" the split is at the
    // last line feed, so the body keeps its own "a\nb\n". Blanks around the number are ignored,
    // and a status that is missing, not a number or out of range, such as 70000, gives 0 without
    // losing the body. With a non-zero exit code the output is ignored and the trimmed error text
    // is the failure, or "network error" if nothing is left.
    const Case cases[] = {
        {0, "{\"a\":1}\n200", "", 200, "{\"a\":1}"},
        {0, "a\nb\n\n404", "", 404, "a\nb\n"},
        {0, "", "", 0, ""},
        {0, "body\nabc", "", 0, "body"},
        {0, "no line feed", "", 0, "no line feed"},
        {0, "x\n 201 \r", "", 201, "x"},
        {0, "x\n70000", "", 0, "x"},
        {7, "ignored\n200", "  curl: (7) Failed to connect\n", -1, "curl: (7) Failed to connect"},
        {6, "", "", -1, "network error"},
        {28, "", " \n\t", -1, "network error"},
    };
    for (const Case& c : cases) {
        online::CurlOutcome o;
        // Both flags together describe a process that ran to its end, so that exit_code counts.
        o.started = o.waited = true;
        o.exit_code = c.exit_code;
        o.out = c.out;
        o.err = c.err;
        auto r = online::reply_from_curl(o);
        // -1 in the table marks an expected failure, because 0 is already the status of a reply
        // whose number could not be read.
        if (c.status >= 0) {
            ASSERT_TRUE(r.reply) << c.out;
            EXPECT_EQ(r.reply->status, c.status) << c.out;
            EXPECT_EQ(r.reply->body, c.body_or_failure) << c.out;
        } else {
            EXPECT_FALSE(r.reply);
            EXPECT_EQ(r.failure, c.body_or_failure);
        }
    }
    // Left at its defaults, the outcome describes a curl that never ran, so the error text is used
    // instead of the exit code.
    online::CurlOutcome not_started;
    not_started.error = "No such file or directory (os error 2)";
    EXPECT_EQ(online::reply_from_curl(not_started).failure,
              "curl failed to start: No such file or directory (os error 2)");
}

TEST(BackendCall, CurlThatCannotStartOrFailsSilently) {
    LinkSettings missing{"/nonexistent/curl", "http://127.0.0.1:9", "", ""};
    EXPECT_EQ(failure_of(online::backend_call(missing, {"GET", "/api/x", std::nullopt, std::nullopt})),
              "curl failed to start: No such file or directory (os error 2)");
    LinkSettings stub{silent_failing_curl().string(), "http://127.0.0.1:9", "", ""};
    EXPECT_EQ(failure_of(online::backend_call(stub, {"GET", "/api/x", std::nullopt, std::string("{}")})),
              "network error");
    // 100 bytes is the smallest replay accepted, so this call gets past the size check and reaches
    // the stub.
    EXPECT_EQ(failure_of(online::upload_replay(stub, std::string(100, 'r'), false, true, "tok")),
              "network error");
}

TEST(Uploads, ReplaySizesTokenAndQuery) {
    fakes::FakeHttp server;
    server.script("/api/replays", {200, "{\"replay\":{\"id\":1}}"});
    auto settings = settings_for(server);
    // The data is empty as well, yet the answer is about the token: sign-in is checked before
    // size. A malformed token such as "a-b" gets the same answer as none.
    EXPECT_EQ(failure_of(online::upload_replay(settings, "", false, false, "")), "not signed in");
    EXPECT_EQ(failure_of(online::upload_replay(settings, std::string(200, 'x'), false, false, "a-b")),
              "not signed in");
    EXPECT_EQ(failure_of(online::upload_replay(settings, std::string(99, 'x'), false, false, "t")),
              "not a replay file");
    // One byte over 4 MiB, which is 4'194'304; that size itself is sent successfully below.
    EXPECT_EQ(failure_of(online::upload_replay(settings, std::string(4'194'305, 'x'), false, false, "t")),
              "not a replay file");
    EXPECT_EQ(server.request_count(), 0u);

    std::string big(4'194'304, '\0');
    // Gives 0, 31, 62 and so on up to 248, then 28, repeating every 251 bytes. That period does
    // not line up with power-of-two buffers, so a lost or swapped block would change the content.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    EXPECT_EQ(reply_of(online::upload_replay(settings, std::string(100, 'r'), true, false, "Tok1")).status, 200);
    EXPECT_EQ(reply_of(online::upload_replay(settings, big, false, true, "Tok1")).status, 200);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/replays?only_rooms=1&keep=0");
    EXPECT_EQ(requests[0].header("content-type"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer Tok1");
    EXPECT_EQ(requests[0].body, std::string(100, 'r'));
    EXPECT_EQ(requests[1].target, "/api/replays?only_rooms=0&keep=1");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 4 MiB strings.
    EXPECT_TRUE(requests[1].body == big);
}

TEST(Uploads, SkinKindSizeMethodAndName) {
    fakes::FakeHttp server;
    server.script("/api/me/skins", {200, "{\"hash\":\"h\"}"});
    server.script("/api/me/skin", {200, "{}"});
    auto settings = settings_for(server);
    // 4 + 18 = 22 bytes, the shortest skin accepted here; cut to 21 it is refused.
    std::string zip22 = std::string("PK\x03\x04", 4) + std::string(18, 'z');
    // At 44 bytes it is long enough, so it is the signature that gets it refused.
    std::string rar = std::string("Rar!", 4) + std::string(40, 'z');
    EXPECT_EQ(failure_of(online::upload_skin_osk(settings, "n", "", true, zip22)), "not signed in");
    EXPECT_EQ(failure_of(online::upload_skin_osk(settings, "n", "t", true, zip22.substr(0, 21))),
              "not a skin (.osk) of up to 100 MB");
    EXPECT_EQ(failure_of(online::upload_skin_osk(settings, "n", "t", true, rar)),
              "not a skin (.osk) of up to 100 MB");
    EXPECT_EQ(server.request_count(), 0u);

    // The flag picks the route: true sends POST to /api/me/skins, false sends PUT to /api/me/skin.
    // The plus sign is escaped because many servers read a bare one in a query as a space.
    EXPECT_EQ(reply_of(online::upload_skin_osk(settings, "Cool Skin+1", "t", true, zip22)).status, 200);
    EXPECT_EQ(reply_of(online::upload_skin_osk(settings, "caf\xC3\xA9", "t", false, zip22)).status, 200);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/me/skins?name=Cool%20Skin%2B1");
    EXPECT_EQ(requests[0].header("content-type"), "application/zip");
    EXPECT_EQ(requests[0].body, zip22);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].target, "/api/me/skin?name=caf%C3%A9");
}

TEST(Uploads, ServiceThatHangsUpBeforeReadingABigSkin) {
    fakes::FakeHttp server;
    fakes::FakeReply reply{413, "too big"};
    reply.close_before_body = true;
    server.script("/api/me/skins", reply);
    // The four signature bytes and the filler add up to exactly 100 MiB, so the skin passes the
    // size check and the transfer really begins.
    std::string skin = std::string("PK\x03\x04", 4) + std::string(100 * 1024 * 1024 - 4, 's');
    auto result = online::upload_skin_osk(settings_for(server), "big", "t", true, skin);
    // Either a 413 reply or curl's own failure; the program is still here to see it.
    if (auto* r = std::get_if<HttpReply>(&result)) {
        EXPECT_EQ(r->status, 413);
    } else {
        EXPECT_FALSE(failure_of(result).empty());
    }
}

TEST(QueryEncode, Names) {
    struct Case {
        std::string in, out;
    };
    // Letters, digits and ". - _ ~" stay as they are; other bytes become % and two upper-case hex
    // digits, so a two-byte letter gives two escapes. Names are cut after 80 characters: the space
    // and the four-byte character behind 80 letters vanish whole, leaving no partial escape.
    const Case cases[] = {
        {"My Skin (blue)", "My%20Skin%20%28blue%29"},
        {"a.b-c_d~e", "a.b-c_d~e"},
        {"\xC3\xA9", "%C3%A9"},
        {"", ""},
        {std::string(100, 'a'), std::string(80, 'a')},
        {std::string(80, 'a') + " ", std::string(80, 'a')},
        {std::string(80, 'b') + "\xF0\x9F\x8E\xB5", std::string(80, 'b')},
        {"\xF0\x9F\x8E\xB5", "%F0%9F%8E%B5"},
        {"a/b&c%d", "a%2Fb%26c%25d"},
    };
    for (const Case& c : cases) EXPECT_EQ(online::query_encode(c.in), c.out) << c.in;
}
