// Test-only builder of an osu!lazer data folder: client.realm written by LazerDb and the file
// store beside it, where each file lies under files/<h1>/<h1h2>/<hash>. Sets are added with their
// named files (a skin's files through usage(), its row in db.skins); the hashes are 64 hex digits
// of the builder's own, unique per file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/native/osu_folders.h"
#include "fakes/native/realm_writer.h"

namespace fakes {

class LazerDataFolder {
  public:
    explicit LazerDataFolder(fs::path root) : root_(std::move(root)) {
        db.collections = std::vector<LazerDb::Collection>{};
        db.usages = std::vector<LazerDb::Usage>{};
    }
    const fs::path& root() const { return root_; }
    fs::path realm() const { return root_ / "client.realm"; }
    fs::path store_path(const std::string& hash) const {
        return root_ / "files" / hash.substr(0, 1) / hash.substr(0, 2) / hash;
    }

    // Puts the bytes in the store (written by write()); its hash.
    std::string store(std::string bytes) {
        ++stored_;
        char hash[65];
        std::snprintf(hash, sizeof hash, "%08zx%056zx", stored_, stored_ * 2654435761u);
        files_.emplace_back(hash, std::move(bytes));
        db.files.emplace_back(std::string(hash));
        return hash;
    }
    // One RealmNamedFileUsage of a stored file; its key, for a set's or a skin's list.
    std::int64_t usage(const std::string& name, const std::string& bytes) {
        store(bytes);
        db.usages->push_back({static_cast<std::int64_t>(db.files.size()), name});
        return static_cast<std::int64_t>(db.usages->size() - 1);
    }
    // A set with its files (name, bytes); its index in db.sets.
    std::size_t add_set(std::int64_t online_id,
                        const std::vector<std::pair<std::string, std::string>>& files) {
        LazerDb::BeatmapSet set;
        set.online_id = online_id;
        for (const auto& [name, bytes] : files) set.files.push_back(usage(name, bytes));
        db.sets.push_back(std::move(set));
        return db.sets.size() - 1;
    }
    // A difficulty of a set: its MD5 (the caller's md5 of the .osu bytes) and the store hash of
    // its .osu file (a file of the set).
    void add_beatmap(std::size_t set, const std::string& md5, const std::string& osu_hash,
                     std::optional<std::int64_t> online_id) {
        db.beatmaps.push_back({md5, osu_hash, static_cast<std::int64_t>(set) + 1, online_id});
    }
    // The store hash of a set's file by its name (as added).
    std::string hash_of(std::size_t set, const std::string& name) const {
        for (const auto key : db.sets.at(set).files) {
            const auto& u = db.usages->at(static_cast<std::size_t>(key));
            if (u.filename == name) return *db.files.at(static_cast<std::size_t>(u.file_link - 1));
        }
        return {};
    }

    // client.realm and every stored file.
    void write() const {
        write_file(realm(), db.build());
        for (const auto& [hash, bytes] : files_) write_file(store_path(hash), bytes);
    }

    LazerDb db;  // open for cases that change the database by hand

  private:
    fs::path root_;
    std::vector<std::pair<std::string, std::string>> files_;
    std::size_t stored_ = 0;
};

}  // namespace fakes
