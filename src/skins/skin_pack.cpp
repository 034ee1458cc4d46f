/*
 * Turns a path from the skin list into the bytes of a ZIP. A path with the lazer prefix is looked
 * up among the rows the database reader returns, and its files are collected in memory before the
 * archive is written. Other paths are resolved on disk and must lie directly in one of the given
 * skin folders; from there an .osk comes back unchanged, while a folder is streamed into a
 * StoredZipBuilder. Both gathering routes leave out single files that can't be read or would pass
 * the size limits, and refuse a skin with no entry left or too many of them.
 */
#include "skins/skin_pack.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/text.h"
#include "skins/skin_files.h"
#include "skins/stored_zip.h"

namespace skins {

namespace {

constexpr std::string_view LAZER_PREFIX = "lazer:";

// `nothing` is the failure text for an empty list. The count is checked here because
// write_stored_zip leaves that limit to its caller.
framework::Result<std::string> zip_or_refuse(const std::vector<ZipEntry>& entries,
                                             std::string_view nothing) {
    if (entries.empty()) return framework::fail(std::string(nothing));
    if (entries.size() > MAX_ZIP_ENTRIES) return framework::fail("This skin is too big.");
    return write_stored_zip(entries);
}

}  // namespace

framework::Result<std::string> skin_pack_blocking(std::string_view path,
                                                  const PackSources& sources) {
    // substr shortens itself to the path's end, so a path shorter than the prefix just compares
    // unequal.
    if (path.substr(0, LAZER_PREFIX.size()) == LAZER_PREFIX) {
        if (!sources.lazer_data_dir) return framework::fail("osu!lazer is not on this PC.");
        return pack_lazer_skin(*sources.lazer_data_dir, path.substr(LAZER_PREFIX.size()),
                               sources.read_lazer);
    }
    return pack_stable_skin(fs::path(std::string(path)), sources.folders);
}

framework::Result<std::string> pack_lazer_skin(const fs::path& data_dir, std::string_view id,
                                               const LazerSkinReader& read_lazer) {
    auto rows = read_lazer(data_dir);
    if (!rows) return framework::fail(rows.error());
    const auto& list = *rows.value();
    const auto row = std::find_if(list.begin(), list.end(),
                                  [&](const LazerSkinRow& r) { return r.id == id; });
    if (row == list.end()) return framework::fail("That skin is not in osu!lazer any more.");
    if (row->is_protected) return framework::fail("That is one of osu!lazer's own skins.");
    // Refused whole, so that a skin isn't packed with some of its files absent.
    if (row->missing != 0) return framework::fail("osu!lazer is busy with that skin: in a moment.");
    std::vector<ZipEntry> entries;
    std::uint64_t total = 0;
    for (const auto& f : row->files) {
        // The store's folders are the hash's first one and first two characters: a hash starting
        // "ab12" lies in files/a/ab/.
        if (!is_skin_file(f.filename) || f.hash.size() != 64) continue;
        const fs::path stored = data_dir / "files" / f.hash.substr(0, 1) / f.hash.substr(0, 2) / f.hash;
        struct stat st {};
        if (::stat(stored.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // A file that would pass the total is left out without being counted, so a smaller one
        // after it may still fit.
        if (size > SKIN_FILE_MAX || total + size > SKIN_TOTAL_MAX) continue;
        auto bytes = read_bytes(stored, SKIN_FILE_MAX);
        if (!bytes) continue;
        // Counts the bytes really read, which may differ from the size stat gave a moment earlier.
        total += bytes.value().size();
        std::string name = f.filename;
        // ZIP names separate folders with "/", whichever separator the database holds.
        std::replace(name.begin(), name.end(), '\\', '/');
        entries.push_back({std::move(name), std::move(bytes.value())});
    }
    return zip_or_refuse(entries, "There is nothing of a skin in it.");
}

framework::Result<std::string> pack_stable_skin(const fs::path& path, const SkinFolders& folders) {
    std::error_code ec;
    // Resolves links and ".." first, so the folder check below compares real places.
    const fs::path real = fs::canonical(path, ec);
    if (ec) return framework::fail("That skin is not there any more.");
    bool inside = false;
    for (const auto& folder : {folders.stable_skins, folders.exports, folders.downloads}) {
        if (!folder) continue;
        std::error_code e;
        const fs::path f = fs::canonical(*folder, e);
        // Only direct children pass: Skins/A does, Skins/A/B doesn't. A folder that can't be
        // resolved is passed over, with its own error code.
        if (!e && real.parent_path() == f) inside = true;
    }
    if (!inside) return framework::fail("That is not one of the skins on this PC.");

    if (fs::is_regular_file(real, ec)) {
        const std::string file = name_text(real.filename());
        const auto dot = file.rfind('.');
        // The ending is compared without regard to ASCII case, so "A.OSK" passes; a name without a
        // dot is refused.
        if (dot == std::string::npos ||
            !platform::ascii_iequal(std::string_view(file).substr(dot + 1), "osk"))
            return framework::fail("That is not a skin (.osk).");
        const auto size = fs::file_size(real, ec);
        if (ec || size > SKIN_TOTAL_MAX) return framework::fail("This skin is too big.");
        return read_bytes(real, SKIN_TOTAL_MAX);
    }

    const auto files = skin_folder_files(real);
    if (files.size() > MAX_ZIP_ENTRIES) return framework::fail("This skin is too big.");
    // The archive's size if every file is kept: one 100-byte file named "a.png" gives 22 + 76 + 10
    // + 100 = 208. It only sets the reservation.
    std::size_t expected = 22;
    for (const auto& f : files) expected += 76 + 2 * f.name.size() + f.size;
    StoredZipBuilder zip(expected);
    std::uint64_t total = 0;
    for (const auto& f : files) {
        // Each file is read straight into the archive; one that grew past the limits since it
        // was listed, or cannot be read, is left out.
        zip.add_from(f.name, [&](std::string& out) {
            // The buffer already holds the earlier entries and this one's header, so the file's
            // size is the growth. Answering false makes the builder cut the buffer back to before
            // that header.
            const auto before = out.size();
            if (!append_file(f.path, out, SKIN_FILE_MAX)) return false;
            const auto size = out.size() - before;
            if (size > SKIN_FILE_MAX || total + size > SKIN_TOTAL_MAX) return false;
            total += size;
            return true;
        });
    }
    // Counts the entries kept, so a folder whose files were all dropped is refused too.
    if (zip.count() == 0) return framework::fail("There is nothing of a skin in that folder.");
    return std::move(zip).finish();
}

}  // namespace skins
