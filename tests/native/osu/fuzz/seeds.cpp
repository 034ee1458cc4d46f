// Seeds our own writers make for the fuzz targets, so that each starts from valid files of the
// shapes it reads: client.realm files laid out as osu!lazer lays them out (the test writer of
// the database), and stable-maps.json as the map index writes it over a Songs folder of maps.
//   osu_fuzz_seeds realm OUT_DIR
//   osu_fuzz_seeds map_index OUT_DIR MAPS_DIR
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/native/realm_writer.h"
#include "osu/localmap/stable_index.h"

namespace fs = std::filesystem;

namespace {

// The MD5 the realm target looks up, so that the beatmap readers find a row.
constexpr const char* kWanted = "27d9765612170a9517f0a5e8b4613f06";

fakes::LazerDb full_db() {
    fakes::LazerDb db;
    for (int i = 0; i < 6; ++i) {
        std::string md5 = i == 0 ? kWanted : std::string(32, static_cast<char>('a' + i));
        db.beatmaps.push_back({md5, std::string(64, static_cast<char>('0' + i)), i % 3 + 1,
                               i == 4 ? std::nullopt : std::optional<std::int64_t>(1000 + i)});
    }
    db.sets = {{{0, 1}, 77, 0}, {{2}, -1, 0}, {{}, 78, 1}};
    db.collections = std::vector<fakes::LazerDb::Collection>{
        {"favourites", std::vector<std::optional<std::string>>{kWanted, std::string(32, 'b')}},
        {"empty", std::vector<std::optional<std::string>>{}},
        {std::nullopt, std::nullopt}};
    fakes::LazerDb::Skin skin;
    skin.name = "Aristia";
    skin.creator = "someone";
    skin.hash = std::string(64, 'f');
    skin.files = {2};
    for (int k = 0; k < 16; ++k) skin.id[k] = static_cast<std::uint8_t>(k * 17);
    fakes::LazerDb::Skin builtin;
    builtin.name = "argon";
    builtin.is_protected = 1;
    db.skins = {skin, builtin};
    db.usages = std::vector<fakes::LazerDb::Usage>{{1, "map.osu"}, {2, "audio.mp3"}, {3, "skin.ini"}};
    db.files = {std::string(64, '1'), std::string(64, '2'), std::string(64, '3'), std::nullopt};
    return db;
}

bool write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

int realm_seeds(const fs::path& out) {
    fakes::LazerDb db = full_db();
    fakes::LazerDb split = db;  // trees of several leaves under inner nodes
    split.rows_per_leaf = 2;
    fakes::LazerDb wide = db;  // the real file's other beatmap columns
    wide.extra_beatmap_columns = true;
    fakes::LazerDb bare;  // optional tables left out, no rows
    bare.collections.reset();
    bare.usages.reset();
    bare.with_beatmap_table = false;
    const std::pair<const char*, const fakes::LazerDb*> seeds[] = {
        {"full.realm", &db}, {"split.realm", &split}, {"wide.realm", &wide}, {"bare.realm", &bare}};
    for (const auto& [name, seed] : seeds)
        if (!write(out / name, seed->build())) return 1;
    return 0;
}

int map_index_seeds(const fs::path& out, const fs::path& maps) {
    const fs::path songs = out / ("songs-" + std::to_string(::getpid()));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(maps))
        if (e.path().extension() == ".osu") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // A few sets of a few maps each, as osu!stable keeps them.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path set = songs / (std::to_string(100 + i / 4) + " Artist - Title");
        fs::create_directories(set);
        fs::copy_file(files[i], set / files[i].filename(), fs::copy_options::overwrite_existing);
    }
    const bool built = osu::stable_map_index_build(songs, {}, out / "stable-maps.json").has_value();
    fs::remove_all(songs);
    return built && fs::exists(out / "stable-maps.json") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[1] : "";
    if (what == "realm" || (what == "map_index" && argc > 3)) {
        const fs::path out = argv[2];
        fs::create_directories(out);
        const int status = what == "realm" ? realm_seeds(out) : map_index_seeds(out, argv[3]);
        if (status != 0) std::fprintf(stderr, "could not write the %s seeds into %s\n", what.c_str(), argv[2]);
        return status;
    }
    std::fprintf(stderr, "usage: osu_fuzz_seeds realm OUT_DIR | map_index OUT_DIR MAPS_DIR\n");
    return 2;
}
