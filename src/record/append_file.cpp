// A file opened for appending whose every write goes straight to the operating system, with an
// explicit force to disk: POSIX calls, or the C runtime's on Windows with a UTF-16 path.
#include "record/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "settings/utf8_path.h"

namespace kestrova {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

AppendFile::~AppendFile() { Close(); }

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
  // Shared for reading only: a spreadsheet may look at the file, nothing may delete it.
  const int handle =
      _wsopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
              _S_IREAD | _S_IWRITE);
  if (handle < 0) return LastError();
  const long long length = _filelengthi64(handle);
  if (length < 0) {
    const std::error_code error = LastError();
    _close(handle);
    return error;
  }
  size_ = static_cast<std::uint64_t>(length);
#else
  const int handle = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (handle < 0) return LastError();
  struct stat info {};
  if (::fstat(handle, &info) != 0) {
    const std::error_code error = LastError();
    ::close(handle);
    return error;
  }
  size_ = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
#endif
  handle_ = handle;
  path_ = utf8Path;
  return {};
}

std::error_code AppendFile::Append(std::string_view bytes) {
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::size_t done = 0;
  std::error_code error;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
#ifdef _WIN32
    const unsigned int chunk =
        static_cast<unsigned int>(std::min<std::size_t>(left, std::numeric_limits<int>::max()));
    const int written = _write(handle_, bytes.data() + done, chunk);
#else
    const ssize_t written = ::write(handle_, bytes.data() + done, left);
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
    (void)_chsize_s(handle_, static_cast<long long>(size_));
#else
    (void)::ftruncate(handle_, static_cast<off_t>(size_));
#endif
  }
  return error;
}

std::error_code AppendFile::Sync() {
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
#ifdef _WIN32
  if (_commit(handle_) != 0) return LastError();
#else
#ifdef __linux__
  const int result = ::fdatasync(handle_);  // the length is synced too; the times need not be
#else
  const int result = ::fsync(handle_);
#endif
  if (result != 0 && errno != EINVAL) return LastError();
#endif
  return {};
}

std::error_code AppendFile::CheckStillNamed() const {
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
#ifndef _WIN32
  struct stat named {};
  struct stat open {};
  if (::stat(path_.c_str(), &named) != 0) return LastError();
  if (::fstat(handle_, &open) != 0) return LastError();
  if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
#endif
  // On Windows the open file cannot be deleted or replaced (see Open).
  return {};
}

void AppendFile::Close() {
  if (handle_ < 0) return;
#ifdef _WIN32
  _close(handle_);
#else
  ::close(handle_);
#endif
  handle_ = -1;
  size_ = 0;
  path_.clear();
}

}  // namespace kestrova
