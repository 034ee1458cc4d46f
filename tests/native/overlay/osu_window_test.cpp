/*
 * Drives the osu! window watch against a scripted process list, scripted windows and a clock moved
 * by hand, so nothing depends on a real desktop or on waiting. Each watch test fills the rig,
 * takes a watch from it and calls find_osu_window before asking anything else, because that call
 * does the scan whose process id and path the later checks read. The test then edits the same rig
 * to play out an exit, a focus change or the passing of time.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "overlay/osu_window.h"

namespace overlay {
namespace {

using namespace std::chrono_literals;
using testing::FakeProcessList;
using testing::FakeWindows;
using testing::Processes;
using testing::process;
using testing::top;

struct Rig {
    // Shared with the list handed to each watch, so a test can still change the processes and
    // count refreshes afterwards.
    std::shared_ptr<Processes> procs = std::make_shared<Processes>();
    FakeWindows windows;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // The watch keeps a pointer to windows and a clock that reads this rig's now, so the rig must
    // outlive the watch and stay where it is.
    OsuWatch watch() {
        return osu_watch_new(std::make_unique<FakeProcessList>(procs), &windows, [this] { return now; });
    }
};

TEST(OsuNames, WholeNameAsciiCaseInsensitive) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"osu!.exe", true},     {"OSU!.EXE", true},   {"osu!lazer.exe", true}, {"Osu!Lazer.Exe", true},
        {"osu.exe", false},     {"osu!stable.exe", false}, {"osu!.exe ", false}, {"xosu!.exe", false},
        {"osu!", false},        {"", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(is_osu_file_name(name), ok) << name;
}

TEST(OsuWatchTest, FindsTheLargestUsableWindowOfTheProcess) {
    Rig r;
    r.procs->list = {process(10, "/usr/bin/bash"), process(42, "C:\\osu!\\osu!.exe")};
    r.windows.windows = {
        top(1, 42, 0, 0, 200, 900),        // 200 px wide: not usable
        top(2, 7, 0, 0, 3000, 3000),       // another program
        top(3, 42, 10, 20, 201, 201),      // usable
        top(4, 42, 0, 0, 800, 600, true, true),  // minimised
        top(5, 42, 50, 60, 640, 480),      // largest
        top(6, 42, 70, 80, 480, 640),      // equal area, met later: the first stays
    };
    auto w = r.watch();
    // Window 5 covers 640 x 480 = 307,200 pixels. Without the filters, window 2 (9,000,000) or the
    // minimised window 4 (480,000) would win.
    EXPECT_EQ(find_osu_window(w), (OsuWindowRect{true, 50, 60, 640, 480}));
    EXPECT_TRUE(w.knows_osu());
    EXPECT_TRUE(osu_is_stable(w));
}

TEST(OsuWatchTest, MinimisedOsuRunsButIsNotFound) {
    Rig r;
    r.procs->list = {process(42, "/games/osu!.exe")};
    r.windows.windows = {top(5, 42, 0, 0, 1920, 1080, true, true)};
    auto w = r.watch();
    EXPECT_FALSE(find_osu_window(w).found);
    EXPECT_TRUE(w.knows_osu());
    // The hub's pick and the focus path take minimised windows: restore, then activate.
    focus_osu_window(w);
    EXPECT_EQ(r.windows.calls, (std::vector<std::string>{"restore 5", "activate 5"}));
}

TEST(OsuWatchTest, RescansOnlyAfterMoreThanASecond) {
    Rig r;
    r.procs->list = {process(42, "/games/osu!.exe")};
    r.windows.windows = {top(5, 42, 0, 0, 1920, 1080)};
    auto w = r.watch();
    EXPECT_TRUE(find_osu_window(w).found);
    EXPECT_EQ(r.procs->refreshes, 1);
    // osu! exits: the old id is held for up to a second, but its window is gone.
    r.procs->list.clear();
    r.windows.windows.clear();
    // Exactly one second is still inside the hold, so the count stays at 1; the extra millisecond
    // below passes it.
    r.now += 1s;
    EXPECT_FALSE(find_osu_window(w).found);
    EXPECT_TRUE(w.knows_osu());
    EXPECT_EQ(r.procs->refreshes, 1);
    r.now += 1ms;
    find_osu_window(w);
    EXPECT_EQ(r.procs->refreshes, 2);
    EXPECT_FALSE(w.knows_osu());
    EXPECT_FALSE(w.exe_path);
    // A new watch scans at once.
    auto fresh = r.watch();
    find_osu_window(fresh);
    // The count covers both watches, and the clock has not moved since the second scan.
    EXPECT_EQ(r.procs->refreshes, 3);
}

TEST(OsuWatchTest, ClientFromThePath) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/home/p/.wine/drive_c/osu!/osu!.exe", true},
        {"C:\\Users\\p\\AppData\\Local\\osulazer\\current\\osu!.exe", false},
        {"/opt/OsuLazer/osu!lazer.exe", false},
        {"/games/osu!lazer.exe", true},  // only the marker tells lazer apart
    };
    for (const auto& [path, stable] : cases) {
        Rig r;
        r.procs->list = {process(42, path)};
        auto w = r.watch();
        find_osu_window(w);
        EXPECT_EQ(osu_is_stable(w), stable) << path;
    }
    // With no process found there is no path to judge, and the answer is false rather than stable.
    Rig none;
    auto w = none.watch();
    find_osu_window(w);
    EXPECT_FALSE(osu_is_stable(w));
}

TEST(OsuWatchTest, NameFromTheFirstArgumentUnderWine) {
    Rig r;
    platform::ProcessInfo wine;
    wine.pid = 77;
    wine.names = {"wine64-preloader", "osu!.exe"};
    wine.paths = {"/usr/lib/wine/wine64-preloader", "C:\\osu!\\osu!.exe"};
    r.procs->list = {wine};
    auto w = r.watch();
    find_osu_window(w);
    ASSERT_TRUE(w.pid);
    EXPECT_EQ(*w.pid, 77u);
    // The path has to be the one that matched, not the first in the list, which is the Wine
    // loader's.
    EXPECT_EQ(*w.exe_path, "C:\\osu!\\osu!.exe");
}

TEST(OsuWatchTest, ForegroundAndClientArea) {
    Rig r;
    r.procs->list = {process(42, "/games/osu!.exe")};
    r.windows.windows = {top(5, 42, 100, 100, 800, 600)};
    auto w = r.watch();
    find_osu_window(w);
    r.windows.foreground = 0;
    EXPECT_FALSE(osu_holds_foreground(w));
    r.windows.foreground = 42;
    EXPECT_TRUE(osu_holds_foreground(w));
    // The fake's frame takes 1 pixel left, right and below and 20 above: 100 + 1, 100 + 20, 800 -
    // 2, 600 - 21.
    EXPECT_EQ(osu_client_rect(w), (OsuWindowRect{true, 101, 120, 798, 579}));
}

}  // namespace
}  // namespace overlay
