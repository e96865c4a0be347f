// Reading a calibration file from the file system: only a regular file, never waiting for a
// writer (a FIFO or a device is no calibration file), and never more than a valid file holds.
#pragma once

#include <cstddef>
#include <string>

namespace kestrova {

// A valid file is 95 short lines; a longer one is cut here, which its parse then reports.
inline constexpr std::size_t kMaxCalFileBytes = 256 * 1024;

enum class CalFileAccess {
  Read,        // the bytes, up to kMaxCalFileBytes
  Missing,     // no such file (a folder of that name counts as none)
  Unreadable,  // there, but it may not be opened or read
  NotAFile,    // a FIFO, a device: something that is there but holds no file's text
};

struct CalFileBytes {
  CalFileAccess access = CalFileAccess::Missing;
  bool Opened() const { return access == CalFileAccess::Read || access == CalFileAccess::NotAFile; }
  std::string bytes;
};

// `path` is taken byte for byte as the store holds it (on Windows read as UTF-8 and opened by
// its UTF-16 name), relative paths from the working folder.
CalFileBytes ReadCalFileBytes(const std::string& path);

}  // namespace kestrova
