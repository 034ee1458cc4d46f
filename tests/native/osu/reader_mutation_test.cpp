// Fixed-seed mutation runs over every reader of osu!'s files, seeded with the real fixtures
// and the test writer's output. Each damaged input must give a result or the reader's failure
// text: never a crash, a sanitizer report, a hang or a huge allocation. Run under the
// ASan+UBSan build; MIRELOQUIN_MUTATION_ROUNDS raises the number of inputs for longer runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/native/realm_writer.h"
#include "osu/installations/collection_db.h"
#include "osu/installations/settings_files.h"
#include "osu/localmap/osu_head.h"
#include "osu/localmap/stable_index.h"
#include "osu/realm/lazer_tables.h"
#include "platform/settings_text.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CRLF and zero bytes as they are. A file that cannot be opened gives an empty
// string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The variable replaces the count of every test, whatever its own default. Text that is not a
// number becomes 0 through atoi, and then only the undamaged seeds are checked.
int rounds(int normal) {
    if (const char* env = std::getenv("MIRELOQUIN_MUTATION_ROUNDS")) return std::atoi(env);
    return normal;
}

// The damage depends only on the seed and the order of calls. To get input i again, the mutations
// before it must be replayed from the same seed, since they all draw from one generator.
class Mutator {
  public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    // Works on a copy, so the seed stays whole for later rounds. One to four steps are applied in
    // turn, each to the result of the one before.
    std::string mutate(std::string s) {
        const int steps = 1 + static_cast<int>(pick(4));
        for (int k = 0; k < steps; ++k) step(s);
        return s;
    }

  private:
    // Gives 0 to n - 1, and 0 for n == 0, which avoids a division by zero when a string under 8
    // bytes has no whole word to pick.
    std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }

    void step(std::string& s) {
        // A cut at position 0 can leave nothing for the next step, and indexing needs at least one
        // byte, so an empty string first grows by one.
        if (s.empty()) {
            s.push_back(static_cast<char>(pick(256)));
            return;
        }
        static const unsigned char kInteresting[] = {0x00, 0x01, 0x07, 0x0B, 0x20, 0x3D, 0x0A,
                                                     0x40, 0x45, 0x65, 0x7F, 0x80, 0xC5, 0xFF};
        const std::size_t at = pick(s.size());
        switch (pick(7)) {
            case 0:
                // Flips exactly one bit: with bit 3 picked, 0x41 becomes 0x49.
                s[at] = static_cast<char>(s[at] ^ (1 << pick(8)));
                break;
            case 1:
                s[at] = static_cast<char>(kInteresting[pick(sizeof kInteresting)]);
                break;
            case 2: {  // copy an aligned 8-byte word elsewhere: refs pointing somewhere else
                // For 20 bytes, 20 / 8 = 2, so both offsets are 0 or 8 and the last 4 bytes are
                // never picked. Under 8 bytes both offsets are 0 and the loop's bounds keep the
                // copy inside the string.
                const std::size_t from = pick(s.size() / 8) * 8, to = pick(s.size() / 8) * 8;
                for (std::size_t i = 0; i < 8 && from + i < s.size() && to + i < s.size(); ++i) {
                    s[to + i] = s[from + i];
                }
                break;
            }
            case 3:
                // The position is below the size, so a cut loses at least one byte and can leave
                // none.
                s.resize(at);
                break;
            case 4:
                // Removes up to 16 bytes, fewer at the end of the string, where erase stops by
                // itself. Everything behind moves forward, so offsets stored in the file no longer
                // fit.
                s.erase(at, 1 + pick(16));
                break;
            case 5:
                // Inserts 1 to 8 copies of one byte, which pushes the rest back and can break the
                // alignment of later nodes.
                s.insert(at, std::string(1 + pick(8), static_cast<char>(pick(256))));
                break;
            default:  // a big count in a node header
                s[at] = static_cast<char>(0xFF);
                if (at + 1 < s.size()) s[at + 1] = static_cast<char>(0xFF);
                break;
        }
    }

    std::mt19937_64 rng_;
};

// Runs every input through check, timing each one so that a hang shows as a failure.
void run(const std::vector<std::string>& seeds, int count, std::uint64_t seed,
         const std::function<void(const std::string&)>& check) {
    Mutator m(seed);
    // The undamaged seeds go first and must satisfy the same check, before any random damage.
    for (const auto& s : seeds) check(s);
    for (int i = 0; i < count; ++i) {
        // The seeds take turns, so the list must not be empty. Each round starts from an original
        // seed, so damage does not pile up between rounds.
        const std::string input = m.mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
        const auto start = std::chrono::steady_clock::now();
        check(input);
        // The clock is read once check has returned. The first slow input ends the run, so further
        // ones cannot add their time.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
            ADD_FAILURE() << "input " << i << " took more than 10 s";
            return;
        }
    }
}

std::string written_database() {
    fakes::LazerDb db;
    // Three beatmaps do not fit in one leaf of two rows, so the seed holds more than a single
    // leaf.
    db.rows_per_leaf = 2;
    db.beatmaps = {{std::string(32, 'a'), std::string(64, 'b'), 1, 5},
                   {std::string(32, 'c'), std::string(64, 'd'), 1, 6},
                   {std::string(32, 'e'), std::string(64, 'f'), 1, 7}};
    db.sets = {fakes::LazerDb::BeatmapSet{{0, 1}, 3, 0}};
    // The null beside a real hash puts a missing string into the seed as well.
    db.collections = std::vector<fakes::LazerDb::Collection>{
        {"c", std::vector<std::optional<std::string>>{std::string(32, 'a'), std::nullopt}}};
    fakes::LazerDb::Skin skin;
    skin.name = "s";
    skin.files = {0, 1};
    db.skins = {skin, skin};
    db.usages = std::vector<fakes::LazerDb::Usage>{{1, "a.osu"}, {2, "b.png"}};
    db.files = {std::string(64, '1'), std::string(64, '2')};
    return db.build();
}

