// What the skin tests build: folders with times, skins in an osu!lazer database with a file
// store, and a child run of bsdtar to read an archive back.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fakes/native/osu_folders.h"
#include "fakes/native/realm_writer.h"
#include "platform/child_process.h"

namespace skins_test {

namespace fs = std::filesystem;

inline void file_at(const fs::path& p, const std::string& bytes, long seconds) {
    fakes::write_file(p, bytes);
    fakes::set_mtime_ns(p, std::int64_t{seconds} * 1'000'000'000);
}

inline void folder_at(const fs::path& p, long seconds) {
    fs::create_directories(p);
    fakes::set_mtime_ns(p, std::int64_t{seconds} * 1'000'000'000);
}

// A 64-digit hash made of one repeated digit.
inline std::string hash_of(char digit) { return std::string(64, digit); }

// One skin of an osu!lazer database: an ID from its first byte, its files (name, hash).
struct LazerSkinSpec {
    std::uint8_t id_byte = 1;
    std::string name;
    std::string creator;
    std::string hash = "skinhash";
    bool is_protected = false;
    bool delete_pending = false;
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t dangling = 0;  // file links that lead nowhere
};

inline std::string id_text(std::uint8_t b) {
    static const char* hex = "0123456789abcdef";
    std::string h;
    h += hex[b >> 4];
    h += hex[b & 15];
    std::string all;
    for (int i = 0; i < 16; ++i) all += i == 0 ? h : "00";
    return all.substr(0, 8) + "-" + all.substr(8, 4) + "-" + all.substr(12, 4) + "-" +
           all.substr(16, 4) + "-" + all.substr(20);
}

inline std::string lazer_db(const std::vector<LazerSkinSpec>& specs) {
    fakes::LazerDb db;
    std::vector<fakes::LazerDb::Usage> usages;
    for (const auto& s : specs) {
        fakes::LazerDb::Skin skin;
        skin.id[0] = s.id_byte;
        skin.name = s.name;
        skin.creator = s.creator;
        skin.hash = s.hash;
        skin.is_protected = s.is_protected;
        skin.delete_pending = s.delete_pending;
        for (const auto& [name, hash] : s.files) {
            db.files.push_back(hash);
            usages.push_back({static_cast<std::int64_t>(db.files.size()), name});
            skin.files.push_back(static_cast<std::int64_t>(usages.size() - 1));
        }
        for (std::size_t i = 0; i < s.dangling; ++i) {
            usages.push_back({0, "gone.png"});
            skin.files.push_back(static_cast<std::int64_t>(usages.size() - 1));
        }
        db.skins.push_back(skin);
    }
    db.usages = usages;
    return db.build();
}

// The stored file of that hash in osu!lazer's file store.
inline fs::path store_path(const fs::path& data, const std::string& hash) {
    return data / "files" / hash.substr(0, 1) / hash.substr(0, 2) / hash;
}

inline platform::ChildRun bsdtar(std::vector<std::string> args) {
    platform::ChildCommand cmd;
    platform::ChildStream stream;
    cmd.program = "/usr/bin/bsdtar";
    cmd.args = std::move(args);
    stream.env = {"LC_ALL=C.UTF-8"};
    return platform::run_child(cmd, stream);
}

}  // namespace skins_test
