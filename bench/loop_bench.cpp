// The measurement loop as the user runs it: the real window, store and loop against the meter
// simulator. Prints passes per second, processor time, memory growth and line-to-"Reading" delay.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/app_context.h"
#include "app/ini_settings_store.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/prompter.h"
#include "app/settings_store.h"
#include "bench_support.h"
#include "calibration/cal_file.h"
#include "measure/delay.h"
#include "measure/measurement_loop.h"

extern char** environ;

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

struct Options {
  double seconds = 30.0;      // the measuring run (rate, processor time, memory)
  double bareSeconds = -1.0;  // the bare Delay(5) loop; default: as long as the measuring run
  int changes = 200;          // count changes timed for the delay figure
  int rate = 100;             // lines per second from the simulator
  std::string simulator;      // default: meter-sim beside this program
  std::string sweep;          // the simulator's --sweep A:B:SECONDS; default a steady level
  bool hidden = false;        // leave the window unshown: the figures without painting
};

void PrintUsage() {
  std::printf(
      "Usage: loop_bench [--seconds N | --minutes N] [--bare-seconds N] [--changes N]\n"
      "                  [--rate LINES] [--sweep A:B:SECONDS] [--simulator PATH] [--hidden]\n"
      "  --seconds N       length of the measuring run (default 30)\n"
      "  --minutes N       the same in minutes (the memory figure is meant for 10)\n"
      "  --bare-seconds N  length of the bare Delay(5) loop, half before and half after the\n"
      "                    measuring run (default: as long as the measuring run)\n"
      "  --changes N       count changes timed for the line-to-\"Reading\" delay (default 200)\n"
      "  --rate LINES      lines per second the simulator sends (default 100)\n"
      "  --sweep A:B:S     the simulator sweeps between counts A and B, S seconds each way,\n"
      "                    so the level changes on every line (default: a steady 2519 +-2)\n"
      "  --simulator PATH  the meter simulator (default: meter-sim beside this program)\n"
      "  --hidden          do not show the window (nothing is painted), to see its share\n"
      "The store and working folders are made under $TMPDIR (default /tmp).\n");
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      PrintUsage();
      std::exit(0);
    }
    if (argument == "--hidden") {
      options.hidden = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    const bool isNumber = end != value && *end == '\0' && number >= 0.0;
    if (argument == "--seconds" && isNumber) {
      options.seconds = number;
    } else if (argument == "--minutes" && isNumber) {
      options.seconds = number * 60.0;
    } else if (argument == "--bare-seconds" && isNumber) {
      options.bareSeconds = number;
    } else if (argument == "--changes" && isNumber) {
      options.changes = static_cast<int>(number);
    } else if (argument == "--rate" && isNumber && number >= 1.0) {
      options.rate = static_cast<int>(number);
    } else if (argument == "--sweep") {
      options.sweep = value;
    } else if (argument == "--simulator") {
      options.simulator = value;
    } else {
      return std::nullopt;
    }
  }
  if (options.bareSeconds < 0.0) options.bareSeconds = options.seconds;
  if (options.simulator.empty()) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    options.simulator = (self.parent_path() / "meter-sim").string();
  }
  return options;
}

// Resident memory of this process in bytes, from /proc/self/status.
long long ResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) {
      return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    }
  }
  return -1;
}

// User plus system time of this process.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto toSeconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

double ThreadProcessorSeconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

template <typename Number>
double Percentile(std::vector<Number> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least `share` of all at or below it.
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return static_cast<double>(values[std::clamp<std::size_t>(rank, 1, values.size()) - 1]);
}