TEST(ReaderMutation, RealmReadersGiveAResultOrTheOneText) {
    const std::string failure(osu::realm::kRealmFailure);
    std::vector<std::string> seeds = {written_database()};
    // The two corrupt fixtures are seeds too, so they are also read undamaged and may fail, but
    // only with the one text.
    for (const char* f : {"client.realm", "client-corrupt-1.realm", "client-corrupt-2.realm"}) {
        seeds.push_back(slurp(std::string(MIRELOQUIN_FIXTURES "/lazer/") + f));
    }
    // The hashes made of a and e match rows of the written database while the one made of c is
    // left out, so the reader meets both wanted and unwanted rows.
    const std::unordered_set<std::string> wanted = {"27d9765612170a9517f0a5e8b4613f06",
                                                    std::string(32, 'a'), std::string(32, 'e')};
    run(seeds, rounds(6000), 1, [&](const std::string& bytes) {
        // Generic because each reader returns its own result type. A success passes whatever it
        // holds, since damage can leave a file readable.
        auto check = [&](const auto& result) {
            if (!result) {
                EXPECT_EQ(result.error(), failure);
            }
        };
        check(osu::realm::realm_beatmaps(bytes, wanted));
        check(osu::realm::realm_collections(bytes));
        check(osu::realm::realm_skins(bytes));
        check(osu::realm::realm_beatmap_sets(bytes, "27d9765612170a9517f0a5e8b4613f06"));
        check(osu::realm::realm_beatmap_sets(bytes, std::string(32, 'e')));
    });
}

TEST(ReaderMutation, CollectionDbGivesAResultOrOneOfItsTexts) {
    const std::vector<std::string> seeds = {slurp(MIRELOQUIN_FIXTURES "/stable/collection.db")};
    run(seeds, rounds(20000), 2, [&](const std::string& bytes) {
        auto got = osu::read_collection_db(bytes);
        if (!got) {
            // Damage may shorten the file or spoil its contents, so either text will do, but no
            // third one.
            EXPECT_TRUE(got.error() == osu::kCollectionDbEndsTooSoon ||
                        got.error() == osu::kCollectionDbMalformed)
                << got.error();
        }
    });
}

TEST(ReaderMutation, SettingsReadsNeverFail) {
    // One seed brings a byte order mark, a comment line and CRLF endings, so damage can hit each
    // of them.
    const std::vector<std::string> seeds = {
        "\xEF\xBB\xBF# osu! configuration\r\nBeatmapDirectory = D:\\Maps\r\nFullscreen = 1\r\n"
        "Width = 1920\r\nHeight = 1080\r\nWidthFullscreen = 2560\r\nkeyOsuLeft = NumPad4\r\n"
        "keyOsuRight = F12\r\nSkin = 2991CFD8-2140-469A-BCB9-2EC23FBCE4AD\r\n"};
    run(seeds, rounds(20000), 3, [&](const std::string& text) {
        (void)osu::cfg_get(text, "Width");
        (void)osu::stable_window_cfg(text);
        (void)osu::stable_cfg_fullscreen(text);
        (void)osu::stable_songs_dir(text, "C:\\osu!", osu::PathStyle::windows);
        (void)osu::stable_songs_dir(text, "/home/p/osu!", osu::PathStyle::posix);
        platform::for_each_setting(text, [](std::string_view key, std::string_view value) {
            // A line break inside a key or value would mean that two lines were read as one.
            EXPECT_EQ(key.find('\n'), std::string_view::npos);
            EXPECT_EQ(value.find('\n'), std::string_view::npos);
            return false;
        });
    });
}

TEST(ReaderMutation, OsuHeadReadsNeverFail) {
    const std::vector<std::string> seeds = {slurp(MIRELOQUIN_FIXTURES "/maps/2785319.osu")};
    run(seeds, rounds(3000), 4, [&](const std::string& text) {
        (void)osu::osu_number_field(text, "BeatmapID");
        (void)osu::osu_head_field(text, "Title");
        // The name may be missing, but a name that is given must not contain a slash, whatever the
        // damage did to the line.
        if (auto a = osu::osu_audio_filename(text)) {
            EXPECT_EQ(a->find('/'), std::string::npos);
        }
        // Here a slash is allowed and only the step to a parent folder is ruled out.
        if (auto b = osu::osu_events_background(text)) {
            EXPECT_EQ(b->find(".."), std::string::npos);
        }
    });
}

TEST(ReaderMutation, IndexLoadNeverFails) {
    // mkdtemp writes the final name over the six X characters, so it needs this writable string. A
    // folder of its own keeps parallel runs apart.
    std::string tmpl = (fs::temp_directory_path() / "mireloquin-index-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const fs::path index = dir / "stable-maps.json";
    const std::vector<std::string> seeds = {
        "{\"/s/a/x.osu\":[1520,1600000000,\"0123456789abcdef0123456789abcdef\"],"
        "\"/s/b/y.osu\":[18,1700000000,\"fedcba9876543210fedcba9876543210\"]}"};
    run(seeds, rounds(3000), 5, [&](const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the load below sees the
        // whole text. Truncating leaves no tail of a longer earlier input.
        std::ofstream(index, std::ios::binary | std::ios::trunc) << text;
        for (const auto& [key, stamp] : osu::stable_map_index_load(index)) {
            (void)key;
            (void)stamp;
        }
    });
    // With the error code overload a failed clean-up does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
