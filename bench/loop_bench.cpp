// The measurement loop as the user runs it: the real program (window, store, loop, recording,
// trend, MQTT) against the meter simulator, each way of running it against bare Delay(5) loops
// and the plain loop of the same run. Prints passes per second, processor time, wake-ups,
// Delay's overshoot, line-to-"Reading" delay, memory growth and MQTT messages per second.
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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/main_window.h"
#include "app/program.h"
#include "bench_support.h"
#include "calibration/cal_file.h"
#include "measure/delay.h"
#include "measure/measurement_loop.h"
#include "mqtt/mqtt_connection.h"
#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_settings.h"
#include "mqtt_test_broker.h"
#include "readout/readout_window.h"
#include "record/recording_control.h"
#include "settings/ini_settings_store.h"
#include "settings/setting_keys.h"
#include "settings/settings_store.h"
#include "trend/trend_window.h"
#include "ui/app_context.h"
#include "ui/prompter.h"

extern char** environ;

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr double kDelayMilliseconds = 5.0;  // the loop's wait on every pass

struct Options {
  double seconds = 10.0;             // each way of running, in each round
  int rounds = 2;                    // every way runs once a round, the rounds one after the other
  double bareSeconds = -1.0;         // each bare loop, in each round; default: as long as a run
  double memorySeconds = 30.0;       // the run with recording and the trend, for the memory figure
  int changes = 200;                 // count changes timed for the delay figure
  int rate = 100;                    // lines per second from the simulator
  std::string simulator;             // default: meter-sim beside this program
  std::string sweep = "913:2519:2";  // the simulator's --sweep for a level that changes
  bool breakdown = false;            // also the runs with one thing switched off
  std::set<std::string> only;        // the ways of running to run; empty: all
};

void PrintUsage() {
  std::printf(
      "Usage: loop_bench [--seconds N] [--rounds N] [--bare-seconds N] [--minutes N]\n"
      "                  [--changes N] [--rate LINES] [--sweep A:B:SECONDS]\n"
      "                  [--simulator PATH] [--breakdown] [--only NAME,NAME...]\n"
      "  --seconds N       length of each way of running in each round (default 10)\n"
      "  --rounds N        rounds; each runs every way once, so a drift of the machine weighs\n"
      "                    on all alike (default 2)\n"
      "  --bare-seconds N  length of each bare Delay(5) loop in each round, half at its start\n"
      "                    and half at its end (default: --seconds)\n"
      "  --minutes N       length of the run with recording and the trend window for the\n"
      "                    memory figure (default 0.5; the figure is meant for 10)\n"
      "  --changes N       count changes timed for the line-to-\"Reading\" delay (default 200)\n"
      "  --rate LINES      lines per second the simulator sends (default 100)\n"
      "  --sweep A:B:S     the changing level: the simulator sweeps between counts A and B,\n"
      "                    S seconds each way (default 913:2519:2, a new level every line)\n"
      "  --simulator PATH  the meter simulator (default: meter-sim beside this program)\n"
      "  --breakdown       also run with the window hidden and with \"Reading\" not written\n"
      "                    to the store, to see the share of painting and of the store\n"
      "  --only LIST       run only these ways (names as printed, e.g. plain,sweep); the\n"
      "                    delay and memory runs are \"latency\" and \"memory\"\n"
      "The store and working folders are made under $TMPDIR (default /tmp). MQTT runs use\n"
      "/usr/sbin/mosquitto on 127.0.0.1; without it they are left out. The secured ones\n"
      "(mqtt-password, mqtt-wrong-password, mqtt-tls, mqtt-wrong-ca, mqtt-client-cert,\n"
      "mqtt-tls-sweep) also need mosquitto_passwd and openssl; their password is kept for\n"
      "the run only, never in the keychain.\n");
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      PrintUsage();
      std::exit(0);
    }
    if (argument == "--breakdown") {
      options.breakdown = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    char* end = nullptr;
    const double number = std::strtod(value, &end);
    const bool isNumber = end != value && *end == '\0' && number >= 0.0;
    if (argument == "--seconds" && isNumber && number > 0.0) {
      options.seconds = number;
    } else if (argument == "--rounds" && isNumber && number >= 1.0) {
      options.rounds = static_cast<int>(number);
    } else if (argument == "--bare-seconds" && isNumber) {
      options.bareSeconds = number;
    } else if (argument == "--minutes" && isNumber) {
      options.memorySeconds = number * 60.0;
    } else if (argument == "--changes" && isNumber) {
      options.changes = static_cast<int>(number);
    } else if (argument == "--rate" && isNumber && number >= 1.0) {
      options.rate = static_cast<int>(number);
    } else if (argument == "--sweep") {
      options.sweep = value;
    } else if (argument == "--simulator") {
      options.simulator = value;
    } else if (argument == "--only") {
      std::stringstream list(value);
      for (std::string name; std::getline(list, name, ',');) {
        if (!name.empty()) options.only.insert(name);
      }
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

double ToSeconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// User plus system time of this process, all its threads.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return ToSeconds(usage.ru_utime) + ToSeconds(usage.ru_stime);
}

double ThreadProcessorSeconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// The times the calling thread has given up the processor of its own accord: its wake-ups.
long long ThreadWakeUps() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

template <typename Number>
double Percentile(std::vector<Number> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank: the smallest value with at least `share` of all at or below it.
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return static_cast<double>(values[std::clamp<std::size_t>(rank, 1, values.size()) - 1]);
}

double MiB(long long bytes) { return static_cast<double>(bytes) / 1048576.0; }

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
// a change can be seen without reading the file back between passes. With `skipReadings`, the
// publications of "Reading" are taken as written without reaching the store: the loop without
// the store's share.
class WatchedStore final : public SettingsStore {
 public:
  WatchedStore(SettingsStore& inner, bool skipReadings)
      : inner_(inner), skipReadings_(skipReadings) {}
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
    const bool written = skipReadings_ || inner_.WriteSetting(application, section, key, text);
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
  bool skipReadings_;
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
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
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

// Delay(5) as it was before it woke once: five 1 ms sleeps, sleeping first and testing after.
void DelayInOneMillisecondSleeps() {
  const Clock::time_point start = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!(Milliseconds(Clock::now() - start).count() < kDelayMilliseconds)) return;
  }
}

