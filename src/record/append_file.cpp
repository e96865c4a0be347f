// A file opened for appending whose every write goes straight to the operating system, with an
// explicit force to disk: POSIX calls, or the C runtime's on Windows with a UTF-16 path.
#include "record/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "record/recording_error.h"
#include "settings/utf8_path.h"

namespace kestrova {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

struct AppendFile::Handle {
  Handle(int openFd, std::string openPath) : fd(openFd), path(std::move(openPath)) {}
  ~Handle() {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  const int fd;
  const std::string path;
};

AppendFile::AppendFile() = default;
AppendFile::~AppendFile() = default;
AppendFile::AppendFile(AppendFile&&) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&&) noexcept = default;

AppendFile AppendFile::Share() const {
  AppendFile shared;
  shared.handle_ = handle_;
  shared.size_ = size_;
  return shared;
}

std::error_code AppendFile::Open(const std::string& utf8Path) {
  Close();
#ifdef _WIN32
  std::wstring wide;
  try {
    wide = PathFromUtf8(utf8Path).wstring();
  } catch (const std::exception&) {
    wide.clear();  // not UTF-8: no name the system can open
  }
  if (wide.empty()) return std::make_error_code(std::errc::invalid_argument);
  // Shared for reading only: a spreadsheet may look at the file, nothing may delete it. Opened
  // for reading too, so that the recorder can see what an existing file holds.
  const int handle =
      _wsopen(wide.c_str(), _O_RDWR | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
              _S_IREAD | _S_IWRITE);
  if (handle < 0) return LastError();
  struct _stati64 info {};
  if (_fstati64(handle, &info) != 0) {
    const std::error_code error = LastError();
    _close(handle);
    return error;
  }
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {  // a device name such as NUL or COM1
    _close(handle);
    return make_error_code(RecordingError::NotRegularFile);
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
#else
  // Without blocking: a FIFO in the file's place would hold the open until a reader came, and a
  // device until its line was up. Opened for reading too, so that the recorder can see what an
  // existing file holds.
  const int handle = ::open(utf8Path.c_str(),
                            O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (handle < 0) {
    const std::error_code error = LastError();
    // What refused the open may be no file at all (a FIFO nobody reads says "No such device").
    struct stat named {};
    if (::stat(utf8Path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) &&
        !S_ISDIR(named.st_mode)) {
      return make_error_code(RecordingError::NotRegularFile);
    }
    return error;
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0) {
    const std::error_code error = LastError();
    ::close(handle);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(handle);
    return make_error_code(RecordingError::NotRegularFile);
  }
  // A regular file never blocks; the flag goes so that the writes behave as they always have.
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const std::error_code error = LastError();
    ::close(handle);
    return error;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
#endif
  handle_ = std::make_shared<const Handle>(handle, utf8Path);
  return {};
}

std::error_code AppendFile::Append(std::string_view bytes) {
  if (!handle_) return std::make_error_code(std::errc::bad_file_descriptor);
  const int fd = handle_->fd;
  std::size_t done = 0;
  std::error_code error;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
#ifdef _WIN32
    const unsigned int chunk =
        static_cast<unsigned int>(std::min<std::size_t>(left, std::numeric_limits<int>::max()));
    const int written = _write(fd, bytes.data() + done, chunk);
#else
    const ssize_t written = ::write(fd, bytes.data() + done, left);
#endif
    if (written < 0) {
      if (errno == EINTR) continue;
      error = LastError();
      break;
    }
    if (written == 0) {
      error = std::make_error_code(std::errc::io_error);
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  if (!error) {
    size_ += bytes.size();
    return {};
  }
  if (done > 0) {
    // Best effort: the failure is reported either way.
#ifdef _WIN32
    (void)_chsize_s(fd, static_cast<long long>(size_));
#else
    if (::ftruncate(fd, static_cast<off_t>(size_)) != 0) return error;
#endif
  }
  return error;
}

std::error_code AppendFile::ReadAt(std::uint64_t offset, std::size_t count,
                                   std::string& out) const {
  out.clear();
  if (!handle_) return std::make_error_code(std::errc::bad_file_descriptor);
  const int fd = handle_->fd;
  out.resize(count);
  std::size_t done = 0;
  while (done < count) {
#ifdef _WIN32
    // The writes append whatever the position, so moving it here disturbs none of them.
    if (_lseeki64(fd, static_cast<long long>(offset + done), SEEK_SET) < 0) break;
    const int got = _read(fd, out.data() + done,
                          static_cast<unsigned int>(std::min<std::size_t>(
                              count - done, std::numeric_limits<int>::max())));
#else
    const ssize_t got =
        ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
#endif
    if (got < 0) {
      if (errno == EINTR) continue;
      const std::error_code error = LastError();
      out.clear();
      return error;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  return {};
}

std::error_code AppendFile::Sync() {
  if (!handle_) return std::make_error_code(std::errc::bad_file_descriptor);
  const int fd = handle_->fd;
#ifdef _WIN32
  if (_commit(fd) != 0) return LastError();
#else
#ifdef __linux__
  const int result = ::fdatasync(fd);  // the length is synced too; the times need not be
#else
  const int result = ::fsync(fd);
#endif
  if (result != 0 && errno != EINVAL) return LastError();
#endif
  return {};
}

std::error_code AppendFile::CheckStillNamed() const {
  if (!handle_) return std::make_error_code(std::errc::bad_file_descriptor);
#ifndef _WIN32
  struct stat named {};
  struct stat open {};
  if (::stat(handle_->path.c_str(), &named) != 0) return LastError();
  if (::fstat(handle_->fd, &open) != 0) return LastError();
  // The path is there but leads elsewhere: a file moved over it, or a link to another file.
  if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
    return make_error_code(RecordingError::Replaced);
  }
#endif
  // On Windows the open file cannot be deleted or replaced (see Open).
  return {};
}

void AppendFile::Close() {
  // The system's file is closed when its last sharer lets go.
  handle_.reset();
  size_ = 0;
}

}  // namespace kestrova
