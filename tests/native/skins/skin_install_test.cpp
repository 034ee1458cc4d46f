// Installing an .osk: the body check, the names of copies and folders, the unpack with its
// limits against hostile archives, the hand-off to osu!lazer and the queue that outlives a
// restart.
#include "skins/skin_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <thread>

#include "platform/desktop.h"
#include "skin_test_kit.h"
#include "skins/stored_zip.h"

namespace {

using namespace skins;

// Follows an .osk from its body to the disk and on to the two clients. The helpers build archives
// byte by byte, because the cases need entries an ordinary writer would not make. Extraction tests
// compare the whole tree of a temporary folder, so a stray file fails them as surely as a missing
// one. Installs and the import queue run with hooks in place of a real osu!lazer. This helper
// writes the low bytes of a number, lowest first, as zip fields are stored: le(20, 2) gives 14 00.
std::string le(std::uint64_t v, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// One entry marked as a symbolic link (Unix attributes in the central directory).
std::string symlink_zip() {
    std::string z = write_stored_zip({{"link.png", "/etc/passwd"}});
    // The central directory follows the only local entry: 30 fixed bytes, 8 for the name link.png
    // and 11 for the stored text, 49 in all. Another name or text needs other numbers here.
    const std::size_t cd = 30 + 8 + 11;
    // The high byte 3 names Unix as the maker, so that the upper half of the external attributes
    // is read as a file mode.
    z.replace(cd + 4, 2, le(0x031E, 2));
    // Octal 0120777 is the mode of a symbolic link, shifted into that upper half. The entry's
    // stored text then becomes the link's target.
    z.replace(cd + 38, 4, le(0120777u << 16, 4));
    return z;
}

// One deflated entry of `size` zero bytes: a small archive that unpacks huge.
std::string deflate_bomb(std::uint64_t size) {
    z_stream zs{};
    // Negative window bits give raw deflate data without a zlib header, the form a zip entry
    // holds.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // The same MiB of zeros is fed in each round, so memory use stays low. The size must be a
    // multiple of 1 MiB, or more would be packed than the headers state.
    std::string zeros(1 << 20, '\0'), packed;
    char out[1 << 16];
    std::uint32_t crc = crc32(0, Z_NULL, 0);
    for (std::uint64_t done = 0; done < size; done += zeros.size()) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
        zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
        zs.avail_in = zeros.size();
        // The stream is finished with the last round only: for 65 MiB, the one that starts with 64
        // MiB done.
        const int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, flush);
            // A completely filled buffer may mean that more output is waiting, so deflate is
            // called again until it leaves room.
            packed.append(out, sizeof out - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    const std::string name = "bomb.png";
    // Both headers share the fields from the needed version to the length of the extra field. The
    // central one has a further version in front, and comment length, disk number, attributes and
    // entry offset behind. That offset is 0 because the only entry starts the archive.
    auto header = [&](bool central) {
        std::string h = central ? le(0x02014B50, 4) + le(20, 2) : le(0x04034B50, 4);
        // Sizes are 32-bit fields here, so an entry must stay below 4 GiB.
        h += le(20, 2) + le(0, 2) + le(8, 2) + le(0, 4) + le(crc, 4) + le(packed.size(), 4) +
             le(size, 4) + le(name.size(), 2) + le(0, 2);
        if (central) h += le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4);
        return h + name;
    };
    const std::string local = header(false) + packed;
    const std::string central = header(true);
    // The end record counts one entry on this disk and one in all, then gives the directory's size
    // and its offset, which is the length of the local part.
    return local + central + le(0x06054B50, 4) + le(0, 4) + le(1, 2) + le(1, 2) +
           le(central.size(), 4) + le(local.size(), 4) + le(0, 2);
}

// The files are empty and their names differ, so only their number can be the reason for a
// refusal.
std::vector<ZipEntry> many(std::size_t n) {
    std::vector<ZipEntry> e;
    for (std::size_t i = 0; i < n; ++i) e.push_back({"f" + std::to_string(i) + ".png", ""});
    return e;
}

std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error ends the walk instead of throwing, so a missing root gives an empty list. The
    // result is sorted because a directory has no fixed order.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().lexically_relative(root).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SkinNames, StemsAndFreePaths) {
    struct Case {
        std::string name;
        std::string stem;
    };
    // Control characters and the signs Windows bars from names are dropped, then spaces and dots
    // at the ends. If nothing is left the name is "Skin", and 100 letters are cut to 80.
    const Case cases[] = {
        {"", "Skin"},
        {" .\x01:*?\"<>|/\\. ", "Skin"},
        {"Who? Me: yes", "Who Me yes"},
        {std::string(100, 'k'), std::string(80, 'k')},
        {"name. .", "name"},
        {"  Ünï  ", "Ünï"},
    };
    fakes::TempFolder t;
    for (const auto& c : cases) EXPECT_EQ(unique_skin_path(t.path(), c.name), t / c.stem) << c.name;
    fakes::write_file(t / "Name.osk", "x");
    // A file Name.osk takes the name just as a folder does, so a copy and an unpacked skin never
    // get the same free name by accident.
    EXPECT_EQ(unique_skin_path(t.path(), "Name"), t / "Name (2)");
    fs::create_directories(t / "Name (2)");
    EXPECT_EQ(unique_skin_path(t.path(), "Name"), t / "Name (3)");
    // The bytes C2 85 are the UTF-8 form of one control character and go together. The literal is
    // split because b and c would otherwise be read as further hex digits.
    EXPECT_EQ(strip_name_chars("a\x7f" "b\xc2\x85" "c"), "abc");
}