struct BareFigures {
  long long passes = 0;
  double seconds = 0.0;
  double processorSeconds = 0.0;
  long long wakeUps = 0;
  std::vector<double> waitMilliseconds;  // each wait, as long as it lasted

  void Add(const BareFigures& more) {
    passes += more.passes;
    seconds += more.seconds;
    processorSeconds += more.processorSeconds;
    wakeUps += more.wakeUps;
    waitMilliseconds.insert(waitMilliseconds.end(), more.waitMilliseconds.begin(),
                            more.waitMilliseconds.end());
  }
  double PerSecond() const { return seconds > 0.0 ? static_cast<double>(passes) / seconds : 0.0; }
  double Share() const { return seconds > 0.0 ? processorSeconds / seconds : 0.0; }
};

// A loop of nothing but the wait, on a thread of its own, so that each form starts with the
// system's own timer slack (Delay sets the slack of the thread that calls it).
BareFigures BareLoop(double seconds, const std::function<void()>& wait) {
  BareFigures figures;
  if (seconds <= 0.0) return figures;
  const double processorAtStart = ProcessorSeconds();
  std::thread([&] {
    const long long wakeUpsAtStart = ThreadWakeUps();
    const Clock::time_point start = Clock::now();
    const Clock::time_point until =
        start + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
    Clock::time_point before = start;
    do {
      wait();
      const Clock::time_point after = Clock::now();
      figures.waitMilliseconds.push_back(Milliseconds(after - before).count());
      before = after;
      ++figures.passes;
    } while (before < until);
    figures.seconds = Seconds(before - start).count();
    figures.wakeUps = ThreadWakeUps() - wakeUpsAtStart;
  }).join();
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
  QString Work(const QString& name) const { return root_.filePath(QStringLiteral("work/") + name); }

 private:
  QTemporaryDir root_;
};

// Counts the paintings of one widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }
  long long paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Holds the window's repainting to frames of its own length, longer than the program's: put in
// front of the program's own pacing, it shows what a slower pace of painting would save.
class SlowerPaintPace final : public QObject {
 public:
  SlowerPaintPace(QWidget& window, int frameMilliseconds)
      : QObject(&window), window_(window), frameMilliseconds_(frameMilliseconds) {
    later_.setSingleShot(true);
    later_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&later_, &QTimer::timeout, this, [this] {
      QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest),
                                  Qt::LowEventPriority);
    });
    window.installEventFilter(this);  // called before the filters installed earlier
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_ || event->type() != QEvent::UpdateRequest) return false;
    if (!sincePaint_.isValid() || sincePaint_.elapsed() >= frameMilliseconds_) {
      sincePaint_.restart();
      return false;
    }
    if (!later_.isActive()) {
      later_.start(frameMilliseconds_ - static_cast<int>(sincePaint_.elapsed()));
    }
    return true;
  }

 private:
  QWidget& window_;
  int frameMilliseconds_;
  QElapsedTimer sincePaint_;
  QTimer later_;
};

// Where the program publishes: nowhere; the open broker; an address that never answers; or the
// secured broker, with the right password, a wrong one, TLS verified by the right CA, TLS with a
// CA that did not sign the broker's certificate, or TLS with a client certificate.
enum class Mqtt {
  Off,
  Broker,
  Unanswering,
  Password,
  WrongPassword,
  Tls,
  WrongCa,
  ClientCertificate
};

bool ToSecuredBroker(Mqtt mqtt) {
  return mqtt != Mqtt::Off && mqtt != Mqtt::Broker && mqtt != Mqtt::Unanswering;
}
bool OverTls(Mqtt mqtt) {
  return mqtt == Mqtt::Tls || mqtt == Mqtt::WrongCa || mqtt == Mqtt::ClientCertificate;
}

// One way of running the program.
struct Way {
  std::string name;   // for --only and the lines printed
  std::string title;  // in words
  bool sweep = false;
  bool shown = true;
  bool recording = false;
  bool trend = false;
  Mqtt mqtt = Mqtt::Off;
  bool skipReadings = false;
  int frameMilliseconds = 0;  // a slower pace of painting than the program's; 0: its own
  bool readout = false;       // the readout window open
};

// Everything the program has while it runs: the store, the context and the loaded parts with
// the main window, shown offscreen when asked.
class RunningProgram {
 public:
  // Publishes as `mqtt` says (an empty host: not at all). Its password, if any, is given as the
  // dialog's OK gives a typed one.
  RunningProgram(const Way& way, const MqttSettings& mqtt) : watched_(store_, way.skipReadings) {
    // A quick line where 2519 counts is 0.0 dBm and 913 is -40 dBm, on every range.
    for (int r = 1; r <= 4; ++r) {
      store_.WriteSetting("Kestrova", kSettingsSection, "ZerodBmRange" + std::to_string(r), "2519");
      store_.WriteSetting("Kestrova", kSettingsSection, "Minus40dBmRange" + std::to_string(r),
                          "913");
    }
    if (!mqtt.host.empty()) {
      store_.WriteSetting("Kestrova", kSettingsSection, "MqttHost", mqtt.host);
      store_.WriteSetting("Kestrova", kSettingsSection, "MqttPort", std::to_string(mqtt.port));
      store_.WriteSetting("Kestrova", kSettingsSection, "MqttTopic", mqtt.topic);
    }
    // What the dialog stores for a secured broker; the password never goes into the store.
    for (const auto& [key, value] :
         {std::pair{setting::kMqttUser, mqtt.user}, std::pair{setting::kMqttCaFile, mqtt.caFile},
          std::pair{setting::kMqttCertFile, mqtt.certFile},
          std::pair{setting::kMqttKeyFile, mqtt.keyFile}}) {
      if (!value.empty()) store_.WriteSetting("Kestrova", kSettingsSection, key.name, value);
    }
    if (mqtt.tls) store_.WriteSetting("Kestrova", kSettingsSection, setting::kMqttTls.name, "1");
    context_.endProgram = [] {};
    program_ = std::make_unique<Program>(context_);
    program_->Load();
    if (!mqtt.password.empty()) program_->MqttSettingsSource().Apply(mqtt);
    if (way.frameMilliseconds > 0) new SlowerPaintPace(program_->Window(), way.frameMilliseconds);
    if (way.shown) program_->Window().show();
    paints_ = new PaintCounter(*program_->Window().lblContinuous);
  }