// Answers every box with its first button and says on standard error what it was shown; the
// bench has no one to click.
class AnsweringPrompter final : public Prompter {
 public:
  PromptAnswer ShowMessage(const QString& text, PromptButtons buttons, PromptIcon) override {
    std::fprintf(stderr, "loop_bench: message shown: %s\n", text.toUtf8().constData());
    ++messages;
    return buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
  }
  std::optional<QString> ChooseFileToSave(const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> ChooseFileToOpen(const QString&, const QString&) override {
    return std::nullopt;
  }
  int messages = 0;
};

// Passes everything to the real store and keeps the last published "Reading" in memory, so that
// a change can be seen without reading the file back between passes.
class WatchedStore final : public SettingsStore {
 public:
  explicit WatchedStore(SettingsStore& inner) : inner_(inner) {}
  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override {
    return inner_.ReadSetting(application, section, key, defaultText);
  }
  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override {
    const bool reading = application == kPublishedApplication && key == "Reading";
    if (!reading) return inner_.WriteSetting(application, section, key, text);
    const Clock::time_point start = Clock::now();
    const double processorAtStart = ThreadProcessorSeconds();
    const bool written = inner_.WriteSetting(application, section, key, text);
    publishSeconds += Seconds(Clock::now() - start).count();
    publishProcessorSeconds += ThreadProcessorSeconds() - processorAtStart;
    if (text != lastReading) ++readingsChanged;
    if (written) lastReading.assign(text);
    ++readingsPublished;
    return written;
  }
  std::string lastReading;
  long long readingsPublished = 0;
  long long readingsChanged = 0;  // publications of another text than the one before
  // Time spent publishing "Reading", inside the loop as it runs.
  double publishSeconds = 0.0;
  double publishProcessorSeconds = 0.0;

 private:
  SettingsStore& inner_;
};

// The meter simulator as a child process, its standard input a pipe of ours.
class Simulator {
 public:
  Simulator(const std::string& program, const std::vector<std::string>& arguments) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipe(input) != 0 || pipe(output) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    if (spawned != 0) {
      pid_ = -1;
      close(output[0]);
      return;
    }
    // The first line is "DEVICE <path>"; with --quiet nothing else comes on standard output.
    std::string line;
    char character = 0;
    while (read(output[0], &character, 1) == 1 && character != '\n') line += character;
    output_ = output[0];
    if (line.starts_with("DEVICE ")) device_ = line.substr(7);
  }
  ~Simulator() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) close(output_);
  }
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const std::string& Device() const { return device_; }
  // One line of the simulator's --stdin script.
  bool Send(std::string_view line) const {
    std::string text(line);
    text += '\n';
    return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string device_;
};

struct BareFigures {
  long long passes = 0;
  double seconds = 0.0;
  double processorSeconds = 0.0;
};

BareFigures BareLoop(double seconds) {
  BareFigures figures;
  const double processorAtStart = ProcessorSeconds();
  const Clock::time_point start = Clock::now();
  const Clock::time_point until = start + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
  do {
    Delay(5);
    ++figures.passes;
  } while (Clock::now() < until);
  figures.seconds = Seconds(Clock::now() - start).count();
  figures.processorSeconds = ProcessorSeconds() - processorAtStart;
  return figures;
}

// The program's surroundings: a settings store folder and a working folder (the current
// folder from now on) with the default calibration file, so that start-up asks nothing.
class Folders {
 public:
  Folders() {
    QDir().mkpath(Config());
    const QString work = root_.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    QDir::setCurrent(work);
    QFile cal(QStringLiteral("Default.cal"));
    if (cal.open(QIODevice::WriteOnly)) cal.write(QByteArray::fromStdString(DefaultCalFileText()));
  }
  QString Config() const { return root_.filePath(QStringLiteral("config")); }

 private:
  QTemporaryDir root_;
};

// Everything the program has while it runs: the store, the context and the loaded parts with
// the main window, shown offscreen.
class RunningProgram {
 public:
  explicit RunningProgram(bool shown) {
    // A quick line where 2519 counts is 0.0 dBm and 913 is -40 dBm, on every range.
    for (int r = 1; r <= 4; ++r) {
      store_.WriteSetting("Kestrova", kSettingsSection, "ZerodBmRange" + std::to_string(r),
                          "2519");
      store_.WriteSetting("Kestrova", kSettingsSection, "Minus40dBmRange" + std::to_string(r),
                          "913");
    }
    context_.endProgram = [] {};
    program_ = std::make_unique<Program>(context_);
    program_->Load();
    if (shown) program_->Window().show();
  }

  MainWindow& Window() { return program_->Window(); }
  MeasurementLoop& Loop() { return program_->Loop(); }
  WatchedStore& Watched() { return watched_; }
  int Messages() const { return prompter_.messages; }