TEST(ExtractOsk, RealSkinsUnpackAndOneTopFolderIsLifted) {
    fakes::TempFolder t;
    const fs::path lifted = t / "wrapped";
    // Top is the only entry at the top and a folder, so its content moves up one level. The single
    // file in one.osk stays where it is.
    fakes::write_file(t / "wrapped.osk",
                      write_stored_zip({{"Top/skin.ini", "ini"}, {"Top/sub/a.png", "a"}}));
    ASSERT_TRUE(extract_osk(t / "wrapped.osk", lifted));
    EXPECT_EQ(tree(lifted), (std::vector<std::string>{"skin.ini", "sub", "sub/a.png"}));
    fakes::write_file(t / "one.osk", write_stored_zip({{"only.png", "x"}}));
    ASSERT_TRUE(extract_osk(t / "one.osk", t / "one"));
    EXPECT_EQ(tree(t / "one"), (std::vector<std::string>{"only.png"}));
    for (const char* name : {"modified-classic-20220723.osk", "skin-with-subfolder-zip-entries.osk",
                             "conflicting-filenames-skin.osk", "ogg-skin.osk"}) {
        const fs::path out = t / name;
        auto got = extract_osk(std::string(MIRELOQUIN_FIXTURES "/skins/") + name, out);
        EXPECT_TRUE(got) << name << ": " << got.error();
        EXPECT_FALSE(tree(out).empty()) << name;
    }
}