  Program& TheProgram() { return *program_; }
  MainWindow& Window() { return program_->Window(); }
  MeasurementLoop& Loop() { return program_->Loop(); }
  WatchedStore& Watched() { return watched_; }
  long long Paints() const { return paints_->paints; }
  int Messages() const { return prompter_.messages; }
  QString WorkFile(const QString& name) const { return folders_.Work(name); }

  // Clicks Start with the port pointing at `device`, and Stop after `seconds`; returns when
  // the loop has ended.
  void Measure(const std::string& device, double seconds) {
    qputenv("KESTROVA_COM1", QByteArray::fromStdString(device));
    QTimer stop;
    stop.setSingleShot(true);
    stop.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stop, &QTimer::timeout, &Window(), [this] { Window().cmdStop->click(); });
    stop.start(static_cast<int>(seconds * 1000.0));
    Window().cmdContinuous->click();
  }

 private:
  Folders folders_;
  IniSettingsStore store_{folders_.Config().toStdString()};
  WatchedStore watched_;
  AnsweringPrompter prompter_;
  AppContext context_{watched_, prompter_};
  std::unique_ptr<Program> program_;
  PaintCounter* paints_ = nullptr;  // a child of the count's label
};

struct RunFigures {
  long long passes = 0;               // from the first pass to the last
  double seconds = 0.0;               // between them
  double processorSeconds = 0.0;      // the whole process
  double loopProcessorSeconds = 0.0;  // the loop's own thread
  long long wakeUps = 0;              // of the loop's thread
  long long paints = 0;               // of the count's caption
  long long publications = 0;         // of "Reading", and the time they took
  long long changedPublications = 0;
  double publishSeconds = 0.0;
  double publishProcessorSeconds = 0.0;
  long long mqttMessages = 0;  // on the reading topic, counted by a subscriber
  long long trendDraws = 0;
  long long readoutRefreshes = 0;
  long long recordedLines = 0;
  long long residentAtFirstPass = -1;
  long long residentAtEnd = -1;
  long long residentPeak = -1;
  std::vector<long long> residentByMinute;  // after each whole minute of the run
  int runs = 0;
  // Each run's passes per second and processor share, added one a round: how far a way moves
  // from round to round is the noise its difference from another is read against.
  std::vector<double> runRates;
  std::vector<double> runShares;

  void Add(const RunFigures& more) {
    passes += more.passes;
    seconds += more.seconds;
    processorSeconds += more.processorSeconds;
    loopProcessorSeconds += more.loopProcessorSeconds;
    wakeUps += more.wakeUps;
    paints += more.paints;
    publications += more.publications;
    changedPublications += more.changedPublications;
    publishSeconds += more.publishSeconds;
    publishProcessorSeconds += more.publishProcessorSeconds;
    mqttMessages += more.mqttMessages;
    trendDraws += more.trendDraws;
    readoutRefreshes += more.readoutRefreshes;
    recordedLines += more.recordedLines;
    runs += more.runs;
    if (more.passes > 0) {
      runRates.push_back(more.Rate());
      runShares.push_back(more.Share());
    }
  }
  double Rate() const { return seconds > 0.0 ? static_cast<double>(passes) / seconds : 0.0; }
  double Share() const { return seconds > 0.0 ? processorSeconds / seconds : 0.0; }
  // The process less the loop's thread: with publishing on, mostly the network thread.
  double OffLoopShare() const {
    return seconds > 0.0 ? (processorSeconds - loopProcessorSeconds) / seconds : 0.0;
  }
  double PerSecond(long long count) const {
    return seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0;
  }
};

std::vector<std::string> LevelArguments(const Options& options, bool sweep) {
  std::vector<std::string> arguments = {"--stay", "--quiet", "--rate",
                                        std::to_string(options.rate)};
  if (sweep) {
    arguments.insert(arguments.end(), {"--sweep", options.sweep, "--noise", "0"});
  } else {
    arguments.insert(arguments.end(), {"--count", "2519", "--noise", "2"});
  }
  return arguments;
}