  // Clicks Start with the port pointing at `device`, and Stop after `seconds`; returns when
  // the loop has ended.
  void Measure(const std::string& device, double seconds) {
    qputenv("KESTROVA_COM1", QByteArray::fromStdString(device));
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, &Window(), [this] { Window().cmdStop->click(); });
    stop.start(static_cast<int>(seconds * 1000.0));
    Window().cmdContinuous->click();
  }

 private:
  Folders folders_;
  IniSettingsStore store_{folders_.Config().toStdString()};
  WatchedStore watched_{store_};
  AnsweringPrompter prompter_;
  AppContext context_{watched_, prompter_};
  std::unique_ptr<Program> program_;
};

struct RunFigures {
  long long passes = 0;        // from the first pass to the last
  double seconds = 0.0;        // between them
  double processorSeconds = 0.0;
  long long residentAtFirstPass = -1;
  long long residentAtEnd = -1;
  long long residentPeak = -1;
  long long publications = 0;  // of "Reading", and the time they took
  long long changedPublications = 0;
  double publishSeconds = 0.0;
  double publishProcessorSeconds = 0.0;
};

// The measuring run: the simulator streams a noisy constant count; every pass is counted.
RunFigures MeasuringRun(RunningProgram& program, const Options& options) {
  std::vector<std::string> level = {"--count", "2519", "--noise", "2"};
  if (!options.sweep.empty()) level = {"--sweep", options.sweep, "--noise", "0"};
  std::vector<std::string> arguments = {"--stay", "--quiet", "--rate", std::to_string(options.rate)};
  arguments.insert(arguments.end(), level.begin(), level.end());
  Simulator simulator(options.simulator, arguments);
  RunFigures figures;
  if (simulator.Device().empty()) {
    std::fprintf(stderr, "loop_bench: the simulator did not start: %s\n", options.simulator.c_str());
    return figures;
  }
  Clock::time_point firstPass;
  Clock::time_point lastPass;
  Clock::time_point nextReport;
  double processorAtFirstPass = 0.0;
  long long passes = 0;
  program.Loop().onPass = [&](std::optional<float>) {
    const Clock::time_point now = Clock::now();
    if (passes == 0) {
      firstPass = now;
      nextReport = now + std::chrono::minutes(1);
      processorAtFirstPass = ProcessorSeconds();
      figures.residentAtFirstPass = ResidentBytes();
      figures.residentPeak = figures.residentAtFirstPass;
    } else if (now >= nextReport) {
      // A long run shows how memory goes, not only where it ends.
      const long long resident = ResidentBytes();
      figures.residentPeak = std::max(figures.residentPeak, resident);
      std::printf("  after %4.0f s: %lld passes, resident %.2f MiB\n",
                  Seconds(now - firstPass).count(), passes, static_cast<double>(resident) / 1048576.0);
      std::fflush(stdout);
      nextReport += std::chrono::minutes(1);
    }
    lastPass = now;
    ++passes;
  };
  WatchedStore& watched = program.Watched();
  const long long publicationsBefore = watched.readingsPublished;
  const long long changedBefore = watched.readingsChanged;
  const double publishBefore = watched.publishSeconds;
  const double publishProcessorBefore = watched.publishProcessorSeconds;
  program.Measure(simulator.Device(), options.seconds);
  const double processorAtEnd = ProcessorSeconds();
  figures.publications = watched.readingsPublished - publicationsBefore;
  figures.changedPublications = watched.readingsChanged - changedBefore;
  figures.publishSeconds = watched.publishSeconds - publishBefore;
  figures.publishProcessorSeconds = watched.publishProcessorSeconds - publishProcessorBefore;
  program.Loop().onPass = nullptr;
  figures.residentAtEnd = ResidentBytes();
  figures.residentPeak = std::max(figures.residentPeak, figures.residentAtEnd);
  if (passes > 1) {
    figures.passes = passes - 1;
    figures.seconds = Seconds(lastPass - firstPass).count();
    figures.processorSeconds = processorAtEnd - processorAtFirstPass;
  }
  return figures;
}

struct DelayFigures {
  std::vector<int> passes;  // one per timed change
  std::vector<double> milliseconds;
  double passMilliseconds = 0.0;  // mean length of a pass in this run
};

