/*
 * Packs small folders with the build-side tools and reads them back through the framework's asset
 * table, so the writing and reading ends of the format are checked against each other. Files reach
 * the disk through a temporary tree, pack_folder turns them into keys with compressed bytes, and
 * table entries are built from pointers into those bytes while the packed list is alive. Brotli
 * streams are also tried alone: stored, compressed and damaged. Scripts are run in JavaScriptCore
 * before and after being rewritten to ASCII, and the two results must agree.
 */
#include "framework/assets.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "asset_pack.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps test programs that run at once apart. Within one program each Tree has the
// same root, so two alive together would delete each other's files.
struct Tree {
    fs::path root = fs::temp_directory_path() / ("asset-tree-" + std::to_string(::getpid()));
    Tree() {
        fs::remove_all(root);
        fs::create_directories(root / "fonts");
    }
    ~Tree() { fs::remove_all(root); }
    // An absolute rel would replace root instead of being joined to it. The stream is a temporary,
    // so the file is flushed and closed before put returns and can be packed at once.
    void put(const std::string& rel, const std::string& data) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary) << data;
    }
};

// The fixed seed gives the same bytes on each run and restarts with each call, so the 300-byte
// file is a prefix of the 70000-byte one.
std::string random_bytes(std::size_t n) {
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

TEST(AssetTable, APackedTreeRoundTrips) {
    Tree t;
    // Case.js and case.js are two files only on a case-sensitive file system; elsewhere the second
    // write would replace the first and the count below would be five.
    std::map<std::string, std::string> files = {
        {"empty.txt", ""},
        {"noise.bin", random_bytes(70000)},  // grows a little under compression
        {"Case.js", "upper"},
        {"case.js", "lower"},
        {"fonts/a b.woff2", random_bytes(300)},
        {"page.html", std::string(5000, 'x')},
    };
    for (auto& [k, v] : files) t.put(k, v);
    auto packed = tools::pack_folder(t.root);
    std::vector<framework::AssetEntry> entries;
    // The loop takes p by reference because the entry points into its string; a copy would be gone
    // after the iteration.
    for (auto& p : packed)
        entries.push_back({p.key, {reinterpret_cast<const std::uint8_t*>(p.compressed.data()), p.compressed.size()}});
    framework::AssetTable table(entries);
    // The count also shows that the fonts folder itself gets no entry.
    ASSERT_EQ(table.size(), files.size());
    for (auto& [k, v] : files) {
        auto got = table.get("/" + k);
        // This tests presence, not content: the empty file has to be found and give zero bytes.
        ASSERT_TRUE(got) << k;
        EXPECT_EQ(std::string(got->begin(), got->end()), v) << k;
    }
    // Lookup is exact: another case, a key without its leading slash, a folder and an empty key
    // all miss.
    EXPECT_FALSE(table.get("/CASE.js"));
    EXPECT_FALSE(table.get("Case.js"));
    EXPECT_FALSE(table.get("/fonts"));
    EXPECT_FALSE(table.get(""));
}

TEST(AssetTable, AnEmptyTableFindsNothing) {
    framework::AssetTable table;
    EXPECT_FALSE(table.get("/hub.html"));
}

// Stored blocks: every size around the 64 KiB block bound, and bytes of every value (a stored
// block's bytes must not be read as bits of the headers around them).
TEST(Brotli, StoredStreamsDecodeToTheirBytes) {
    // 65536 bytes still fit one block, 65537 need a second for a single byte, and 3 * 65536 + 17
    // need four.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1000), std::size_t(65535),
                             std::size_t(65536), std::size_t(65537), std::size_t(3 * 65536 + 17)}) {
        std::vector<std::uint8_t> data(size);
        // The shifts and xors below would keep a zero state at zero, so the start must not be
        // zero. Adding the size gives each round different bytes.
        std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(size);
        for (auto& b : data) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
        const auto packed = framework::brotli_stored(data);
        // Each started block costs three bytes and the end of the stream one. For 65537 bytes that
        // is 65537 + 2 * 3 + 1 = 65544; for none it is 1.
        EXPECT_EQ(packed.size(), size + (size + 65535) / 65536 * 3 + 1) << size;
        const auto back = framework::brotli_decompress(packed);
        ASSERT_TRUE(back) << size;
        EXPECT_EQ(*back, data) << size;
        // Dropping the last byte leaves all the data but no end of stream, which must still be
        // refused.
        if (size) {
            auto cut = packed;
            cut.pop_back();
            EXPECT_FALSE(framework::brotli_decompress(cut)) << size;
        }
    }
}

