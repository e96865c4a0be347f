// Reading a calibration file from the file system: only a regular file, never waiting for a
// writer, and never more than a valid file holds.
#include "calibration/cal_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "settings/utf8_path.h"

namespace kestrova {

namespace {

CalFileAccess AccessAfterFailedOpen(int error) {
  return error == ENOENT || error == ENOTDIR ? CalFileAccess::Missing : CalFileAccess::Unreadable;
}

}  // namespace

CalFileBytes ReadCalFileBytes(const std::string& path) {
  CalFileBytes result;
  if (path.empty()) return result;
#ifdef _WIN32
  std::wstring wide;
  try {
    wide = PathFromUtf8(path).wstring();
  } catch (const std::exception&) {
    return result;  // not UTF-8: no such file
  }
  const int handle = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (handle < 0) {
    const int error = errno;
    // Windows refuses to open a folder as a file (EACCES): a folder counts as no file.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const bool isFolder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    result.access = isFolder ? CalFileAccess::Missing : AccessAfterFailedOpen(error);
    return result;
  }
  struct _stat64 info {};
  const bool statted = _fstat64(handle, &info) == 0;
  const bool folder = statted && (info.st_mode & _S_IFMT) == _S_IFDIR;
  const bool regular = statted && (info.st_mode & _S_IFMT) == _S_IFREG;
  const auto readSome = [handle](char* into, std::size_t size) {
    return static_cast<long long>(_read(handle, into, static_cast<unsigned>(size)));
  };
  const auto closeIt = [handle] { _close(handle); };
#else
  // Not blocking in the open: a FIFO would wait there for a writer that never comes.
  const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) {
    result.access = AccessAfterFailedOpen(errno);
    return result;
  }
  struct stat info {};
  const bool statted = ::fstat(handle, &info) == 0;
  const bool folder = statted && S_ISDIR(info.st_mode);
  const bool regular = statted && S_ISREG(info.st_mode);
  const auto readSome = [handle](char* into, std::size_t size) {
    return static_cast<long long>(::read(handle, into, size));
  };
  const auto closeIt = [handle] { ::close(handle); };
#endif
  if (!regular) {
    closeIt();
    result.access = folder ? CalFileAccess::Missing : CalFileAccess::NotAFile;
    return result;
  }
  result.bytes.resize(kMaxCalFileBytes);
  std::size_t filled = 0;
  while (filled < result.bytes.size()) {
    const long long count = readSome(result.bytes.data() + filled, result.bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      closeIt();
      result.bytes.clear();
      result.access = CalFileAccess::Unreadable;
      return result;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  closeIt();
  result.bytes.resize(filled);
  result.access = CalFileAccess::Read;
  return result;
}

}  // namespace kestrova