// The delay run: the simulator sends what we write to it, 100 lines a second. At random moments
// the count changes between two levels; each change counts the passes until "Reading" changes.
DelayFigures DelayRun(RunningProgram& program, const Options& options) {
  DelayFigures figures;
  Simulator simulator(options.simulator, {"--stay", "--quiet", "--stdin"});
  if (simulator.Device().empty()) return figures;

  std::atomic<long long> passes{0};
  std::atomic<long long> passesAtChange{-1};  // -1: no change waiting to be seen
  std::atomic<bool> loopRunning{false};
  std::mutex changeMutex;
  Clock::time_point changedAt;
  std::atomic<int> changesTimed{0};

  std::jthread meter([&](const std::stop_token& stop) {
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> gapMilliseconds(150, 300);
    const char* levels[] = {"2519", "1700"};
    int level = 0;
    Clock::time_point nextChange;
    while (!stop.stop_requested()) {
      const Clock::time_point now = Clock::now();
      // The first change comes half a second into the run, once the history has settled.
      if (!loopRunning) nextChange = now + std::chrono::milliseconds(500);
      if (loopRunning && now >= nextChange && passesAtChange.load() < 0) {
        level = 1 - level;
        {
          std::lock_guard lock(changeMutex);
          changedAt = Clock::now();
        }
        passesAtChange = passes.load();
        nextChange = now + std::chrono::milliseconds(gapMilliseconds(random));
      }
      simulator.Send(levels[level]);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  std::string previousReading;
  Clock::time_point firstPass;
  Clock::time_point lastPass;
  program.Loop().onPass = [&](std::optional<float>) {
    const Clock::time_point now = Clock::now();
    if (passes == 0) firstPass = now;
    lastPass = now;
    const long long pass = ++passes;
    loopRunning = true;
    const std::string& reading = program.Watched().lastReading;
    const long long changeAt = passesAtChange.load();
    if (reading != previousReading && changeAt >= 0) {
      figures.passes.push_back(static_cast<int>(pass - changeAt));
      std::lock_guard lock(changeMutex);
      figures.milliseconds.push_back(
          std::chrono::duration<double, std::milli>(now - changedAt).count());
      passesAtChange = -1;
      if (++changesTimed >= options.changes) program.Window().cmdStop->click();
    }
    previousReading = reading;
  };
  // Stopped by the last timed change; the time given is only an upper bound.
  program.Measure(simulator.Device(), 1.0 * options.changes + 10.0);
  meter.request_stop();
  meter.join();
  program.Loop().onPass = nullptr;
  if (passes > 1) {
    figures.passMilliseconds = std::chrono::duration<double, std::milli>(lastPass - firstPass).count() /
                               static_cast<double>(passes - 1);
  }
  return figures;
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  using namespace kestrova;
  const std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) {
    PrintUsage();
    return 2;
  }
  const Options& options = *parsed;
  std::signal(SIGPIPE, SIG_IGN);  // a simulator that has gone must not take the bench with it

  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  RunningProgram program(!options.hidden);

  std::printf("loop_bench: measuring run %.0f s, bare loop %.0f s, %d timed changes, "
              "simulator %s at %d lines/s, level %s, window %s, folders under %s\n",
              options.seconds, options.bareSeconds, options.changes, options.simulator.c_str(),
              options.rate, options.sweep.empty() ? "steady 2519 +-2" : ("sweep " + options.sweep).c_str(),
              options.hidden ? "hidden" : "shown",
              QDir::tempPath().toUtf8().constData());
  std::fflush(stdout);

  // The bare loop runs half before and half after the measuring run, so that a change in what
  // else the machine does weighs on both alike.
  const BareFigures bareBefore = BareLoop(options.bareSeconds / 2.0);
  const RunFigures run = MeasuringRun(program, options);
  const BareFigures bareAfter = BareLoop(options.bareSeconds / 2.0);
  const DelayFigures delay = DelayRun(program, options);

  const double barePerSecond = static_cast<double>(bareBefore.passes + bareAfter.passes) /
                               (bareBefore.seconds + bareAfter.seconds);
  const double bareProcessor = (bareBefore.processorSeconds + bareAfter.processorSeconds) /
                               (bareBefore.seconds + bareAfter.seconds);
  std::printf("bare Delay(5) loop: %.2f passes/s (before %.2f, after %.2f), processor %.2f %%\n",
              barePerSecond, static_cast<double>(bareBefore.passes) / bareBefore.seconds,
              static_cast<double>(bareAfter.passes) / bareAfter.seconds, 100.0 * bareProcessor);
  if (run.passes <= 0) {
    std::printf("the measuring run made no passes (no reading from the simulator?)\n");
  } else {
    std::printf("measuring run: %lld passes in %.1f s, %.3f ms a pass; %d messages shown\n",
                run.passes, run.seconds, 1000.0 * run.seconds / static_cast<double>(run.passes),
                program.Messages());
    if (run.publications > 0) {
      const double count = static_cast<double>(run.publications);
      std::printf("  %lld \"Reading\" publications in the loop (%lld of them a new level): "
                  "%.1f us each (%.1f us of processor), %.1f %% of the run\n",
                  run.publications, run.changedPublications, 1e6 * run.publishSeconds / count,
                  1e6 * run.publishProcessorSeconds / count,
                  100.0 * run.publishSeconds / run.seconds);
    }
  }

  if (!delay.passes.empty()) {
    std::printf("line-to-\"Reading\" delay in passes:");
    for (int n = 0; n <= *std::max_element(delay.passes.begin(), delay.passes.end()); ++n) {
      const auto times = std::count(delay.passes.begin(), delay.passes.end(), n);
      if (times > 0) std::printf(" %d: %td times;", n, times);
    }
    std::printf("\n");
  }

  bench::PrintFigureHeader();
  if (run.passes > 0) {
    const double perSecond = static_cast<double>(run.passes) / run.seconds;
    const double rateRatio = perSecond / barePerSecond;
    bench::PrintFigure("loop passes per second", bench::Format("%.2f /s", perSecond),
                       bench::Format("bare Delay(5) loop: %.2f /s", barePerSecond), rateRatio,
                       "at least 0.95", rateRatio >= 0.95);
  }
  if (!delay.passes.empty()) {
    const double median = Percentile(delay.passes, 0.5);
    const double p99 = Percentile(delay.passes, 0.99);
    const std::vector<double>& milliseconds = delay.milliseconds;
    bench::PrintFigure(
        "meter line to published \"Reading\" changed, median (" +
            std::to_string(delay.passes.size()) + " changes)",
        bench::Format("%.0f passes", median) +
            bench::Format(" (%.0f ms)", Percentile(milliseconds, 0.5)),
        bench::Format("one pass: %.2f ms", delay.passMilliseconds), median, "within 2",
        median <= 2.0);
    bench::PrintFigure("meter line to published \"Reading\" changed, 99th percentile",
                       bench::Format("%.0f passes", p99) +
                           bench::Format(" (%.0f ms)", Percentile(milliseconds, 0.99)),
                       bench::Format("one pass: %.2f ms", delay.passMilliseconds), p99,
                       "within 4", p99 <= 4.0);
  } else {
    std::printf("| meter line to published \"Reading\" changed | no change was seen | | | | |\n");
  }
  if (run.passes > 0) {
    const double share = run.processorSeconds / run.seconds;
    bench::PrintFigure("processor time while measuring",
                       bench::Format("%.2f %%", 100.0 * share) +
                           bench::Format(" (%.1f s", run.processorSeconds) +
                           bench::Format(" in %.1f s)", run.seconds),
                       "one core: 100 %", share, "under 0.03", share < 0.03);
    const double growth =
        static_cast<double>(run.residentAtEnd - run.residentAtFirstPass) / 1048576.0;
    bench::PrintFigure(
        bench::Format("resident memory after %.1f minutes of measuring", run.seconds / 60.0),
        bench::Format("%.2f MiB", static_cast<double>(run.residentAtEnd) / 1048576.0) +
            bench::Format(" (growth %+.3f MiB", growth) +
            bench::Format(", peak %.2f MiB)", static_cast<double>(run.residentPeak) / 1048576.0),
        bench::Format("at the first pass: %.2f MiB",
                      static_cast<double>(run.residentAtFirstPass) / 1048576.0),
        static_cast<double>(run.residentAtEnd) / static_cast<double>(run.residentAtFirstPass),
        "growth at most 1 MiB", growth <= 1.0);
  }
  return 0;
}