// One measuring run: the simulator streams its level; every pass after the first second is
// counted, for `seconds`. With a minute or more, the memory is printed after every minute.
RunFigures MeasuringRun(RunningProgram& program, const Options& options, bool sweep, double seconds,
                        const std::function<long long()>& messagesSoFar) {
  Simulator simulator(options.simulator, LevelArguments(options, sweep));
  RunFigures figures;
  if (simulator.Device().empty()) {
    std::fprintf(stderr, "loop_bench: the simulator did not start: %s\n",
                 options.simulator.c_str());
    return figures;
  }
  Clock::time_point firstPass;
  Clock::time_point lastPass;
  Clock::time_point nextReport;
  double processorAtFirstPass = 0.0;
  double loopProcessorAtFirstPass = 0.0;
  long long wakeUpsAtFirstPass = 0;
  long long paintsAtFirstPass = 0;
  long long messagesAtFirstPass = 0;
  long long messagesAtLastPass = 0;
  long long passes = 0;
  WatchedStore& watched = program.Watched();
  long long publicationsBefore = 0;
  long long changedBefore = 0;
  double publishBefore = 0.0;
  double publishProcessorBefore = 0.0;
  int drawsBefore = 0;
  int refreshesBefore = 0;
  TrendWindow* trend = program.TheProgram().Trend();
  ReadoutWindow* readout = program.TheProgram().ReadoutView();
  // What the program does on its first passes (the first paintings of a caption or a chart,
  // the store's first writes) is over before the counting starts.
  constexpr std::chrono::seconds kLeadIn{1};
  std::optional<Clock::time_point> loopStarted;
  program.Loop().onPass = [&](std::optional<float>) {
    const Clock::time_point now = Clock::now();
    if (!loopStarted) loopStarted = now;
    if (now - *loopStarted < kLeadIn) return;
    if (passes == 0) {
      firstPass = now;
      nextReport = now + std::chrono::minutes(1);
      processorAtFirstPass = ProcessorSeconds();
      loopProcessorAtFirstPass = ThreadProcessorSeconds();
      wakeUpsAtFirstPass = ThreadWakeUps();
      paintsAtFirstPass = program.Paints();
      messagesAtFirstPass = messagesSoFar ? messagesSoFar() : 0;
      publicationsBefore = watched.readingsPublished;
      changedBefore = watched.readingsChanged;
      publishBefore = watched.publishSeconds;
      publishProcessorBefore = watched.publishProcessorSeconds;
      drawsBefore = trend != nullptr ? trend->Draws() : 0;
      refreshesBefore = readout != nullptr ? readout->Refreshes() : 0;
      figures.residentAtFirstPass = ResidentBytes();
      figures.residentPeak = figures.residentAtFirstPass;
    } else if (now >= nextReport) {
      // A long run shows how memory goes, not only where it ends.
      const long long resident = ResidentBytes();
      figures.residentPeak = std::max(figures.residentPeak, resident);
      figures.residentByMinute.push_back(resident);
      std::printf("  after %4.0f s: %lld passes, resident %.2f MiB\n",
                  Seconds(now - firstPass).count(), passes, MiB(resident));
      std::fflush(stdout);
      nextReport += std::chrono::minutes(1);
    }
    lastPass = now;
    if (messagesSoFar) messagesAtLastPass = messagesSoFar();
    ++passes;
  };
  program.Measure(simulator.Device(), Seconds(kLeadIn).count() + seconds);
  const double processorAtEnd = ProcessorSeconds();
  const double loopProcessorAtEnd = ThreadProcessorSeconds();
  const long long wakeUpsAtEnd = ThreadWakeUps();
  const long long paintsAtEnd = program.Paints();
  program.Loop().onPass = nullptr;
  if (passes <= 1) return figures;
  figures.passes = passes - 1;
  figures.seconds = Seconds(lastPass - firstPass).count();
  figures.processorSeconds = processorAtEnd - processorAtFirstPass;
  figures.loopProcessorSeconds = loopProcessorAtEnd - loopProcessorAtFirstPass;
  figures.wakeUps = wakeUpsAtEnd - wakeUpsAtFirstPass;
  figures.paints = paintsAtEnd - paintsAtFirstPass;
  figures.publications = watched.readingsPublished - publicationsBefore;
  figures.changedPublications = watched.readingsChanged - changedBefore;
  figures.publishSeconds = watched.publishSeconds - publishBefore;
  figures.publishProcessorSeconds = watched.publishProcessorSeconds - publishProcessorBefore;
  figures.trendDraws = trend != nullptr ? trend->Draws() - drawsBefore : 0;
  figures.readoutRefreshes = readout != nullptr ? readout->Refreshes() - refreshesBefore : 0;
  // Counted between the first pass and the last, as the passes are; what the broker had not
  // passed on by the last pass is at most one message.
  figures.mqttMessages = messagesAtLastPass - messagesAtFirstPass;
  figures.residentAtEnd = ResidentBytes();
  figures.residentPeak = std::max(figures.residentPeak, figures.residentAtEnd);
  figures.runs = 1;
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
      figures.milliseconds.push_back(Milliseconds(now - changedAt).count());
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
    figures.passMilliseconds =
        Milliseconds(lastPass - firstPass).count() / static_cast<double>(passes - 1);
  }
  return figures;
}

// What the broker runs need, made once: the open broker, the address that never answers, and
// the secured broker (a password file, TLS listeners) with the certificates made for it. Each
// broker's listener that lets anybody in is the counting subscriber's.
struct MqttSurroundings {
  QTemporaryDir folder;
  std::unique_ptr<testing::TestBroker> broker;
  testing::SilentListener unanswering{true};
  bool brokerRuns = false;
  std::unique_ptr<testing::TestCertificates> certificates;
  testing::TestBrokerSecurity security;
  std::unique_ptr<testing::TestBroker> secured;
  bool securedRuns = false;
  int topics = 0;

  // Where the way publishes; an empty host for none.
  MqttSettings SettingsFor(Mqtt mqtt, const std::string& topic) const {
    MqttSettings settings{"127.0.0.1", unanswering.Port(), topic};
    switch (mqtt) {
      case Mqtt::Off:
        return {};
      case Mqtt::Broker:
        settings.port = broker->Port();
        return settings;
      case Mqtt::Unanswering:
        return settings;
      default:
        break;
    }
    settings.user = security.user;
    settings.password =
        mqtt == Mqtt::WrongPassword ? "not-" + security.password : security.password;
    settings.port = secured->PasswordPort();
    if (!OverTls(mqtt)) return settings;
    // By name, as a lab's broker is reached: its certificate is made out to localhost.
    settings.host = "localhost";
    settings.tls = true;
    settings.port = secured->TlsPort();
    settings.caFile = (mqtt == Mqtt::WrongCa ? certificates->otherCa : certificates->ca).string();
    if (mqtt == Mqtt::ClientCertificate) {
      settings.port = secured->ClientCertificatePort();
      settings.certFile = certificates->clientCert.string();
      settings.keyFile = certificates->clientKey.string();
    }
    return settings;
  }
  // The open listener of the broker the way publishes to; 0 for none.
  int CountingPort(Mqtt mqtt) const {
    if (mqtt == Mqtt::Broker) return broker->Port();
    return ToSecuredBroker(mqtt) ? secured->Port() : 0;
  }
};

