// Reading a settings file whole and replacing it atomically: POSIX calls where the store runs on
// every measurement pass, the standard library on Windows, where only the tests use this store.
#include "app/settings_file_io.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#include <iterator>
#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrova {

#ifndef _WIN32

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text,
                             unsigned& mode) {
  text.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? FileReadResult::kMissing
                                                           : FileReadResult::kFailed;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileReadResult::kFailed;
  }
  mode = static_cast<unsigned>(info.st_mode & 0777);
  // One byte more than the size: a read that stops short exactly at the size is the whole
  // file (it is only ever replaced, never written in place), which spares a read to see the end.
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

// A reader sees either the old text or the new, never a part or an empty file.
bool ReplaceFileAtomically(const std::filesystem::path& folder,
                           const std::filesystem::path& path, std::string_view bytes,
                           unsigned mode, bool durable, bool& folderMissing) {
  folderMissing = false;
  // On POSIX a path's native text is its bytes as given: no conversion on the way.
  const std::string temporary =
      (folder / ("." + path.filename().native() + "." + std::to_string(::getpid()) + ".tmp"))
          .native();
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  if (fd < 0) {
    folderMissing = errno == ENOENT || errno == ENOTDIR;
    return false;
  }
  bool written = WriteAll(fd, bytes) && (!durable || ::fsync(fd) == 0);
  written = (::close(fd) == 0) && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return !durable || SyncFolder(folder);
}

unsigned NewFileMode() { return 0666; }

#else

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::string& text,
                             unsigned& mode) {
  text.clear();
  mode = 0;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return error ? FileReadResult::kFailed : FileReadResult::kMissing;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileReadResult::kFailed;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? FileReadResult::kFailed : FileReadResult::kRead;
}

bool ReplaceFileAtomically(const std::filesystem::path& folder,
                           const std::filesystem::path& path, std::string_view bytes, unsigned,
                           bool, bool& folderMissing) {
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
unsigned NewFileMode() { return 0; }

#endif

}  // namespace kestrova
