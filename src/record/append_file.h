// A file opened for appending whose every write goes straight to the operating system, with an
// explicit force to disk. The one place in the recorder that calls the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrova {

class AppendFile final {
 public:
  AppendFile();
  ~AppendFile();
  AppendFile(AppendFile&&) noexcept;
  AppendFile& operator=(AppendFile&&) noexcept;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file at the UTF-8 path for writing at its end, creating it when missing, without
  // ever waiting: anything but a regular file is refused (RecordingError::NotRegularFile).
  // Other programs may read it meanwhile; on Windows they may not write, rename or delete it.
  std::error_code Open(const std::string& utf8Path);
  bool IsOpen() const { return handle_ != nullptr; }
  // Another holder of the same open file, for forcing it to disk from another thread: the
  // system's file stays open until every holder has closed it.
  AppendFile Share() const;
  // The file's length: what it held when opened plus what this object wrote.
  std::uint64_t Size() const { return size_; }

  // Writes all bytes with no buffering of its own. When only part of them could be written the
  // file is cut back to its previous length, so it never ends in a torn line.
  std::error_code Append(std::string_view bytes);
  // Reads up to `count` bytes from `offset` into `out` (fewer at the end of the file).
  std::error_code ReadAt(std::uint64_t offset, std::size_t count, std::string& out) const;
  // Forces what was written to the disk. A device that cannot be synced is not an error.
  std::error_code Sync();
  // An error when the path no longer names the open file, since writes to an unlinked file
  // succeed but reach nothing the user can open: "No such file or directory" when it was
  // removed, RecordingError::Replaced when another file now stands there.
  // Forcing and this check may run on another thread than the writes.
  std::error_code CheckStillNamed() const;
  void Close();

 private:
  struct Handle;
  std::shared_ptr<const Handle> handle_;
  std::uint64_t size_ = 0;
};

}  // namespace kestrova
