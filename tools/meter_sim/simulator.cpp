// The meter simulator: opens a pseudo-terminal, streams the meter's lines on its master side,
// and stops on a signal, at the end of scripted input, or when its reader goes away.
#include "simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kestrova::sim {

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signalNumber) { stopSignal = signalNumber; }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a signal must wake the poll
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed standard output must not kill it
}

int ToMilliseconds(Clock::duration duration) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return static_cast<int>(std::clamp<long long>(milliseconds, 0, 1000));
}

enum class WriteResult { Written, Dropped, HungUp, Stopped };

class Simulator {
 public:
  explicit Simulator(const Options& options)
      : options_(options),
        noise_(options.noise.value_or(options.source == CountSource::Stdin ? 0 : 2)),
        random_(std::random_device{}()) {}

  ~Simulator() {
    if (!linkMade_.empty()) {
      // Only remove the link when it still points at this run's device.
      std::array<char, 4096> target{};
      const ssize_t size = readlink(linkMade_.c_str(), target.data(), target.size() - 1);
      if (size > 0 && std::string_view(target.data(), static_cast<std::size_t>(size)) == device_) {
        unlink(linkMade_.c_str());
      }
    }
    if (master_ >= 0) close(master_);
  }

  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  int Run() {
    if (!OpenTerminal() || !MakeLink()) return 1;
    std::printf("DEVICE %s\n", device_.c_str());
    if (!options_.quiet) {
      const std::string& target = options_.linkPath.empty() ? device_ : options_.linkPath;
      std::printf(
          "meter-sim: %s; point a COM number at it, e.g. KESTROVA_COM1=%s kestrova "
          "(Ctrl+C stops)\n",
          Describe().c_str(), target.c_str());
    }
    std::fflush(stdout);

    // The meter greets once when it starts.
    if (Send(BannerLine()) == WriteResult::Stopped) return Finish();

    const Clock::time_point start = Clock::now();
    const auto period =
        std::chrono::duration_cast<Clock::duration>(Seconds(1.0 / options_.linesPerSecond));
    Clock::time_point nextLine = start;
    bool inputEnded = false;

    while (stopSignal == 0) {
      const Clock::time_point now = Clock::now();
      if (!WatchReader(now)) break;
      DiscardReaderOutput();

      if (options_.source == CountSource::Stdin) {
        if (inputEnded) {
          WaitForReaderToTakeInput();
          break;
        }
      } else if (now >= nextLine) {
        // While the reader is away nothing is sent, so it does not find old lines on return.
        if (!hungUp_) {
          const double elapsed = Seconds(now - start).count();
          const int level =
              options_.source == CountSource::Sweep
                  ? SweepCount(options_.sweepFrom, options_.sweepTo, options_.sweepSeconds, elapsed)
                  : options_.count;
          if (Send(CountLine(std::to_string(WithNoise(level)))) == WriteResult::Stopped) break;
        }
        nextLine += period;
        // Behind by more than a second (a stalled reader, a suspended process): start afresh
        // instead of sending a burst.
        if (Clock::now() - nextLine > std::chrono::seconds(1)) nextLine = Clock::now() + period;
      }

      // Sleep until the next line is due, the input has a line, or at most 50 ms so that a
      // reader's coming and going is noticed.
      Clock::duration wait = std::chrono::milliseconds(50);
      if (options_.source != CountSource::Stdin) {
        wait = std::min(wait, std::max(Clock::duration::zero(), nextLine - Clock::now()));
      }
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const bool readInput = options_.source == CountSource::Stdin;
      const int ready = poll(readInput ? &input : nullptr, readInput ? 1 : 0, ToMilliseconds(wait));
      if (ready > 0 && (input.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (!ReadInput()) inputEnded = true;
      }
    }
    return Finish();
  }

 private:
  bool OpenTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return Fail("cannot open a pseudo-terminal");
    }
    const char* name = ptsname(master_);
    if (name == nullptr) return Fail("cannot name the pseudo-terminal");
    device_ = name;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    // Raw mode, set through the master: the reader gets every byte as sent (no CR to LF, no
    // echo back to this side), whatever mode the reader itself sets.
    termios mode{};
    if (tcgetattr(master_, &mode) == 0) {
      cfmakeraw(&mode);
      cfsetispeed(&mode, B38400);
      cfsetospeed(&mode, B38400);
      tcsetattr(master_, TCSANOW, &mode);
    }
    return true;
  }

  bool MakeLink() {
    if (options_.linkPath.empty()) return true;
    struct stat existing {};
    if (lstat(options_.linkPath.c_str(), &existing) == 0) {
      if (!S_ISLNK(existing.st_mode)) {
        return Fail(options_.linkPath + " exists and is not a symbolic link; not replacing it");
      }
      unlink(options_.linkPath.c_str());  // a link left by an earlier run
    }
    if (symlink(device_.c_str(), options_.linkPath.c_str()) != 0) {
      return Fail("cannot make the link " + options_.linkPath);
    }
    linkMade_ = options_.linkPath;
    return true;
  }

  std::string Describe() const {
    const std::string noise = noise_ > 0 ? " +-" + std::to_string(noise_) : "";
    const std::string rate =
        " at " + std::to_string(static_cast<long long>(std::lround(options_.linesPerSecond))) +
        " lines/s";
    switch (options_.source) {
      case CountSource::Constant:
        return "sending " + std::to_string(options_.count) + noise + rate;
      case CountSource::Sweep:
        return "sweeping " + std::to_string(options_.sweepFrom) + " to " +
               std::to_string(options_.sweepTo) + noise + rate;
      case CountSource::Stdin:
        break;
    }
    return "sending the counts read from standard input";
  }

  // Tracks the reader through the master's hang-up flag, which is raised once every opener of
  // the device has closed it. Before the first open it stays down, so the simulator waits for
  // its first reader however long that takes. False when it is time to stop.
  bool WatchReader(Clock::time_point now) {
    pollfd master{master_, POLLOUT, 0};
    poll(&master, 1, 0);
    const bool hangUp = (master.revents & POLLHUP) != 0;
    if (!hangUp) {
      if (hungUp_) Log("a reader opened the device again");
      hungUp_ = false;
      readerMayCome_ = true;
      return true;
    }
    // Some systems raise the flag before the first open too: only a fall counts as a start.
    if (!readerMayCome_) return true;
    if (!hungUp_) {
      hungUp_ = true;
      hungUpSince_ = now;
      Log("the reader closed the device");
    }
    if (options_.stay) return true;
    if (Seconds(now - hungUpSince_).count() >= options_.lingerSeconds) {
      Log("the reader went away; stopping");
      return false;
    }
    return true;
  }

  // Nothing the reader writes means anything to the meter; keep the way clear.
  void DiscardReaderOutput() {
    std::array<char, 4096> discard{};
    while (read(master_, discard.data(), discard.size()) > 0) {
    }
  }

  // Reads what standard input has; false at its end or at "quit".
  bool ReadInput() {
    std::array<char, 4096> chunk{};
    const ssize_t size = read(STDIN_FILENO, chunk.data(), chunk.size());
    if (size < 0) return errno == EINTR || errno == EAGAIN;
    if (size == 0) {
      if (!pendingInput_.empty()) Command(pendingInput_);  // a last line without its line feed
      pendingInput_.clear();
      return false;
    }
    pendingInput_.append(chunk.data(), static_cast<std::size_t>(size));
    std::size_t lineEnd = 0;
    while ((lineEnd = pendingInput_.find('\n')) != std::string::npos) {
      const std::string line = pendingInput_.substr(0, lineEnd);
      pendingInput_.erase(0, lineEnd + 1);
      if (!Command(line)) return false;
    }
    return true;
  }

  // One line of standard input; false for "quit".
  bool Command(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("raw ")) {
      const std::optional<std::string> bytes = DecodeEscapes(std::string_view(line).substr(4));
      if (!bytes) {
        Warn("bad escape in: " + line);
      } else {
        Send(*bytes);
      }
      return true;
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return true;
    const std::size_t last = line.find_last_not_of(" \t");
    const std::string word = line.substr(first, last - first + 1);
    if (word == "quit") return false;
    if (word == "banner") {
      Send(BannerLine());
    } else if (word.find_first_of(" \t") != std::string::npos) {
      Warn("one count or word per line, not: " + word);
    } else if (word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos) {
      Send(CountLine(std::to_string(WithNoise(std::stoi(word)))));
    } else {
      Send(CountLine(word));  // any other word is sent as it is: a script may test bad tokens
    }
    return true;
  }

  // After the end of the input, the bytes already written still wait in the device; closing
  // it now would throw them away. Waits until the reader has taken them, it has gone, or the
  // linger time is over.
  void WaitForReaderToTakeInput() {
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(Seconds(options_.lingerSeconds));
    // The count of waiting bytes can be asked only on the device side; a reader that asked for
    // exclusive use keeps us out, and then the whole linger time is waited.
    const int peer = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Written bytes reach the device's queue a little later, so the queue must be seen empty
    // a few times in a row, and not before a short settling time.
    const Clock::time_point settled = Clock::now() + std::chrono::milliseconds(100);
    int emptyChecks = 0;
    while (stopSignal == 0 && Clock::now() < until) {
      if (peer >= 0) {
        int waiting = 0;
        const bool empty = ioctl(peer, FIONREAD, &waiting) == 0 && waiting == 0;
        emptyChecks = empty ? emptyChecks + 1 : 0;
        if (emptyChecks >= 3 && Clock::now() >= settled) break;
      } else {
        pollfd master{master_, POLLOUT, 0};
        poll(&master, 1, 0);
        if ((master.revents & POLLHUP) != 0 && readerMayCome_) break;
      }
      poll(nullptr, 0, 10);
    }
    if (peer >= 0) close(peer);
  }

  int WithNoise(int level) {
    if (noise_ == 0) return level;
    std::uniform_int_distribution<int> offset(-noise_, noise_);
    return std::max(0, level + offset(random_));
  }

  // Writes the bytes whole or in chunks. A reader that does not read fills the device's buffer;
  // then the rest of the line is dropped rather than waited for without end.
  WriteResult Send(std::string_view bytes) {
    const std::size_t chunk = options_.chunk == 0 ? bytes.size() : options_.chunk;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const std::size_t pieceEnd = std::min(bytes.size(), sent + chunk);
      while (sent < pieceEnd) {
        if (stopSignal != 0) return WriteResult::Stopped;
        const ssize_t written = write(master_, bytes.data() + sent, pieceEnd - sent);
        if (written > 0) {
          sent += static_cast<std::size_t>(written);
          continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return WriteResult::HungUp;
        pollfd master{master_, POLLOUT, 0};
        const int ready = poll(&master, 1, 100);
        if (ready <= 0 || (master.revents & POLLOUT) == 0) {
          if (!dropping_) Log("the reader is not reading; dropping lines");
          dropping_ = true;
          return WriteResult::Dropped;
        }
      }
      if (sent < bytes.size() && options_.gapMilliseconds > 0.0) {
        poll(nullptr, 0, static_cast<int>(std::lround(options_.gapMilliseconds)));
      }
    }
    if (dropping_) Log("the reader reads again");
    dropping_ = false;
    return WriteResult::Written;
  }

  int Finish() {
    if (stopSignal != 0) Log("stopped by signal " + std::to_string(stopSignal));
    return 0;
  }

  void Log(const std::string& message) const {
    if (!options_.quiet) std::fprintf(stderr, "meter-sim: %s\n", message.c_str());
  }
  static void Warn(const std::string& message) {
    std::fprintf(stderr, "meter-sim: %s\n", message.c_str());
  }
  static bool Fail(const std::string& message) {
    std::fprintf(stderr, "meter-sim: %s: %s\n", message.c_str(), std::strerror(errno));
    return false;
  }

  const Options& options_;
  const int noise_;
  std::mt19937 random_;
  int master_ = -1;
  std::string device_;
  std::string linkMade_;
  std::string pendingInput_;
  bool readerMayCome_ = false;  // the hang-up flag has been seen down
  bool hungUp_ = false;
  Clock::time_point hungUpSince_{};
  bool dropping_ = false;
};

}  // namespace

std::string BannerLine() { return "\r\nVUXNEL V1.0 simulated"; }

std::string CountLine(std::string_view token) { return "\r\n" + std::string(token) + " counts"; }

int SweepCount(int from, int to, double seconds, double elapsedSeconds) {
  if (!(seconds > 0.0)) return from;
  const double phase = std::fmod(std::max(0.0, elapsedSeconds) / seconds, 2.0);
  const double share = phase <= 1.0 ? phase : 2.0 - phase;
  return static_cast<int>(std::lround(from + (to - from) * share));
}

std::optional<std::string> DecodeEscapes(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r':
        bytes.push_back('\r');
        break;
      case 'n':
        bytes.push_back('\n');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case 's':
        bytes.push_back(' ');
        break;
      case '\\':
        bytes.push_back('\\');
        break;
      case 'x': {
        const std::string hex(text.substr(i + 1, 2));
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
          return std::nullopt;
        }
        bytes.push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return bytes;
}

int RunSimulator(const Options& options) {
  InstallSignalHandlers();
  Simulator simulator(options);
  return simulator.Run();
}

}  // namespace kestrova::sim
