// osu!lazer's skins read from client.realm: one read while the file stays the same, a second
// attempt 300 ms after a failure, failures never kept, and the real databases.
#include "skins/lazer_skins.h"

#include <gtest/gtest.h>

#include "skin_test_kit.h"

namespace {

using namespace skins;
using skins_test::file_at;

// Tests the kept list of osu!lazer's skins by counting file reads. The io() hooks let a chosen
// number of reads fail and only note each sleep, so the second attempt is checked without waiting
// for it. Both hooks point back at their CountingIo, which must outlive them. The test files get
// an explicit time, because size and time together decide whether the cache reads again.
struct CountingIo {
    int reads = 0;
    int fail_first = 0;  // reads that fail before the file can be read
    std::vector<long> sleeps;
    LazerSkinIo io() {
        return {[this](const fs::path& p) -> framework::Result<std::string> {
                    // The count goes up before it is compared: with fail_first = 1, read 1 fails
                    // and read 2 reaches the real file.
                    if (++reads <= fail_first) return framework::fail("locked (os error 11)");
                    return real_lazer_skin_io().read(p);
                },
                [this](std::chrono::milliseconds ms) { sleeps.push_back(ms.count()); },
                {}};
    }
};

// Builds a database with a single skin. "One" and "Two" have the same length, and the cache test
// relies on both giving files of the same size.
std::string db_named(const std::string& name) {
    skins_test::LazerSkinSpec s;
    s.name = name;
    s.files = {{"skin.ini", skins_test::hash_of('1')}};
    return skins_test::lazer_db({s});
}

TEST(LazerSkinCache, ReadsAgainOnlyWhenTheFileChanges) {
    fakes::TempFolder t;
    file_at(t / "client.realm", db_named("One"), 100);
    LazerSkinCache cache;
    CountingIo counting;
    auto first = cache.read(t.path(), counting.io());
    ASSERT_TRUE(first) << first.error();
    auto second = cache.read(t.path(), counting.io());
    ASSERT_TRUE(second);
    EXPECT_EQ(counting.reads, 1);
    // The pointers are compared, not the rows: the second call hands out the very list that was
    // kept.
    EXPECT_EQ(first.value().get(), second.value().get());

    // Same size and time, other content: still the kept rows.
    file_at(t / "client.realm", db_named("Two"), 100);
    EXPECT_EQ(cache.read(t.path(), counting.io()).value()->at(0).name, "One");

    // A new time: read again; the list handed out before stays as it was.
    file_at(t / "client.realm", db_named("Two"), 101);
    auto third = cache.read(t.path(), counting.io());
    EXPECT_EQ(third.value()->at(0).name, "Two");
    EXPECT_EQ(first.value()->at(0).name, "One");
    // Four calls made two reads, the first one and the one after the time had changed.
    EXPECT_EQ(counting.reads, 2);
}

TEST(LazerSkinCache, FailuresAreTriedOnceMoreAndNeverKept) {
    struct Case {
        std::string what;
        std::string bytes;
        int fail_first;
        std::optional<std::string> failure;
        int reads;
    };
    const std::string realm_text =
        "osu!lazer's skins could not be read (its database is busy or newer): in a moment.";
    // Each case sleeps once for 300 ms and reads twice. In the last one both reads work but the
    // bytes are no database, so a failure to understand the file is tried again just like a
    // failure to read it.
    const Case cases[] = {
        {"locked at first, free 300 ms later", db_named("One"), 1, std::nullopt, 2},
        {"locked both times: the second text", db_named("One"), 2, "locked (os error 11)", 2},
        {"not a database", std::string(4096, 'x'), 0, realm_text, 2},
    };
    for (const auto& c : cases) {
        fakes::TempFolder t;
        file_at(t / "client.realm", c.bytes, 100);
        LazerSkinCache cache;
        CountingIo counting;
        counting.fail_first = c.fail_first;
        auto got = cache.read(t.path(), counting.io());
        EXPECT_EQ(counting.sleeps, std::vector<long>{300}) << c.what;
        EXPECT_EQ(counting.reads, c.reads) << c.what;
        if (c.failure) {
            ASSERT_FALSE(got) << c.what;
            EXPECT_EQ(got.error(), *c.failure) << c.what;
            cache.read(t.path(), counting.io());  // not kept: read again
            // A kept failure would have been answered without a read, and the count would have
            // stayed at 2.
            EXPECT_GT(counting.reads, c.reads) << c.what;
        } else {
            ASSERT_TRUE(got) << c.what;
        }
    }
}

TEST(LazerSkinCache, NoDatabaseIsNoOsuLazer) {
    fakes::TempFolder t;
    LazerSkinCache cache;
    CountingIo counting;
    auto got = cache.read(t.path(), counting.io());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "osu!lazer is not on this PC.");
    // A missing file is noticed before the reader is called.
    EXPECT_EQ(counting.reads, 0);
}

TEST(LazerSkinCache, TheRealDatabaseHoldsOnlyBuiltInSkins) {
    fakes::TempFolder t;
    // The reader is given a folder and looks for client.realm in it, so each fixture is copied
    // under that name.
    fs::copy_file(MIRELOQUIN_FIXTURES "/lazer/client.realm", t / "client.realm");
    auto got = read_lazer_skins(t.path());
    ASSERT_TRUE(got) << got.error();
    ASSERT_FALSE(got.value()->empty());
    for (const auto& r : *got.value()) EXPECT_TRUE(r.is_protected) << r.name;
    for (const char* name : {"client-corrupt-1.realm", "client-corrupt-2.realm"}) {
        fakes::TempFolder d;
        fs::copy_file(std::string(MIRELOQUIN_FIXTURES "/lazer/") + name, d / "client.realm");
        auto damaged = read_lazer_skins(d.path());
        // A damaged database may still give rows. Only if reading fails is the text fixed, so the
        // loop mainly demands that the call returns at all.
        if (!damaged) {
            EXPECT_EQ(damaged.error(),
                      "osu!lazer's skins could not be read (its database is busy or newer): in a "
                      "moment.");
        }
    }
}

}  // namespace
