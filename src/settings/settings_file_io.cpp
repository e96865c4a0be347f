// Reading a settings file whole and replacing it atomically: POSIX calls where the store runs on
// every measurement pass, the standard library on Windows, where only the tests use this store.
#include "settings/settings_file_io.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#include <iterator>
#include <random>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#endif

namespace kestrova {

#ifndef _WIN32

namespace {

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp StampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::int64_t>(info.st_size);
  stamp.modified = Nanoseconds(info.st_mtim);
  stamp.changed = Nanoseconds(info.st_ctim);
  stamp.mode = static_cast<unsigned>(info.st_mode & 0777);
  return stamp;
}

// Local file systems that stamp every change with the kernel's own clock. Network and user-space
// file systems may cache or take times from elsewhere, so their stamps prove nothing.
bool KeepsTrustworthyStamps(int fd) {
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // F2FS
    case 0x794C7630UL:  // overlay
      return true;
    default:
      return false;
  }
}

// The clock the kernel stamps files with, read now.
std::int64_t SystemClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

}  // namespace

std::optional<FileStamp> CurrentStamp(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return StampOf(info);
}

bool StampShowsLaterChanges(const FileStamp& stamp, std::int64_t readAt) {
  // Three ticks of the coarsest clock a kernel stamps with (100 Hz); whole seconds where the file
  // system keeps no finer times.
  const bool wholeSeconds =
      stamp.modified % 1'000'000'000 == 0 && stamp.changed % 1'000'000'000 == 0;
  const std::int64_t margin = wholeSeconds ? 2'000'000'000 : 30'000'000;
  // The status-change time moves on every change and cannot be set back, unlike the other.
  return std::max(stamp.modified, stamp.changed) < readAt - margin;
}

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text, unsigned& mode,
                             std::optional<FileStamp>* provingStamp) {
  text.clear();
  if (provingStamp != nullptr) provingStamp->reset();
  const std::int64_t readAt = provingStamp != nullptr ? SystemClockNow() : 0;
  // Without blocking: opening a FIFO put in the file's place would wait for a writer forever.
  // Only a regular file is read, and for one O_NONBLOCK changes nothing.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return (errno == ENOENT || errno == ENOTDIR) ? FileReadResult::kMissing
                                                 : FileReadResult::kFailed;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileReadResult::kFailed;
  }
  mode = static_cast<unsigned>(info.st_mode & 0777);
  // One byte more than the size: a read that stops short exactly at the size is the whole
  // file (the store replaces it, never writes it in place), which spares a read to see the end.
  const auto size = static_cast<std::size_t>(info.st_size);
  text.resize(size + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(text.size() * 2);
    ssize_t count = ::read(fd, text.data() + filled, text.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return FileReadResult::kFailed;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
    if (filled == size && text.size() == size + 1) break;
  }
  if (provingStamp != nullptr && filled == size) {
    const FileStamp stamp = StampOf(info);
    if (StampShowsLaterChanges(stamp, readAt) && KeepsTrustworthyStamps(fd)) *provingStamp = stamp;
  }
  ::close(fd);
  text.resize(filled);
  return FileReadResult::kRead;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

bool SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

namespace {

// ".<file>.<process>.tmp": the name of a new file between its writing and its rename. The process
// number tells a later writer whether the one that made it is still alive.
std::string TemporaryName(const std::filesystem::path& path) {
  std::string name = ".";
  name += path.filename().native();  // on POSIX the bytes as given: no conversion on the way
  name += '.';
  name += std::to_string(::getpid());
  name += ".tmp";
  return name;
}

// The process number in a temporary's name: "<process>.tmp" after the prefix.
std::optional<long> WriterOf(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  name.remove_prefix(prefix.size());
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  name.remove_suffix(kSuffix.size());
  if (name.empty() || name.size() > 18 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stol(std::string(name));
}

// Renames the written file `fd`, named `temporary`, over `path`; closes `fd` either way.
bool PutInPlace(int fd, const std::string& temporary, const std::filesystem::path& path) {
  const bool closed = ::close(fd) == 0;
  if (!closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

// The new text is written beside the old file under a temporary name and renamed over it, so
// that a reader sees either the old text or the new, never a part or an empty file.
bool ReplaceFileAtomically(const std::filesystem::path& folder, const std::filesystem::path& path,
                           std::string_view bytes, unsigned mode, bool durable,
                           bool& folderMissing) {
  folderMissing = false;
  const std::string temporary = (folder / TemporaryName(path)).native();
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  if (fd < 0) {
    folderMissing = errno == ENOENT || errno == ENOTDIR;
    return false;
  }
  if (!WriteAll(fd, bytes) || (durable && ::fsync(fd) != 0)) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  return PutInPlace(fd, temporary, path) && (!durable || SyncFolder(folder));
}

void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::filesystem::path& path) {
  DIR* entries = ::opendir(folder.c_str());
  if (entries == nullptr) return;
  const std::string prefix = "." + path.filename().native() + ".";
  const long self = ::getpid();
  while (const dirent* entry = ::readdir(entries)) {
    const std::optional<long> writer = WriterOf(entry->d_name, prefix);
    if (!writer || *writer == self || *writer <= 0) continue;
    if (::kill(static_cast<pid_t>(*writer), 0) != 0 && errno == ESRCH) {
      ::unlinkat(::dirfd(entries), entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

unsigned NewFileMode() { return 0666; }

#else

// No stamps here: every write reads the file first.
std::optional<FileStamp> CurrentStamp(const std::filesystem::path&) { return std::nullopt; }
bool StampShowsLaterChanges(const FileStamp&, std::int64_t) { return false; }

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text, unsigned& mode,
                             std::optional<FileStamp>* provingStamp) {
  text.clear();
  mode = 0;
  if (provingStamp != nullptr) provingStamp->reset();
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    return std::filesystem::status_known(status) ? FileReadResult::kMissing
                                                 : FileReadResult::kFailed;
  }
  if (!std::filesystem::is_regular_file(status)) return FileReadResult::kFailed;
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileReadResult::kFailed;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? FileReadResult::kFailed : FileReadResult::kRead;
}

bool ReplaceFileAtomically(const std::filesystem::path& folder, const std::filesystem::path& path,
                           std::string_view bytes, unsigned, bool, bool& folderMissing) {
  static const unsigned long long tag = std::random_device{}();
  std::error_code error;
  folderMissing = !std::filesystem::is_directory(folder, error);
  if (folderMissing) return false;
  std::filesystem::path temporary = path;
  temporary += "." + std::to_string(tag) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

bool SyncFolder(const std::filesystem::path&) { return true; }

// Temporaries here carry no process number; a killed writer is not a case on Windows.
void RemoveStaleTemporaries(const std::filesystem::path&, const std::filesystem::path&) {}
unsigned NewFileMode() { return 0; }

#endif

}  // namespace kestrova