// Runs one way once: a program of its own (so that nothing of another way stays behind, the
// trend window above all), its recording, trend or publishing switched on, one measuring run.
RunFigures RunWay(const Way& way, const Options& options, double seconds, MqttSurroundings& mqtt) {
  const std::string topic = "kestrova-bench/" + way.name + "-" + std::to_string(++mqtt.topics);
  std::unique_ptr<testing::TestSubscriber> counter;
  if (const int countingPort = mqtt.CountingPort(way.mqtt); countingPort > 0) {
    counter = std::make_unique<testing::TestSubscriber>(countingPort, topic + "/#");
    if (!counter->WaitSubscribed(std::chrono::seconds(5))) {
      std::fprintf(stderr, "loop_bench: the subscriber did not subscribe\n");
    }
  }
  RunningProgram program(way, mqtt.SettingsFor(way.mqtt, topic));
  const QString recordingPath = program.WorkFile(QStringLiteral("recording.csv"));
  if (way.recording && !program.TheProgram().Recording().Start(recordingPath)) {
    std::fprintf(stderr, "loop_bench: the recording did not start\n");
  }
  if (way.trend) program.TheProgram().ShowTrend();
  if (way.readout) program.TheProgram().ShowReadout();
  // Whatever the program does at first (the window's first painting, the broker's
  // connection) is over before the run.
  const Clock::time_point settled = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < settled) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::function<long long()> messages;
  if (counter) {
    // The messages the broker passed on as they were published; retained copies sent on
    // subscribing are not counted.
    messages = [&counter, reading = topic + "/reading"] {
      long long count = 0;
      for (const testing::ReceivedMessage& message : counter->MessagesOn(reading)) {
        if (!message.retained) ++count;
      }
      return count;
    };
  }
  RunFigures figures = MeasuringRun(program, options, way.sweep, seconds, messages);
  if (way.recording) {
    program.TheProgram().Recording().Stop();
    QFile file(recordingPath);
    if (file.open(QIODevice::ReadOnly)) figures.recordedLines = file.readAll().count('\n');
  }
  std::string status;
  if (way.mqtt != Mqtt::Off) {
    const MqttStatus mqttStatus = program.TheProgram().MqttSettingsSource().Status();
    status =
        mqttStatus.connected ? "; MQTT connected" : "; MQTT not connected: " + mqttStatus.reason;
    if (!mqttStatus.note.empty()) status += " (" + mqttStatus.note + ")";
  }
  // Whatever of the run reached the broker under its topic; nothing when it was refused.
  if (counter)
    status += "; " + std::to_string(counter->Messages().size()) + " messages under its topic";
  std::printf(
      "  %-19s %6lld passes in %5.1f s: %7.2f /s, processor %5.2f %% (loop thread "
      "%5.2f %%), %6.1f wake-ups/s, caption painted %5.1f /s, \"Reading\" %5.1f us "
      "each, %5.1f changes/s",
      way.name.c_str(), figures.passes, figures.seconds, figures.Rate(), 100.0 * figures.Share(),
      100.0 * figures.loopProcessorSeconds / figures.seconds, figures.PerSecond(figures.wakeUps),
      figures.PerSecond(figures.paints),
      figures.publications > 0
          ? 1e6 * figures.publishSeconds / static_cast<double>(figures.publications)
          : 0.0,
      figures.PerSecond(figures.changedPublications));
  if (way.trend) std::printf(", trend drawn %.1f /s", figures.PerSecond(figures.trendDraws));
  if (way.readout) {
    std::printf(", readout painted %.1f /s", figures.PerSecond(figures.readoutRefreshes));
  }
  if (way.recording) std::printf(", %lld lines recorded", figures.recordedLines);
  if (counter) std::printf(", %.1f MQTT readings/s", figures.PerSecond(figures.mqttMessages));
  std::printf("%s%s\n", status.c_str(),
              program.Messages() > 0 ? "; messages were shown (see standard error)" : "");
  std::fflush(stdout);
  return figures;
}

std::string Percent(double share) { return bench::Format("%.2f %%", 100.0 * share); }

// The processor time a way adds to the plain loop, in a share of one core, against 1 %.
void PrintAddedProcessor(const std::string& figure, const RunFigures& way, const RunFigures& plain,
                         const std::string& plainName = "plain loop") {
  const double added = way.Share() - plain.Share();
  bench::PrintFigure(figure, Percent(added) + " of a core (" + Percent(way.Share()) + ")",
                     "1 % of a core; " + plainName + " " + Percent(plain.Share()), added / 0.01,
                     "under 1", added < 0.01);
}

void PrintRateAgainstPlain(const std::string& figure, const RunFigures& way,
                           const RunFigures& plain, const std::string& plainName = "plain loop") {
  const double ratio = way.Rate() / plain.Rate();
  bench::PrintFigure(figure, bench::Format("%.2f /s", way.Rate()),
                     plainName + bench::Format(": %.2f /s", plain.Rate()), ratio, "at least 0.95",
                     ratio >= 0.95);
}

// "rounds A to B": the lowest and highest of the runs' values, each scaled and printed with
// `pattern`; "one round" when there is only one.
std::string RoundsText(const std::vector<double>& values, double scale, const char* pattern) {
  if (values.size() < 2) return "one round";
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  return "rounds " + bench::Format(pattern, *lowest * scale) + " to " +
         bench::Format(pattern, *highest * scale);
}

double Spread(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  return *highest - *lowest;
}

// A way against the loop it differs from by one thing, in figures only: passes per second and
// processor time, each with its range over the rounds, so that a difference can be read against
// how far the same way moves from round to round; and the processor time off the loop's thread
// (the network thread's) against publishing to the open broker, when that ran.
void PrintAgainst(const std::string& words, const RunFigures& way, const std::string& baseName,
                  const RunFigures& base, const RunFigures* openBroker) {
  bench::PrintRow("loop passes per second, " + words,
                  bench::Format("%.2f /s", way.Rate()) +
                      bench::Format(" (%+.2f; ", way.Rate() - base.Rate()) +
                      RoundsText(way.runRates, 1.0, "%.2f") + ")",
                  baseName + bench::Format(": %.2f /s (", base.Rate()) +
                      RoundsText(base.runRates, 1.0, "%.2f") + ")",
                  way.Rate() / base.Rate(), "-", "-");
  bench::PrintRow("processor time, " + words,
                  Percent(way.Share()) +
                      bench::Format(" (%+.2f points; ", 100.0 * (way.Share() - base.Share())) +
                      RoundsText(way.runShares, 100.0, "%.2f") + ")",
                  baseName + ": " + Percent(base.Share()) + " (" +
                      RoundsText(base.runShares, 100.0, "%.2f") + ")",
                  way.Share() / base.Share(), "-", "-");
  const RunFigures& other = openBroker != nullptr ? *openBroker : base;
  bench::PrintRow(
      "processor time off the loop's thread, " + words,
      Percent(way.OffLoopShare()) +
          bench::Format(" (%+.2f points)", 100.0 * (way.OffLoopShare() - other.OffLoopShare())),
      std::string(openBroker != nullptr ? "open broker: " : baseName + ": ") +
          Percent(other.OffLoopShare()),
      -1.0, "-", "-");
}