TEST(Brotli, DamagedDataGivesNothing) {
    std::string text(20000, 'a');
    // A changed letter at every seventh place (a at 0, h at 7, o at 14) keeps the text
    // compressible without being one long run.
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    std::string packed = tools::brotli_compress(text);
    auto bytes = [](const std::string& s) {
        return std::vector<std::uint8_t>(s.begin(), s.end());
    };
    auto whole = bytes(packed);
    // The refusals below prove something only if the undamaged stream decodes.
    ASSERT_TRUE(framework::brotli_decompress(whole));

    auto truncated = whole;
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(framework::brotli_decompress(truncated));

    auto trailing = whole;
    trailing.push_back(0);
    EXPECT_FALSE(framework::brotli_decompress(trailing));

    EXPECT_FALSE(framework::brotli_decompress(bytes("not brotli at all, just text")));
    // A limit below the file's size refuses it instead of growing without end.
    EXPECT_FALSE(framework::brotli_decompress(whole, 1000));
    // The limit is inclusive: 20000 bytes pass a limit of exactly 20000.
    EXPECT_TRUE(framework::brotli_decompress(whole, text.size()));
}

// The extension is matched without regard to case and taken from the last path segment, so the dot
// in /dir.js/file does not count. Unknown or missing extensions fall back to
// application/octet-stream.
TEST(MimeTypes, ByExtension) {
    struct C {
        const char* key;
        const char* type;
    } cases[] = {
        {"/hub.html", "text/html; charset=utf-8"},
        {"/shared.js", "text/javascript; charset=utf-8"},
        {"/hub.css", "text/css; charset=utf-8"},
        {"/changelog.json", "application/json"},
        {"/fonts/dmsans-latin.woff2", "font/woff2"},
        {"/fonts/LICENSE.txt", "text/plain; charset=utf-8"},
        {"/backdrop-menu.jpg", "image/jpeg"},
        {"/BACKDROP.JPG", "image/jpeg"},
        {"/skins/default.osk", "application/zip"},
        {"/data.unknownext", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
    };
    for (auto& c : cases) EXPECT_EQ(framework::mime_type_for(c.key), c.type) << c.key;
}

// What a script evaluates to in a fresh scope of JavaScriptCore, as JSON, or its exception. The
// one context lives as long as the test program: the engine's teardown trips the sanitizers'
// checks of its own code.
std::string evaluate(const std::string& source) {
    static JSCContext* ctx = jsc_context_new();
    JSCValue* scope = nullptr;
    // Names a script declares land in the new scope object, not in the shared global one, so a
    // script and its packed form can both declare const café.
    JSCValue* v = jsc_context_evaluate_in_object(ctx, source.data(), static_cast<gssize>(source.size()), nullptr,
                                                 nullptr, "t.js", 1, &scope);
    std::string out;
    // The context owns the exception, so its message is copied before the clearing. Left set, it
    // would show up in the next evaluation.
    if (JSCException* ex = jsc_context_get_exception(ctx)) {
        out = std::string("exception: ") + jsc_exception_get_message(ex);
        jsc_context_clear_exception(ctx);
    } else {
        char* json = jsc_value_to_json(v, 0);
        // A value with no JSON form, such as undefined, gives null here, and g_free accepts null.
        out = json ? json : "undefined";
        g_free(json);
    }
    if (v) g_object_unref(v);
    if (scope) g_object_unref(scope);
    return out;
}

bool is_ascii(const std::string& s) {
    // Plain char may be signed: 0xC3 would then be -61 and pass as below 0x80 without the cast.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The packed script must mean what the file says wherever such characters stand.
TEST(AsciiScript, MeansWhatTheScriptSaid) {
    const std::vector<std::string> scripts = {
        R"(["é", "…", "🏆", 'ą', `t → ${1 + 1}`, "a\\é", "\\\\ü"])",
        R"([/[–—]/.test("—"), /🏆/u.test("🏆"), /^.$/u.test("🏆"), /^..$/.test("🏆"), /[🏆🥇]/u.test("🥇"),
           /[à-ÿ]/.test("ö"), /x🎉/.test("ax🎉"), "a←b←c".split(/←/), "x🎉y".length])",
        "// a note → here\n/* ★ and ✓ */ [1, /* ✕ */ 2]",
        "const café = 'naïve'; const ĳ = 2; [café, ĳ]",
        "[JSON.stringify({ 'клуч': '値' }), String.fromCodePoint(0x1F3C6) === '🏆']",
        "[\"only ascii\", 1.5]",
    };
    for (const auto& script : scripts) {
        const std::string packed = tools::ascii_script(script, "t.js");
        EXPECT_TRUE(is_ascii(packed)) << packed;
        const std::string before = evaluate(script);
        // Without this check two scripts failing with the same message would count as equal.
        EXPECT_EQ(before.rfind("exception", 0), std::string::npos) << script << " -> " << before;
        EXPECT_EQ(evaluate(packed), before) << packed;
    }
    // A character above U+FFFF becomes a surrogate pair: 0x1F3C6 - 0x10000 is 0xF3C6, whose upper
    // ten bits give d83c and lower ten dfc6.
    EXPECT_EQ(tools::ascii_script("'é🏆'", "t.js"), "'\\u00e9\\ud83c\\udfc6'");
    EXPECT_EQ(tools::ascii_script("plain();\n", "t.js"), "plain();\n");
}

