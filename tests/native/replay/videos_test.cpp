// Saved videos and the actions on saved files, with the desktop's calls recorded.
#include "replay/videos.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files_test_kit.h"
#include "replay/videos_dir.h"

using namespace replay;
using namespace replay_testing;
using json = nlohmann::json;

namespace {

// Runs the listing, opening, revealing and deleting of saved files on real temporary folders, with
// a recorder in place of the desktop's own calls. A case checks the returned answer and then the
// recorded paths, so a refused file must not show up among them. The callable from call() points
// back to its Recorder and reads answer when it is called: the Recorder has to outlive it, and a
// changed answer counts from the next call on. An empty answer means the desktop did its work, a
// text is its error.
struct Recorder {
    std::vector<fs::path> calls;
    std::optional<std::string> answer;
    DesktopCall call() {
        return [this](const fs::path& p) {
            calls.push_back(p);
            return answer;
        };
    }
};

TEST(SavedVideos, FilesDirectlyInTheFolderNewestFirst) {
    TempFolder t;
    const fs::path v = t / "Mireloquin";
    // A folder that does not exist lists as an empty array, and listing must not create it.
    EXPECT_EQ(list_saved_videos(v), "[]");
    EXPECT_FALSE(fs::exists(v));
    // Seven entries lie directly in the folder and three may be listed. The .part file, the
    // directory, the link and the Replays folder drop out, while the upper-case .MP4 stays.
    write_file(v / "clip.MP4", "12345");
    write_file(v / "clip.final.mp4", "1");
    write_file(v / "old.mp4", "1");
    write_file(v / "clip.mp4.part", "1");
    fs::create_directory(v / "folder.mp4");
    fs::create_symlink(v / "old.mp4", v / "link.mp4");
    write_file(v / "Replays" / "inner.mp4", "1");
    // 3000 seconds and 1,500,000 nanoseconds are 3,000,001.5 ms, which is cut to 3,000,001. The
    // time one second before the epoch on old.mp4 comes out as 0, not as a negative number.
    set_mtime(v / "clip.MP4", 3000, 1'500'000);
    set_mtime(v / "clip.final.mp4", 2000);
    set_mtime(v / "old.mp4", -1);
    const std::string text = list_saved_videos(v);
    const json out = json::parse(text);
    ASSERT_EQ(out.size(), 3u) << text;
    // Checked on the text, because a parsed json object sorts its keys and would hide the order
    // they were written in.
    EXPECT_EQ(text.substr(0, 9), "[{\"path\":");
    EXPECT_EQ(out[0]["path"], (v / "clip.MP4").string());
    EXPECT_EQ(out[0]["name"], "clip");
    EXPECT_EQ(out[0]["size"], 5);
    EXPECT_EQ(out[0]["ms"], 3'000'001);
    EXPECT_EQ(out[1]["name"], "clip.final");
    EXPECT_EQ(out[2]["name"], "old");
    EXPECT_EQ(out[2]["ms"], 0);
}

TEST(FileActions, OnlyExistingFilesOfTheirKinds) {
    TempFolder t;
    write_file(t / "v.mp4", "v");
    write_file(t / "v.mkv", "v");
    write_file(t / "r.osr", "r");
    // A space, a plain apostrophe and the curly one (U+2019 in UTF-8) have to reach the desktop
    // unchanged.
    write_file(t / "it's \xE2\x80\x99q.mp4", "q");
    fs::create_directory(t / "d.mp4");
    Recorder open, show;
    EXPECT_EQ(open_video((t / "v.mp4").string(), open.call()), std::nullopt);
    EXPECT_EQ(open_video((t / "v.mkv").string(), open.call()), VIDEO_GONE);
    EXPECT_EQ(open_video((t / "d.mp4").string(), open.call()), VIDEO_GONE);
    EXPECT_EQ(open_video((t / "gone.mp4").string(), open.call()), VIDEO_GONE);
    EXPECT_EQ(open_video((t / "it's \xE2\x80\x99q.mp4").string(), open.call()), std::nullopt);
    EXPECT_EQ(open.calls, (std::vector<fs::path>{t / "v.mp4", t / "it's \xE2\x80\x99q.mp4"}));
    EXPECT_EQ(reveal_video((t / "r.osr").string(), show.call()), std::nullopt);
    EXPECT_EQ(reveal_video((t / "d.mp4").string(), show.call()), FILE_GONE);
    EXPECT_EQ(reveal_video((t / "v.mkv").string(), show.call()), FILE_GONE);
    EXPECT_EQ(show.calls, (std::vector<fs::path>{t / "r.osr"}));
    // The same file opened without complaint above; now the desktop's error text comes back word
    // for word.
    open.answer = "no handler (os error 2)";
    EXPECT_EQ(open_video((t / "v.mp4").string(), open.call()), "no handler (os error 2)");
}

TEST(DeleteRec, OnlyTheProgramsOwnSavedFiles) {
    TempFolder t;
    const fs::path real = t / "real-videos";
    const fs::path videos = t / "Videos";
    write_file(real / "clip.mp4", "v");
    write_file(real / "stray.osrec", "r");
    write_file(real / "Replays" / "rec.osrec", "r");
    write_file(real / "Replays" / "rec.mp4", "v");
    write_file(real / "Replays" / "rec.osr", "r");
    write_file(real / "sub" / "deep.mp4", "v");
    write_file(t / "outside.mp4", "v");
    write_file(real / "folder.mp4" / "inside.txt", "kept");  // a folder named like a video
    write_file(real / "Replays" / "folder.osrec" / "inside.txt", "kept");
    // The link lies in the right folder with the right extension, but its target is outside, so it
    // has to be refused.
    fs::create_symlink(t / "outside.mp4", real / "planted.mp4");
    fs::create_directory_symlink(real, videos);  // the folder is reached through a link
    const std::string refused = "Only the app's own saved replays and videos can be deleted here.";
    Recorder trash;
    // Videos count only directly in the folder and .osrec replays only in Replays, so an existing
    // file in the wrong one of the two is refused. A directory with a fitting name is answered
    // like a missing file.
    const std::vector<std::pair<fs::path, std::optional<std::string>>> cases = {
        {videos / "stray.osrec", refused},
        {videos / "Replays" / "rec.mp4", refused},
        {videos / "Replays" / "rec.osr", refused},
        {videos / "sub" / "deep.mp4", refused},
        {videos / "planted.mp4", refused},
        {videos / "gone.mp4", "That file is not there any more."},
        {videos / "folder.mp4", "That file is not there any more."},
        {videos / "Replays" / "folder.osrec", "That file is not there any more."},
        {videos / "Replays" / ".." / "clip.mp4", std::nullopt},
        {videos / "Replays" / "rec.osrec", std::nullopt},
    };
    for (const auto& [path, answer] : cases)
        EXPECT_EQ(delete_rec(fs::path(videos), path.string(), trash.call()), answer) << path;
    // The resolved files go to the trash, not the spelling the page sent.
    EXPECT_EQ(trash.calls, (std::vector<fs::path>{fs::canonical(real / "clip.mp4"),
                                                  fs::canonical(real / "Replays" / "rec.osrec")}));
    // The first argument is either the folder or the reason there is none, and the reason is
    // returned as it stands.
    EXPECT_EQ(delete_rec(std::string("no user folder"), (videos / "clip.mp4").string(), trash.call()),
              "no user folder");
    EXPECT_EQ(delete_rec(fs::path(t / "none"), (t / "none" / "Replays" / "x.osrec").string(),
                         trash.call()),
              "That file is not there any more.");
    // The recorder moved nothing, so both files accepted above are still there to be tried again.
    // Unlike open_video, delete_rec replaces the desktop's text with its own, worded by the kind
    // of file.
    trash.answer = "refused";
    EXPECT_EQ(delete_rec(fs::path(videos), (videos / "clip.mp4").string(), trash.call()),
              "The video could not be deleted.");
    EXPECT_EQ(delete_rec(fs::path(videos), (videos / "Replays" / "rec.osrec").string(),
                         trash.call()),
              "The replay could not be deleted.");
}

}  // namespace
