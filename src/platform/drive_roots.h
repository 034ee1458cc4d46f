// The roots of the machine's drives, the places where another program's folder may sit: "/" and
// the mount points of block devices, read one at a time when asked for.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace platform {

class DriveRoots {
  public:
    // The mount table of this process (/proc/self/mounts), opened at the first next().
    DriveRoots();
    // A mount table given as text (tests); is_block tells whether a source is a block device.
    DriveRoots(std::unique_ptr<std::istream> table, bool (*is_block)(const std::string& source));
    std::optional<std::string> next();

  private:
    std::unique_ptr<std::istream> table_;
    bool (*is_block_)(const std::string&);
    bool gave_root_ = false;
    bool opened_ = false;
    std::set<std::string> given_;
};

// The roots of this machine, "/" first.
inline DriveRoots drive_roots() { return DriveRoots(); }

// A mount-table field with its octal escapes ("\040" for a blank) undone.
std::string unescape_mount_field(const std::string& field);

}  // namespace platform