// Where an escape would mean something else the character stays as it is, and the script still
// means what it said.
TEST(AsciiScript, KeepsWhereAnEscapeWouldMeanOtherwise) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"['\\é', '\\\\\\…', '…']", "['\\é', '\\\\\\…', '\\u2026']"},         // \é is é already; so is \\\…
        {"let\xC2\xA0x = 1; [x, '\xC2\xA0']", "let\xC2\xA0x = 1; [x, '\xC2\xA0']"},  // a space between tokens
        {"\xEF\xBB\xBF[1, 'é']", "\xEF\xBB\xBF[1, '\\u00e9']"},                    // the byte order mark
        {"let y = 1\xE2\x80\xA8;[y]", "let y = 1\xE2\x80\xA8;[y]"},               // a line end
        {"// a\xE2\x80\xA9" "[2]", "// a\xE2\x80\xA9" "[2]"},                      // ends the comment
        {"[1,\xE3\x80\x80" "2]", "[1,\xE3\x80\x80" "2]"},                          // an ideographic space
    };
    for (const auto& [script, packed] : cases) {
        EXPECT_EQ(tools::ascii_script(script, "t.js"), packed) << script;
        const std::string before = evaluate(script);
        EXPECT_EQ(before.rfind("exception", 0), std::string::npos) << script << " -> " << before;
        EXPECT_EQ(evaluate(packed), before) << packed;
    }
}

TEST(AsciiScript, RefusesWhatIsNotUtf8) {
    // In order: a byte UTF-8 never uses, a two-byte sequence cut by the quote and by the end, an
    // overlong zero, a surrogate, a value above U+10FFFF, a three-byte sequence cut short, and one
    // with a wrong middle byte.
    for (const std::string script : {"'\xFF'", "'\xC3'", "'\xC3", "'\xC0\x80'", "'\xED\xA0\x80'",
                                     "'\xF4\x90\x80\x80'", "'\xE2\x82", "'\xE2(\xA0'"}) {
        try {
            tools::ascii_script(script, "ui/x.js");
            ADD_FAILURE() << "accepted: " << script;
        } catch (const std::runtime_error& e) {
            // Offsets count from zero and name where the bad sequence starts, not where it breaks:
            // the last case goes wrong at byte 2 but is reported at byte 1.
            EXPECT_NE(std::string(e.what()).find("ui/x.js: byte 1: "), std::string::npos) << e.what();
        }
    }
}

TEST(AsciiScript, OnlyScriptsArePackedSo) {
    Tree t;
    t.put("a.js", "let s = '★';");
    t.put("a.css", ".x::after { content: '★'; }");
    t.put("a.html", "<p>★</p>");
    t.put("bad.txt", "\xFF");
    std::map<std::string, std::string> got;
    for (auto& p : tools::pack_folder(t.root)) {
        const std::vector<framework::AssetEntry> entries = {
            {p.key, {reinterpret_cast<const std::uint8_t*>(p.compressed.data()), p.compressed.size()}}};
        framework::AssetTable table(entries);
        auto data = table.get(p.key);
        ASSERT_TRUE(data) << p.key;
        got[p.key] = std::string(data->begin(), data->end());
        // The size is that of the content after rewriting: a.js grows from 14 bytes to 17, as the
        // three-byte star becomes a six-character escape.
        EXPECT_EQ(p.size, got[p.key].size()) << p.key;
    }
    EXPECT_EQ(got["/a.js"], "let s = '\\u2605';");
    EXPECT_EQ(got["/a.css"], ".x::after { content: '★'; }");
    EXPECT_EQ(got["/a.html"], "<p>★</p>");
    EXPECT_EQ(got["/bad.txt"], "\xFF");
    // One bad script fails the whole folder, so it is added only after the good files have been
    // packed.
    t.put("broken.js", "'\xFF'");
    EXPECT_THROW(tools::pack_folder(t.root), std::runtime_error);
}

}  // namespace
