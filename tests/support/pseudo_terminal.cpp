// A pseudo-terminal pair for tests: the program opens the device path as its meter's serial
// port; the test writes the meter's bytes to the master side in the pieces it chooses.
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrova::testing {

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    close(master_);
    master_ = -1;
    return;
  }
  devicePath_ = ptsname(master_);
  // Raw mode on the device side, so CR and LF reach the reader as they were sent.
  keepAlive_ = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keepAlive_ >= 0) {
    termios settings{};
    if (tcgetattr(keepAlive_, &settings) == 0) {
      cfmakeraw(&settings);
      tcsetattr(keepAlive_, TCSANOW, &settings);
    }
  }
}

PseudoTerminal::~PseudoTerminal() {
  if (keepAlive_ >= 0) close(keepAlive_);
  if (master_ >= 0) close(master_);
}

bool PseudoTerminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool PseudoTerminal::HeldOpenBy(int pid) const {
  const std::filesystem::path folder =
      pid == 0 ? std::filesystem::path("/proc/self/fd")
               : std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (pid == 0 && entry.path().filename() == std::to_string(keepAlive_)) continue;
    std::error_code linkError;
    const auto target = std::filesystem::read_symlink(entry.path(), linkError);
    if (!linkError && target == devicePath_) return true;
  }
  return false;
}

}  // namespace kestrova::testing
