// A file opened for appending whose every write goes straight to the operating system, with an
// explicit force to disk. The one place in the recorder that calls the platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrova {

class AppendFile final {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file at the UTF-8 path for writing at its end, creating it when missing. Other
  // programs may read it meanwhile; on Windows they may not write, rename or delete it.
  std::error_code Open(const std::string& utf8Path);
  bool IsOpen() const { return handle_ >= 0; }
  // The file's length: what it held when opened plus what this object wrote.
  std::uint64_t Size() const { return size_; }

  // Writes all bytes with no buffering of its own. When only part of them could be written the
  // file is cut back to its previous length, so it never ends in a torn line.
  std::error_code Append(std::string_view bytes);
  // Forces what was written to the disk. A device that cannot be synced is not an error.
  std::error_code Sync();
  // An error when the path no longer names the open file (it was deleted or replaced), since
  // writes to an unlinked file succeed but reach nothing the user can open.
  std::error_code CheckStillNamed() const;
  void Close();

 private:
  int handle_ = -1;
  std::uint64_t size_ = 0;
  std::string path_;
};

}  // namespace kestrova
