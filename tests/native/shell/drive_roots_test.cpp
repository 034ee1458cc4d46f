// Drive roots: "/" first, then mount points of block devices, each once.
#include "platform/drive_roots.h"

#include <gtest/gtest.h>

#include <sstream>

using platform::DriveRoots;

namespace {

// Decides by name prefix, so the result doesn't depend on the machine's real devices. "/dev/loop0"
// matches neither prefix, which is why /snap/core is missing from the expected list.
bool fake_block(const std::string& source) {
    return source.starts_with("/dev/sd") || source.starts_with("/dev/nvme");
}

std::vector<std::string> all(DriveRoots roots) {
    std::vector<std::string> out;
    while (auto r = roots.next()) out.push_back(*r);
    return out;
}

}  // namespace

TEST(DriveRoots, RootThenBlockDeviceMountsOnce) {
    const std::string table =
        "/dev/nvme0n1p2 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/sda1 /mnt/games ext4 rw 0 0\n"
        "/dev/sdb1 /media/user/My\\040Drive vfat rw 0 0\n"
        "/dev/sda1 /mnt/games ext4 rw 0 0\n"
        "broken-line\n"
        "/dev/loop0 /snap/core squashfs ro 0 0\n";
    EXPECT_EQ(all(DriveRoots(std::make_unique<std::istringstream>(table), fake_block)),
              (std::vector<std::string>{"/", "/mnt/games", "/media/user/My Drive"}));
    // With no mount lines at all, "/" still comes out, so the root doesn't depend on the table.
    EXPECT_EQ(all(DriveRoots(std::make_unique<std::istringstream>(""), fake_block)),
              std::vector<std::string>{"/"});
}

TEST(DriveRoots, ThisMachineStartsWithTheRoot) {
    DriveRoots roots;
    EXPECT_EQ(roots.next(), std::optional<std::string>("/"));
    while (auto r = roots.next()) EXPECT_EQ(r->front(), '/');
}

TEST(DriveRoots, MountFieldEscapes) {
    // Each escape is a backslash and three octal digits: 040 is 32 (space), 011 is 9 (tab), 134 is
    // 92 (backslash).
    EXPECT_EQ(platform::unescape_mount_field("a\\040b\\011c\\134d"), "a b\tc\\d");
    // Two digits are too few for an escape, so the text stays as it is.
    EXPECT_EQ(platform::unescape_mount_field("end\\04"), "end\\04");
}