void PrintNoise(const std::string& baseName, const RunFigures& base) {
  if (base.runRates.size() < 2) {
    bench::PrintRow("noise: " + baseName, "one round: no spread (give --rounds 3 or more)", "-",
                    -1.0, "-", "-");
    return;
  }
  bench::PrintRow("noise: " + baseName + ", highest less lowest round",
                  bench::Format("%.2f passes/s", Spread(base.runRates)),
                  bench::Format("processor: %.2f points of a core", 100.0 * Spread(base.runShares)),
                  -1.0, "-", "-");
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  using namespace kestrova;
  using bench::Format;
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
  const auto chosen = [&options](const std::string& name) {
    return options.only.empty() || options.only.count(name) > 0;
  };

  MqttSurroundings mqtt;
  mqtt.broker = std::make_unique<testing::TestBroker>(mqtt.folder.path().toStdString());
  std::vector<Way> ways = {
      {"plain", "steady level, window shown"},
      {"sweep", "level changing on every line", true},
      {"recording", "steady level, recording", false, true, true},
      {"trend", "steady level, trend window open", false, true, false, true},
      {"readout", "steady level, readout window open", false, true, false, false, Mqtt::Off, false,
       0, true},
      {"mqtt", "steady level, publishing to a local broker", false, true, false, false,
       Mqtt::Broker},
      {"mqtt-silent", "steady level, publishing to an address that never answers", false, true,
       false, false, Mqtt::Unanswering},
      {"mqtt-sweep", "changing level, publishing to a local broker", true, true, false, false,
       Mqtt::Broker},
      {"mqtt-password", "steady level, a user name and the right password", false, true, false,
       false, Mqtt::Password},
      {"mqtt-wrong-password", "steady level, a wrong password (refused)", false, true, false, false,
       Mqtt::WrongPassword},
      {"mqtt-tls", "steady level, TLS verified with the right CA", false, true, false, false,
       Mqtt::Tls},
      {"mqtt-wrong-ca", "steady level, TLS with a wrong CA (verification fails)", false, true,
       false, false, Mqtt::WrongCa},
      {"mqtt-client-cert", "steady level, TLS with a client certificate", false, true, false, false,
       Mqtt::ClientCertificate},
      {"mqtt-tls-sweep", "changing level, TLS verified with the right CA", true, true, false, false,
       Mqtt::Tls},
  };
  if (options.breakdown) {
    ways.push_back({"hidden", "steady level, window not shown", false, false});
    ways.push_back({"no-store", "steady level, \"Reading\" not written to the store", false, true,
                    false, false, Mqtt::Off, true});
    ways.push_back({"paint-30", "steady level, painting held to 30 frames a second", false, true,
                    false, false, Mqtt::Off, false, 33});
    ways.push_back({"sweep-no-store", "changing level, \"Reading\" not written to the store", true,
                    true, false, false, Mqtt::Off, true});
  }
  std::erase_if(ways, [&](const Way& way) { return !chosen(way.name); });
  // The password the secured ways give is kept for the run alone, as where there is no keychain:
  // the bench never writes into the keychain of the user who runs it.
  qputenv("DBUS_SESSION_BUS_ADDRESS",
          "unix:path=" + mqtt.folder.filePath(QStringLiteral("no-session-bus")).toUtf8());
  if (std::any_of(ways.begin(), ways.end(), [](const Way& way) { return OverTls(way.mqtt); })) {
    const std::filesystem::path certificates =
        std::filesystem::path(mqtt.folder.path().toStdString()) / "certificates";
    std::filesystem::create_directory(certificates);
    mqtt.certificates = std::make_unique<testing::TestCertificates>(certificates);
    if (mqtt.certificates->made) {
      mqtt.security.certificates = mqtt.certificates.get();
    } else {
      std::printf(
          "loop_bench: the certificates could not be made (openssl): the TLS runs are "
          "left out\n");
      std::erase_if(ways, [](const Way& way) { return OverTls(way.mqtt); });
    }
  }
  if (std::any_of(ways.begin(), ways.end(),
                  [](const Way& way) { return ToSecuredBroker(way.mqtt); })) {
    // The broker gives up root before it reads its password file: the way there must be open.
    std::filesystem::permissions(
        mqtt.folder.path().toStdString(),
        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
            std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    const std::filesystem::path folder =
        std::filesystem::path(mqtt.folder.path().toStdString()) / "secured";
    std::filesystem::create_directory(folder);
    mqtt.secured = std::make_unique<testing::TestBroker>(folder, mqtt.security);
    mqtt.securedRuns = mqtt.secured->Start();
    if (!mqtt.securedRuns) std::fprintf(stderr, "%s", mqtt.secured->LogText().c_str());
    if (!mqtt.securedRuns) {
      std::printf(
          "loop_bench: the broker with a password file and TLS did not start "
          "(/usr/sbin/mosquitto, mosquitto_passwd): its runs are left out\n");
      std::erase_if(ways, [](const Way& way) { return ToSecuredBroker(way.mqtt); });
    }
  }
  const bool anyBroker = std::any_of(ways.begin(), ways.end(),
                                     [](const Way& way) { return way.mqtt == Mqtt::Broker; });
  if (anyBroker) {
    mqtt.brokerRuns = mqtt.broker->Start();
    if (!mqtt.brokerRuns) {
      std::printf(
          "loop_bench: no MQTT broker (/usr/sbin/mosquitto): the broker runs are left out\n");
      std::erase_if(ways, [](const Way& way) { return way.mqtt == Mqtt::Broker; });
    }
  }

  std::printf(
      "loop_bench: %d rounds of %.0f s for each way and %.0f s for each bare loop, "
      "%d timed changes, memory run %.1f min, simulator %s at %d lines/s, changing "
      "level: sweep %s, folders under %s\n",
      options.rounds, options.seconds, options.bareSeconds, options.changes,
      options.memorySeconds / 60.0, options.simulator.c_str(), options.rate, options.sweep.c_str(),
      QDir::tempPath().toUtf8().constData());
  std::fflush(stdout);

  // Each round: half of each bare loop, every way once, the other halves; so that a change in
  // what else the machine does weighs on all alike.
  const bool bare = chosen("bare");
  BareFigures oldForm;
  BareFigures newForm;
  std::vector<RunFigures> totals(ways.size());
  // The first program of a process pays for what is loaded once (fonts, plugins); not counted.
  if (!ways.empty()) RunWay({"warm-up", "", false, true}, options, 2.0, mqtt);
  for (int round = 1; round <= options.rounds; ++round) {
    std::printf("round %d\n", round);
    std::fflush(stdout);
    const double half = bare ? options.bareSeconds / 2.0 : 0.0;
    oldForm.Add(BareLoop(half, DelayInOneMillisecondSleeps));
    newForm.Add(BareLoop(half, [] { Delay(kDelayMilliseconds); }));
    for (std::size_t i = 0; i < ways.size(); ++i) {
      totals[i].Add(RunWay(ways[i], options, options.seconds, mqtt));
    }
    newForm.Add(BareLoop(half, [] { Delay(kDelayMilliseconds); }));
    oldForm.Add(BareLoop(half, DelayInOneMillisecondSleeps));
  }
  const auto total = [&](const std::string& name) -> const RunFigures* {
    for (std::size_t i = 0; i < ways.size(); ++i) {
      if (ways[i].name == name && totals[i].passes > 0) return &totals[i];
    }
    return nullptr;
  };

  DelayFigures delay;
  if (chosen("latency")) {
    std::printf("line-to-\"Reading\" delay run\n");
    std::fflush(stdout);
    RunningProgram program(Way{"latency", ""}, MqttSettings{});
    delay = DelayRun(program, options);
  }
  RunFigures memory;
  if (chosen("memory") && options.memorySeconds > 0.0) {
    std::printf("memory run: changing level, recording, trend window open, %.1f min\n",
                options.memorySeconds / 60.0);
    std::fflush(stdout);
    memory = RunWay({"memory", "", true, true, true, true}, options, options.memorySeconds, mqtt);
  }

  if (bare) {
    for (const auto& [form, figures] : {std::pair{"five 1 ms sleeps (the old form)", &oldForm},
                                        std::pair{"this tree's Delay(5)", &newForm}}) {
      std::printf("bare loop, %s: %.2f passes/s, processor %.3f %%, %.1f wake-ups/s\n", form,
                  figures->PerSecond(), 100.0 * figures->Share(),
                  static_cast<double>(figures->wakeUps) / figures->seconds);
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
  const RunFigures* plain = total("plain");
  const RunFigures* sweep = total("sweep");
  // The loop should cost what its wait costs.
  if (plain != nullptr && bare) {
    const double ratio = plain->Share() / oldForm.Share();
    bench::PrintFigure("processor time measuring a steady level, window shown",
                       Percent(plain->Share()) + Format(" (%.2f s", plain->processorSeconds) +
                           Format(" in %.1f s)", plain->seconds),
                       "bare loop of five 1 ms sleeps: " + Percent(oldForm.Share()), ratio,
                       "at most 0.6", ratio <= 0.6);
  }
  if (sweep != nullptr && bare) {
    const double ratio = sweep->Share() / oldForm.Share();
    bench::PrintFigure(
        "processor time, level changing on every line",
        Percent(sweep->Share()) +
            Format(" (%.1f changes/s)", sweep->PerSecond(sweep->changedPublications)),
        "the same bare loop: " + Percent(oldForm.Share()), ratio, "at most 3", ratio <= 3.0);
  }
  if (plain != nullptr && bare) {
    const double ratio = plain->Rate() / newForm.PerSecond();
    bench::PrintFigure("loop passes per second, steady level", Format("%.2f /s", plain->Rate()),
                       Format("bare loop of this Delay(5): %.2f /s", newForm.PerSecond()), ratio,
                       "at least 0.95", ratio >= 0.95);
  }
  if (bare && !newForm.waitMilliseconds.empty()) {
    const double median = Percentile(newForm.waitMilliseconds, 0.5) - kDelayMilliseconds;
    const double p99 = Percentile(newForm.waitMilliseconds, 0.99) - kDelayMilliseconds;
    bench::PrintFigure(Format("`Delay(5)` overshoot, median (%.0f waits)",
                              static_cast<double>(newForm.waitMilliseconds.size())),
                       Format("%.3f ms", median), "asked: 5 ms",
                       (kDelayMilliseconds + median) / kDelayMilliseconds, "under 0.1 ms",
                       median < 0.1);
    bench::PrintFigure("`Delay(5)` overshoot, 99th percentile", Format("%.3f ms", p99),
                       "asked: 5 ms", (kDelayMilliseconds + p99) / kDelayMilliseconds,
                       "under 0.5 ms", p99 < 0.5);
    const double wakeUps = static_cast<double>(newForm.wakeUps) / newForm.seconds;
    const double oldWakeUps = static_cast<double>(oldForm.wakeUps) / oldForm.seconds;
    bench::PrintRow("`Delay(5)` wake-ups per second, bare loop",
                    Format("%.1f /s", wakeUps) +
                        Format(" (%.2f a wait)", static_cast<double>(newForm.wakeUps) /
                                                     static_cast<double>(newForm.passes)),
                    Format("five 1 ms sleeps: %.1f /s", oldWakeUps), wakeUps / oldWakeUps,
                    "one a wait", "-");
  }
  if (plain != nullptr) {
    bench::PrintRow("wake-ups of the loop's thread, steady level",
                    Format("%.1f /s", plain->PerSecond(plain->wakeUps)),
                    Format("passes: %.1f /s", plain->Rate()),
                    static_cast<double>(plain->wakeUps) / static_cast<double>(plain->passes), "-",
                    "-");
    bench::PrintRow("paintings of the count's caption, steady level",
                    Format("%.1f /s", plain->PerSecond(plain->paints)),
                    Format("passes: %.1f /s", plain->Rate()),
                    static_cast<double>(plain->paints) / static_cast<double>(plain->passes),
                    "at most 60 /s", plain->PerSecond(plain->paints) <= 62.0 ? "met" : "missed");
  }
  if (!delay.passes.empty()) {
    const double median = Percentile(delay.passes, 0.5);
    const double p99 = Percentile(delay.passes, 0.99);
    const std::vector<double>& milliseconds = delay.milliseconds;
    bench::PrintFigure(
        "meter line to published \"Reading\" changed, median (" +
            std::to_string(delay.passes.size()) + " changes)",
        Format("%.0f passes", median) + Format(" (%.0f ms)", Percentile(milliseconds, 0.5)),
        Format("one pass: %.2f ms", delay.passMilliseconds), median, "within 2", median <= 2.0);
    bench::PrintFigure(
        "meter line to published \"Reading\" changed, 99th percentile",
        Format("%.0f passes", p99) + Format(" (%.0f ms)", Percentile(milliseconds, 0.99)),
        Format("one pass: %.2f ms", delay.passMilliseconds), p99, "within 4", p99 <= 4.0);
  } else if (chosen("latency")) {
    std::printf("| meter line to published \"Reading\" changed | no change was seen | | | | |\n");
  }

  // Recording and the trend should cost the loop next to nothing.
  if (plain != nullptr) {
    for (const auto& [name, words] :
         {std::pair{"recording", "recording"}, std::pair{"trend", "trend window open"},
          std::pair{"readout", "readout window open"}}) {
      const RunFigures* way = total(name);
      if (way == nullptr) continue;
      PrintRateAgainstPlain(std::string("loop passes per second, ") + words, *way, *plain);
      PrintAddedProcessor(std::string("processor time added, ") + words, *way, *plain);
    }
  }
  if (memory.passes > 0) {
    const double growth = MiB(memory.residentAtEnd - memory.residentAtFirstPass);
    bench::PrintFigure(
        Format("resident memory after %.1f minutes, recording and trend", memory.seconds / 60.0),
        Format("%.2f MiB", MiB(memory.residentAtEnd)) + Format(" (growth %+.3f MiB", growth) +
            Format(", peak %.2f MiB)", MiB(memory.residentPeak)),
        Format("at the first pass: %.2f MiB", MiB(memory.residentAtFirstPass)),
        static_cast<double>(memory.residentAtEnd) / static_cast<double>(memory.residentAtFirstPass),
        "growth under 1 MiB", growth < 1.0);
    // The trend keeps two minutes: from then on its history is full.
    if (memory.residentByMinute.size() >= 3) {
      const double later = MiB(memory.residentAtEnd - memory.residentByMinute[1]);
      bench::PrintRow(
          "the same, growth from minute 2 on (the trend's span full)", Format("%+.3f MiB", later),
          Format("after 2 minutes: %.2f MiB", MiB(memory.residentByMinute[1])), -1.0, "-", "-");
    }
  }

  // Publishing to a broker, present or silent, must never hold up the loop.
  if (plain != nullptr) {
    for (const auto& [name, words] :
         {std::pair{"mqtt", "publishing to a local broker"},
          std::pair{"mqtt-silent", "publishing to an address that never answers"}}) {
      const RunFigures* way = total(name);
      if (way == nullptr) continue;
      PrintRateAgainstPlain(std::string("loop passes per second, ") + words, *way, *plain);
      PrintAddedProcessor(std::string("processor time added, ") + words, *way, *plain);
    }
  }
  if (const RunFigures* mqttSweep = total("mqtt-sweep"); mqttSweep != nullptr) {
    const double perSecond = mqttSweep->PerSecond(mqttSweep->mqttMessages);
    const double changes = mqttSweep->PerSecond(mqttSweep->changedPublications);
    bench::PrintRow("MQTT messages per second on the reading topic, changing level",
                    Format("%.1f /s", perSecond),
                    Format("\"Reading\" changes: %.1f /s; at most 20 /s", changes),
                    perSecond / std::min(20.0, changes), "at most 20 /s",
                    perSecond <= 20.5 ? "met" : "missed");
    if (sweep != nullptr) {
      PrintRateAgainstPlain("loop passes per second, changing level, local broker", *mqttSweep,
                            *sweep, "changing level without");
      PrintAddedProcessor("processor time added, changing level, local broker", *mqttSweep, *sweep,
                          "changing level without");
    }
  }
  // The secured broker: a password, right or wrong, and TLS with the right CA, a wrong one or a
  // client certificate; each against the loop of its level without publishing.
  bool securedShown = false;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    const RunFigures* base = ways[i].sweep ? sweep : plain;
    if (!ToSecuredBroker(ways[i].mqtt) || totals[i].passes == 0 || base == nullptr) continue;
    securedShown = true;
    PrintAgainst(ways[i].title, totals[i], ways[i].sweep ? "changing level" : "plain loop", *base,
                 total(ways[i].sweep ? "mqtt-sweep" : "mqtt"));
  }
  if (securedShown) {
    for (const auto& [base, name] :
         {std::pair{plain, "plain loop"}, std::pair{sweep, "changing level"}}) {
      if (base != nullptr) PrintNoise(name, *base);
    }
  }
  // One thing switched off at a time, against the plain loop of its level.
  for (const auto& [name, words, base] :
       {std::tuple{"hidden", "steady level, window not shown", plain},
        std::tuple{"no-store", "steady level, \"Reading\" not written", plain},
        std::tuple{"paint-30", "steady level, painting held to 30 frames a second", plain},
        std::tuple{"sweep-no-store", "changing level, \"Reading\" not written", sweep}}) {
    const RunFigures* way = total(name);
    if (way == nullptr || base == nullptr) continue;
    bench::PrintRow(
        std::string("breakdown: processor time, ") + words,
        Percent(way->Share()) + " (" + Percent(way->Share() - base->Share()) +
            Format("; caption painted %.1f /s)", way->PerSecond(way->paints)),
        std::string(base == plain ? "plain loop: " : "changing level: ") + Percent(base->Share()),
        way->Share() / base->Share(), "-", "-");
  }
  return 0;
}