// The archive with its names marked as the archiver's code page instead of UTF-8.
std::string without_utf8_flags(std::string z) {
    // Bytes pass through unsigned char first, because a negative char would spread its sign over
    // the higher bits.
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(z[at]) | static_cast<unsigned char>(z[at + 1]) << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::size_t at = 0;
    while (at + 30 <= z.size() && u32(at) == 0x04034B50) {
        // Bit 11 of the flags marks a name as UTF-8. The flags start at offset 6, so it is bit 3
        // of the byte at offset 7.
        z[at + 7] = static_cast<char>(z[at + 7] & ~0x08);
        // The next entry follows the fixed 30 bytes, the name, the extra field and the packed
        // data. This works only if the local header states the packed size.
        at += 30 + u16(at + 26) + u16(at + 28) + u32(at + 18);
    }
    // The central directory repeats the flags two bytes further in, and both copies must change or
    // the two headers would disagree.
    while (at + 46 <= z.size() && u32(at) == 0x02014B50) {
        z[at + 9] = static_cast<char>(z[at + 9] & ~0x08);
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    return z;
}

TEST(ExtractOsk, ShiftJisNamesAreDecodedBeforeTheyAreSplit) {
    fakes::TempFolder t;
    // "ソ.png" and "表示/能力.png" as a Japanese Windows stores them: ソ, 表 and 能 end in 0x5C.
    fakes::write_file(t / "jp.osk", without_utf8_flags(write_stored_zip(
                                        {{"\x83\x5C.png", "a"}, {"\x95\x5C\x8E\xA6/\x94\x5C\x97\xCD.png", "b"}})));
    const auto got = extract_osk(t / "jp.osk", t / "Skins" / "jp");
    ASSERT_TRUE(got) << got.error();
    // Splitting the raw bytes would have taken the 0x5C inside ソ for a backslash and made a folder
    // out of half a character.
    EXPECT_EQ(tree(t / "Skins" / "jp"), (std::vector<std::string>{"ソ.png", "表示", "表示/能力.png"}));
    EXPECT_EQ(fakes::read_all(t / "Skins" / "jp" / "表示" / "能力.png"), "b");
    // Names that are no Shift-JIS are code page 437.
    fakes::write_file(t / "dos.osk", without_utf8_flags(write_stored_zip({{"caf\x82.png", "c"}})));
    // The byte 0x82 could open a two-byte character, but the dot behind it cannot end one. The
    // name is therefore read as code page 437, where 0x82 is é.
    ASSERT_TRUE(extract_osk(t / "dos.osk", t / "Skins" / "dos"));
    EXPECT_EQ(tree(t / "Skins" / "dos"), (std::vector<std::string>{"café.png"}));
}

TEST(ExtractOsk, AHalfUnpackIsNeverInPlaceAndOneLeftBehindGoesNextTime) {
    fakes::TempFolder t;
    // What a crash part-way left: a hidden unpack folder.
    fakes::write_file(t / "Skins" / ".mireloquin-unpacking-Ab12Cd" / "half.png", "h");
    // An unpacker that looks at the skins folder before it writes anything.
    fakes::write_file(t / "peek", "#!/bin/sh\nls -A \"" + (t / "Skins").string() + "\" > \"" +
                                      (t / "seen").string() + "\"\nexec /usr/bin/bsdtar \"$@\"\n");
    // The script has to be executable, as it is started in place of the unpacker. It ends in the
    // real bsdtar with the same arguments, so the unpack itself runs as usual.
    fs::permissions(t / "peek", fs::perms::owner_all);
    fakes::write_file(t / "x.osk", write_stored_zip({{"skin.ini", "ini"}}));
    ASSERT_TRUE(extract_osk(t / "x.osk", t / "Skins" / "x", {(t / "peek").string(), {}}));
    const std::string seen = fakes::read_all(t / "seen");
    EXPECT_EQ(seen.rfind(".mireloquin-unpacking-", 0), 0u) << seen;  // the new hidden one alone
    // The only line break is the last character, so ls saw a single name: the old folder was
    // already gone and x did not exist yet.
    EXPECT_EQ(seen.find('\n'), seen.size() - 1) << seen;
    EXPECT_EQ(tree(t / "Skins"), (std::vector<std::string>{"x", "x/skin.ini"}));
}

TEST(ExtractOsk, HostileArchivesAreRefusedAndLeaveNothing) {
    struct Case {
        std::string what;
        std::string bytes;
    };
    // The first archive also holds a good file, so one bad name must refuse all of it. The packed
    // zeros unpack to 65 MiB, one past the limit, from a small file, so the archive's own size
    // does not give them away.
    const Case cases[] = {
        {"a parent part", write_stored_zip({{"ok.png", "x"}, {"../evil.png", "x"}})},
        {"a deeper parent part", write_stored_zip({{"a/../../evil.png", "x"}})},
        {"an absolute name", write_stored_zip({{"/tmp/evil.png", "x"}})},
        {"a backslash root", write_stored_zip({{"\\evil.png", "x"}})},
        {"a symbolic link", symlink_zip()},
        {"70,000 entries", write_stored_zip(many(70'000))},
        {"a file past 64 MiB", deflate_bomb(65ull * 1024 * 1024)},
        {"not an archive", "PK\x03\x04 and then nothing of a zip"},
    };
    for (const auto& c : cases) {
        fakes::TempFolder t;
        fakes::write_file(t / "in/x.osk", c.bytes);
        auto got = extract_osk(t / "in/x.osk", t / "in/Skins/x");
        EXPECT_FALSE(got) << c.what;
        EXPECT_FALSE(fs::exists(t / "in/Skins/x")) << c.what;
        // Only the input and the empty Skins folder may remain. A file written outside the target
        // or a hidden folder left behind would show up here.
        EXPECT_EQ(tree(t.path()), (std::vector<std::string>{"in", "in/Skins", "in/x.osk"}))
            << c.what;
    }
    fakes::TempFolder t;
    fakes::write_file(t / "x.osk", write_stored_zip({{"a.png", "x"}}));
    // An unpacker that cannot be started is a failure like the others and leaves no target folder.
    EXPECT_FALSE(extract_osk(t / "x.osk", t / "out", {"/nonexistent/bsdtar", {}}));
    EXPECT_FALSE(fs::exists(t / "out"));
}

// Stands in for osu!lazer with a switch for whether it runs and a list of the starts it received.
// The queue test reads both while a waiter may be using them, hence the atomic and the mutex.
struct FakeLazer {
    std::atomic<bool> running{false};
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> started;
    std::optional<std::string> refuse;
    std::size_t count() {
        std::lock_guard l(mutex);
        return started.size();
    }
};

TEST(InstallSkin, EachClientOnItsOwn) {
    const std::string osk = write_stored_zip({{"skin.ini", "[General]\nName: N\n"}});
    struct Case {
        std::string what;
        bool stable;
        bool lazer;
        bool lazer_running;
        bool refuse;
        bool ok;
        bool stable_result;
        std::string lazer_result;
    };
    // The columns are the clients present, whether osu!lazer runs or refuses, and then the
    // expected answer. With no client the install still succeeds, as the copy is kept. A refusal
    // becomes an error only when osu!stable has not taken the skin.
    const Case cases[] = {
        {"neither client", false, false, false, false, true, false, "none"},
        {"osu!stable alone", true, false, false, false, true, true, "none"},
        {"osu!lazer running", false, true, true, false, true, false, "imported"},
        {"osu!lazer closed", true, true, false, false, true, true, "later"},
        {"osu!lazer refuses after osu!stable took it", true, true, true, true, true, true, "none"},
        {"osu!lazer refuses alone", false, true, true, true, false, false, ""},
    };
    for (const auto& c : cases) {
        fakes::TempFolder t;
        fs::create_directories(t / "Skins");
        FakeLazer lazer;
        lazer.running = c.lazer_running;
        // The queue's own check never sees osu!lazer running, so a queued job stays pending and
        // can be counted at the end. It has no file to store jobs in.
        SkinImports queue({[](const std::string&) { return false; },
                           [](const SkinImportJob&) { return std::nullopt; },
                           std::chrono::milliseconds(10), std::nullopt});
        InstallSources s;
        s.copies_dir = t / "copies";
        if (c.stable) s.stable_skins = t / "Skins";
        if (c.lazer) s.lazer_exe = t / "osu!lazer";
        s.running_at = [&](const fs::path&) { return lazer.running.load(); };
        s.start_lazer = [&](const fs::path& exe, const fs::path& copy) -> std::optional<std::string> {
            if (c.refuse) return "Permission denied (os error 13)";
            lazer.started.emplace_back(exe.string(), copy.string());
            return std::nullopt;
        };
        s.imports = &queue;
        auto got = install_skin("N", osk, s);
        // The copy is there in each case, even where the install answers with an error.
        EXPECT_TRUE(fs::exists(t / "copies/N.osk")) << c.what;
        ASSERT_EQ(got.ok(), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(got.error(), "Permission denied (os error 13)") << c.what;
            continue;
        }
        EXPECT_EQ(got.value().stable, c.stable_result) << c.what;
        EXPECT_EQ(got.value().lazer, c.lazer_result) << c.what;
        if (c.stable_result) {
            EXPECT_EQ(tree(t / "Skins"), (std::vector<std::string>{"N", "N/skin.ini"}));
        }
        if (c.lazer_result == "imported") {
            // osu!lazer is given the kept copy, not a folder unpacked for osu!stable.
            EXPECT_EQ(lazer.started.at(0), std::make_pair((t / "osu!lazer").string(),
                                                          (t / "copies/N.osk").string()));
        }
        EXPECT_EQ(queue.pending().size(), c.lazer_result == "later" ? 1u : 0u) << c.what;
    }
}

TEST(InstallSkin, AFailedUnpackRemovesNothingItDidNotWrite) {
    fakes::TempFolder t;
    fs::create_directories(t / "Skins");
    // Another install of the same name that got there between the name check and the unpack;
    // this unpack then fails.
    fakes::write_file(t / "other", "#!/bin/sh\nmkdir -p \"" + (t / "Skins" / "N").string() + "\"\necho theirs > \"" +
                                       (t / "Skins" / "N" / "theirs.png").string() + "\"\nexit 1\n");
    fs::permissions(t / "other", fs::perms::owner_all);
    InstallSources s;
    s.copies_dir = t / "copies";
    s.stable_skins = t / "Skins";
    // This script makes the target folder itself and exits with 1, so both the other install and
    // the failed unpack happen within one call.
    s.unpack.bsdtar = (t / "other").string();
    auto got = install_skin("N", write_stored_zip({{"skin.ini", "[General]\nName: N\n"}}), s);
    ASSERT_TRUE(got) << got.error();
    // The failed unpack does not fail the install; it only answers that osu!stable did not get the
    // skin.
    EXPECT_FALSE(got.value().stable);
    EXPECT_EQ(fakes::read_all(t / "Skins" / "N" / "theirs.png"), "theirs\n");
    // Cleaning up may remove only what this unpack made itself. Deleting the target folder after a
    // failure would take the other install's file with it.
    EXPECT_EQ(tree(t / "Skins"), (std::vector<std::string>{"N", "N/theirs.png"}));
}

TEST(InstallSkin, TheBodyIsCheckedBeforeAnythingIsWritten) {
    fakes::TempFolder t;
    InstallSources s;
    s.copies_dir = t / "copies";
    const std::string pk = "PK\x03\x04";
    // Each body misses by one thing: 4 + 17 = 21 bytes is one too short, the second has the length
    // but another signature, the third is empty, and 4 + OSK_BODY_MAX - 3 is one byte over the
    // limit.
    for (const std::string& body : {pk + std::string(17, 'x'), std::string("PK\x05\x06") + std::string(18, 'x'),
                                    std::string(), pk + std::string(OSK_BODY_MAX - 3, 'x')}) {
        auto got = install_skin("N", body, s);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), "not a skin (.osk)");
        EXPECT_FALSE(fs::exists(t / "copies"));
    }
    // 4 + 18 = 22 bytes is just long enough. The body is no readable archive, but without a client
    // nothing unpacks it, and the empty name becomes "Skin".
    auto edge = install_skin("", pk + std::string(18, 'x'), s);
    ASSERT_TRUE(edge) << edge.error();
    EXPECT_FALSE(edge.value().stable);
    EXPECT_EQ(tree(t / "copies"), std::vector<std::string>{"Skin.osk"});
    struct stat st {};
    ::stat((t / "copies/Skin.osk").c_str(), &st);
    // The copy can be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SkinImports, WaitsForOsuLazerAndSurvivesARestart) {
    fakes::TempFolder t;
    fakes::write_file(t / "a.osk", "a");
    fakes::write_file(t / "b.osk", "b");
    fakes::write_file(t / "gone.osk", "c");
    FakeLazer lazer;
    // The first program's waiter outlives its object here; it never sees osu!lazer, as if that
    // program had ended.
    auto hooks = [&](bool alive) {
        return SkinImports::Hooks{
            [&, alive](const std::string& exe) {
                // Only /lazer/one is ever reported as running, yet the job for /lazer/two is
                // expected to start as well, with its own executable.
                return alive && lazer.running.load() && exe == "/lazer/one";
            },
            [&](const SkinImportJob& j) -> std::optional<std::string> {
                std::lock_guard l(lazer.mutex);
                lazer.started.emplace_back(j.exe, j.osk);
                return std::nullopt;
            },
            std::chrono::milliseconds(20), t / "data/skin-imports.json"};
    };
    {
        SkinImports before(hooks(false));
        before.add({"/lazer/one", (t / "a.osk").string()});
        before.add({"/lazer/two", (t / "b.osk").string()});
        before.add({"/lazer/one", (t / "gone.osk").string()});
        EXPECT_TRUE(before.busy());
    }
    // The copy goes after its job was stored, so reload() has to drop a job that is still in the
    // file.
    fs::remove(t / "gone.osk");
    // The program starts again: the stored jobs whose copy exists wait again.
    SkinImports after(hooks(true));
    after.reload();
    EXPECT_EQ(after.pending(), (std::vector<SkinImportJob>{{"/lazer/one", (t / "a.osk").string()},
                                                           {"/lazer/two", (t / "b.osk").string()}}));
    // The wait spans five polls of 20 ms while osu!lazer is not running, and none of them may
    // start a job.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lazer.count(), 0u);
    lazer.running = true;
    // Waits at most 200 * 10 ms = 2 s. Both conditions are needed, since a start is recorded
    // before the queue has finished with its job.
    for (int i = 0; i < 200 && (after.busy() || lazer.count() < 2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The lock is held to the end of the test, so count() must not be called below: it takes the
    // same mutex, which cannot be locked twice by one thread.
    std::lock_guard l(lazer.mutex);
    EXPECT_EQ(lazer.started,
              (std::vector<std::pair<std::string, std::string>>{
                  {"/lazer/one", (t / "a.osk").string()}, {"/lazer/two", (t / "b.osk").string()}}));
    EXPECT_FALSE(after.busy());
    EXPECT_TRUE(after.pending().empty());
    SkinImports again(hooks(true));
    again.reload();
    // A third queue on the same file finds nothing, so finished jobs were removed from the disk
    // and not only from memory.
    EXPECT_TRUE(again.pending().empty());
}

TEST(ProcessRunningAt, ComparesTheExecutablePathExactly) {
    fakes::TempFolder t;
    // A copy of sleep under this name gives a real process with the wanted executable path, which
    // lives for five seconds.
    fs::copy_file("/bin/sleep", t / "osu!lazer");
    fs::permissions(t / "osu!lazer", fs::perms::owner_all);
    platform::DetachedStart start{(t / "osu!lazer").string(), {"5"}, "", true};
    const auto child = platform::start_detached(start);
    ASSERT_FALSE(child.error) << *child.error;
    bool seen = false;
    // Asks for up to 100 * 10 ms = 1 s, because the new process may not show its own executable
    // right after the start.
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = process_running_at(t / "osu!lazer");
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(process_running_at(t / "OSU!LAZER"));
    ::kill(child.pid, SIGKILL);
}

}  // namespace
