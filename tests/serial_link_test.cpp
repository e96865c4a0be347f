// The serial link end to end: bytes written to a pseudo-terminal as the meter, read by the
// real serial port in the main window, parsed by ParseChars into LastRawReading.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

#include "calibration/cal_file.h"
#include "log/message_log_window.h"
#include "meter/device_group.h"
#include "meter/meter_input.h"
#include "meter/serial_link.h"
#include "support/app_fixture.h"
#include "support/pseudo_terminal.h"
#include "ui/status_light.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace kestrova::testing {
namespace {

const QString kOverflowMessage =
    QStringLiteral("Error 6 (Overflow) in line 200 in procedure ParseChars of Form Form1");

QString OpenFailure(int port) {
  return QStringLiteral(
             "COM Port %1 is not available. It may be in use by another program.\r\n"
             "If yes, then close that program and retry.\r\n"
             "If no, then change the CommPort to another port and try again.")
      .arg(port);
}

// A handle on the device side that never reads: it only asks how many bytes wait there.
class DeviceProbe {
 public:
  explicit DeviceProbe(const PseudoTerminal& pty)
      : fd_(open(pty.DevicePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK)) {}
  ~DeviceProbe() {
    if (fd_ >= 0) close(fd_);
  }
  DeviceProbe(const DeviceProbe&) = delete;
  DeviceProbe& operator=(const DeviceProbe&) = delete;

  int Waiting() const {
    int count = -1;
    if (ioctl(fd_, FIONREAD, &count) != 0) return -1;
    return count;
  }
  // Waits, serving no events, until at least `count` bytes have reached the device side.
  bool WaitUntilWaiting(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Waiting() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The master side of the pseudo-terminal, found among this process's descriptors, so the
// test can see whether the program ever wrote anything to the meter.
// The resident memory of this process.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int MasterOf(const PseudoTerminal& pty) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    const auto target = std::filesystem::read_symlink(entry.path(), linkError);
    if (linkError || target.filename() != "ptmx") continue;
    const int fd = std::stoi(entry.path().filename().string());
    unsigned int number = 0;
    if (ioctl(fd, TIOCGPTN, &number) == 0 &&
        "/dev/pts/" + std::to_string(number) == pty.DevicePath()) {
      return fd;
    }
  }
  return -1;
}

QByteArray ReadWithoutWaiting(int fd) {
  QByteArray bytes;
  pollfd request{fd, POLLIN, 0};
  while (poll(&request, 1, 0) == 1 && (request.revents & POLLIN) != 0) {
    char buffer[256];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    bytes.append(buffer, count);
  }
  return bytes;
}

class SerialLinkTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    WriteDefaultCalFile();
  }

  // Writes one piece as the meter, lets it reach the device side whole, then serves events
  // until the program has read it: the piece arrives at ParseChars as one piece.
  void Deliver(PseudoTerminal& pty, const std::string& piece) {
    if (piece.empty()) {
      // A receive event never carries nothing; the empty piece goes to ParseChars directly.
      TheProgram().Input().ParseChars(QByteArray());
      return;
    }
    const DeviceProbe probe(pty);
    ASSERT_GE(probe.fd(), 0);
    ASSERT_TRUE(pty.Write(piece));
    ASSERT_TRUE(probe.WaitUntilWaiting(static_cast<int>(piece.size())));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          QApplication::processEvents();
          return probe.Waiting() == 0;
        },
        2000));
  }

  // The main window with COM1 pointing at `pty`, the port open.
  MainWindow& OpenOn(const PseudoTerminal& pty) {
    PointComAt(1, pty.DevicePath());
    MainWindow& window = Window();
    Serial().OpenMeterPort();
    return window;
  }

  float Reading() const { return context_->state.LastRawReading; }
};

TEST_F(SerialLinkTest, OpenShowsOkReadsInTheMeterSettingsAndNeverWrites) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  MainWindow& window = OpenOn(pty);

  EXPECT_TRUE(Serial().PortOpen());
  EXPECT_TRUE(pty.HeldOpenBy(0));
  EXPECT_EQ(window.shpOK->FillColor(), kGreen);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("OK"));
  EXPECT_TRUE(prompter_.messages.empty());

  {
    const DeviceProbe probe(pty);
    termios line{};
    ASSERT_EQ(tcgetattr(probe.fd(), &line), 0);
    EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B38400));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
  }

  Deliver(pty, "\r\n1234 ");
  EXPECT_EQ(Reading(), 1234.0f);
  // The modem lines of a pseudo-terminal cannot be raised; that must not cost the port.
  ServeEventsFor(50);
  EXPECT_TRUE(Serial().PortOpen());

  const int master = MasterOf(pty);
  ASSERT_GE(master, 0);
  EXPECT_EQ(ReadWithoutWaiting(master), QByteArray());

  Serial().CloseMeterPort();
  EXPECT_FALSE(Serial().PortOpen());
  EXPECT_FALSE(pty.HeldOpenBy(0));
  EXPECT_EQ(window.shpOK->FillColor(), kGreen);  // closing leaves the light as it was
}

struct PieceCase {
  const char* title;
  std::vector<std::string> pieces;
  float reading;
  int overflowMessages;
};

class SerialLinkPiecesTest : public SerialLinkTest,
                             public ::testing::WithParamInterface<PieceCase> {};

TEST_P(SerialLinkPiecesTest, ParsesEachPieceAsItArrives) {
  const PieceCase& c = GetParam();
  PseudoTerminal pty;
  OpenOn(pty);
  for (const std::string& piece : c.pieces) Deliver(pty, piece);

  EXPECT_EQ(Reading(), c.reading);
  ASSERT_EQ(static_cast<int>(prompter_.messages.size()), c.overflowMessages);
  for (const ShownMessage& message : prompter_.messages) {
    EXPECT_EQ(message.text, kOverflowMessage);
    EXPECT_EQ(message.buttons, PromptButtons::Ok);
    EXPECT_EQ(message.icon, PromptIcon::None);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SerialLinkPiecesTest,
    ::testing::Values(
        PieceCase{"TokenSplitAcrossPieces", {"\r\n12", "34 ", "56\r\n"}, 1234.0f, 0},
        PieceCase{"SeveralLinesInOnePiece", {"\r\n1234 \r\n987 "}, 987.0f, 0},
        PieceCase{"BannerThenReadingInOnePiece", {"\r\nVUXNEL \r\n1234 "}, 1234.0f, 0},
        // The rest of the failing piece is skipped; a later space tries the same token again
        // (and fails the same way, which right after its box goes to the message log).
        PieceCase{"OverflowSkipsRestAndRepeats", {"\r\n1E39 \r\n55 ", " "}, 0.0f, 1},
        PieceCase{"OverflowThenFreshToken", {"\r\n1E39 ", "\r\n42 "}, 42.0f, 1},
        PieceCase{"EmptyPieceChangesNothing", {"\r\n12", "", "34 "}, 1234.0f, 0}),
    [](const ::testing::TestParamInfo<PieceCase>& param) {
      return std::string(param.param.title);
    });

TEST_F(SerialLinkTest, OpenFailureShowsTheMessageAndNotOpen) {
  PseudoTerminal pty;
  MainWindow& window = OpenOn(pty);
  ASSERT_EQ(window.shpOK->FillColor(), kGreen);

  PointComAt(12, root_.filePath(QStringLiteral("no-such-tty")).toStdString());
  window.mnuCOM[12]->trigger();
  Serial().OpenMeterPort();

  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text, OpenFailure(12));
  EXPECT_EQ(prompter_.messages[0].buttons, PromptButtons::Ok);
  EXPECT_EQ(prompter_.messages[0].icon, PromptIcon::None);
  EXPECT_FALSE(Serial().PortOpen());
  EXPECT_FALSE(pty.HeldOpenBy(0));  // the open port was closed first
  EXPECT_EQ(window.shpOK->FillColor(), kYellow);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Not open"));
}

TEST_F(SerialLinkTest, DeviceTheUserMayNotOpenNamesItsGroupWhenJoiningItHelps) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to take another user's identity";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no dialout group";
  struct Case {
    gid_t group;
    QString hint;
  };
  // As a serial device usually is, the owner and the dialout group may open it; a device of
  // the superuser's group gets no advice to join that.
  const Case cases[] = {
      {dialout->gr_gid,
       QStringLiteral("\r\nYou may not open %1: it belongs to the group dialout. Add yourself to "
                      "that group (sudo usermod -aG dialout $USER), log in again and retry.")},
      {0, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    prompter_.messages.clear();
    PseudoTerminal pty;
    ASSERT_EQ(chown(pty.DevicePath().c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(pty.DevicePath().c_str(), 0660), 0);
    PointComAt(1, pty.DevicePath());
    MainWindow& window = Window();

    // Nobody, who is in neither group.
    const gid_t nobody = 65534;
    ASSERT_EQ(setegid(nobody), 0);
    if (seteuid(nobody) != 0) {
      setegid(0);
      GTEST_SKIP() << "cannot take another user's identity";
    }
    Serial().OpenMeterPort();
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(0), 0);

    const QString device = QString::fromStdString(pty.DevicePath());
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].text,
              OpenFailure(1) + (c.hint.isEmpty() ? QString() : c.hint.arg(device)));
    EXPECT_FALSE(Serial().PortOpen());
    EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Not open"));
  }
}

TEST(DeviceGroupTest, JoiningHelpsOnlyAGroupThatMayReadAndIsNotYetJoined) {
  struct Case {
    DeviceAccess access;
    bool helps;
  };
  const Case cases[] = {
      {{false, true, 20, false}, true},
      {{true, true, 20, false}, false},    // readable already: the failure is another one
      {{false, false, 20, false}, false},  // the group may not read it either
      {{false, true, 0, false}, false},    // the superuser's group
      {{false, true, 20, true}, false},    // a member already
  };
  for (const Case& c : cases) EXPECT_EQ(JoiningGroupWouldHelp(c.access), c.helps);
}

TEST_F(SerialLinkTest, ReopenDiscardsUndeliveredBytesButKeepsTheToken) {
  PseudoTerminal pty;
  OpenOn(pty);
  Deliver(pty, "\r\n12");

  // Arrives while no events are served, so no receive event delivers it before the reopen.
  const DeviceProbe probe(pty);
  ASSERT_TRUE(pty.Write("99 "));
  ASSERT_TRUE(probe.WaitUntilWaiting(3));
  Serial().OpenMeterPort();
  ServeEventsFor(100);
  EXPECT_EQ(Reading(), 0.0f);

  // The parser's token survived the reopen: "12" goes on with the next piece.
  Deliver(pty, "34 ");
  EXPECT_EQ(Reading(), 1234.0f);
}

TEST_F(SerialLinkTest, ChoosingAnotherPortAppliesAtTheNextOpen) {
  PseudoTerminal com1;
  PseudoTerminal com3;
  PointComAt(3, com3.DevicePath());
  MainWindow& window = OpenOn(com1);

  window.mnuCOM[3]->trigger();
  EXPECT_EQ(context_->state.CommPortNumber, 3);
  EXPECT_TRUE(Serial().PortOpen());
  EXPECT_TRUE(com1.HeldOpenBy(0));
  Deliver(com1, "\r\n111 ");
  EXPECT_EQ(Reading(), 111.0f);

  Serial().OpenMeterPort();
  EXPECT_FALSE(com1.HeldOpenBy(0));
  EXPECT_TRUE(com3.HeldOpenBy(0));
  Deliver(com3, "\r\n333 ");
  EXPECT_EQ(Reading(), 333.0f);
}

TEST_F(SerialLinkTest, PiecesPassedWhileAFailureIsShownWaitTheirTurn) {
  PseudoTerminal pty;
  OpenOn(pty);
  std::vector<float> readingsWhileShown;
  prompter_.whileShown = [&](const QString&) {
    // A real box serves events, and a receive event may call ParseChars while it is up.
    if (prompter_.messages.size() == 1) {
      TheProgram().Input().ParseChars(" ");
      TheProgram().Input().ParseChars("\r\n77 ");
    }
    readingsWhileShown.push_back(Reading());
  };

  Deliver(pty, "\r\n1E39 ");

  // Parsed after the box, in order: the space fails on 1E39 again (the same failure right
  // after its box goes to the message log), then 77 is read.
  EXPECT_EQ(prompter_.Texts(), QStringList{kOverflowMessage});
  EXPECT_EQ(readingsWhileShown, std::vector<float>{0.0f});
  EXPECT_EQ(Reading(), 77.0f);
  ASSERT_NE(MessageLogWindow::Shown(), nullptr);
  EXPECT_TRUE(
      MessageLogWindow::Shown()->LogText().endsWith(kOverflowMessage + QStringLiteral("\r\n")));
}

TEST_F(SerialLinkTest, AMeterRepeatingABadLineBringsOneBoxAndLogsTheRepeats) {
  PseudoTerminal pty;
  OpenOn(pty);
  MeterInput& input = TheProgram().Input();
  MeterInput::Clock::time_point now{};
  input.clock = [&now] { return now; };
  using std::chrono::milliseconds;

  // A repeat every 100 ms for 3 s: one box, then a log line a second.
  for (int repeat = 0; repeat < 30; ++repeat) {
    input.ParseChars("\r\n1E39 ");
    now += milliseconds(100);
  }
  EXPECT_EQ(prompter_.Texts(), QStringList{kOverflowMessage});
  ASSERT_NE(MessageLogWindow::Shown(), nullptr);
  const QStringList lines =
      MessageLogWindow::Shown()->LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].endsWith(kOverflowMessage)) << lines[0].toStdString();
  EXPECT_TRUE(
      lines[1].endsWith(kOverflowMessage + QStringLiteral(" (10 times since the last line)")))
      << lines[1].toStdString();

  // Quiet for longer than the window: the next one is a box again.
  now += MeterInput::kRepeatWindow;
  input.ParseChars("\r\n1E39 ");
  EXPECT_EQ(prompter_.Texts(), (QStringList{kOverflowMessage, kOverflowMessage}));
  // Good lines between the bad ones are read all the same.
  input.ParseChars("\r\n42 ");
  EXPECT_EQ(Reading(), 42.0f);
}

TEST_F(SerialLinkTest, AFloodWhileAFailureIsShownKeepsMemoryBounded) {
  PseudoTerminal pty;
  OpenOn(pty);
  auto* port = Serial().findChild<QSerialPort*>();
  ASSERT_NE(port, nullptr);
  // The meter sends 40 MiB of one endless token as fast as it is taken.
  std::atomic<bool> sent = false;
  std::unique_ptr<std::thread> meter;
  qint64 mostWaiting = 0;
  long residentGrowth = 0;
  prompter_.whileShown = [&](const QString&) {
    // The box stays up for a second while the meter floods the line.
    const long residentBefore = ResidentKiB();
    meter = std::make_unique<std::thread>([&] {
      const std::string flood(1 << 20, '7');
      for (int write = 0; write < 40; ++write) pty.Write(flood);
      sent = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < until) {
      QApplication::processEvents();
      mostWaiting = std::max(mostWaiting, port->bytesAvailable());
    }
    residentGrowth = ResidentKiB() - residentBefore;
  };
  // The overflowing line brings the box, whose loop runs the flood above.
  ASSERT_TRUE(pty.Write("\r\n1E39 "));
  const auto boxDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (prompter_.messages.empty() && std::chrono::steady_clock::now() < boxDeadline) {
    QApplication::processEvents();
  }
  ASSERT_EQ(prompter_.messages.size(), 1u);
  // Once the box is gone the rest is taken and dropped by the parser as one over-long token.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!sent && std::chrono::steady_clock::now() < deadline) QApplication::processEvents();
  EXPECT_TRUE(sent);
  meter->join();
  ServeEventsFor(100);

  EXPECT_EQ(prompter_.Texts(), QStringList{kOverflowMessage});
  EXPECT_LE(mostWaiting, 64 * 1024);
  EXPECT_LT(residentGrowth, 20 * 1024);
  // The link still works afterwards.
  Deliver(pty, "\r\n66 ");
  EXPECT_EQ(Reading(), 66.0f);
}

TEST_F(SerialLinkTest, TextArrivingWhileAFailureIsShownIsParsedAfterIt) {
  PseudoTerminal pty;
  OpenOn(pty);
  std::vector<float> readingsWhileShown;
  prompter_.whileShown = [&](const QString&) {
    Deliver(pty, "\r\n88 ");  // read by the port while the box serves events
    readingsWhileShown.push_back(Reading());
  };

  Deliver(pty, "\r\n1E39 ");

  // No further byte comes in, yet the text that waited is parsed once the box is gone.
  EXPECT_EQ(prompter_.Texts(), QStringList{kOverflowMessage});
  EXPECT_EQ(readingsWhileShown, std::vector<float>{0.0f});
  EXPECT_EQ(Reading(), 88.0f);
  EXPECT_TRUE(Serial().PortOpen());
}

TEST_F(SerialLinkTest, OtherPortErrorsChangeNothing) {
  PseudoTerminal pty;
  OpenOn(pty);
  auto* port = Serial().findChild<QSerialPort*>();
  ASSERT_NE(port, nullptr);
  QSignalSpy lost(&Serial(), &SerialLink::DeviceLost);

  for (const auto error : {QSerialPort::ReadError, QSerialPort::UnsupportedOperationError,
                           QSerialPort::TimeoutError, QSerialPort::UnknownError}) {
    emit port->errorOccurred(error);
  }
  EXPECT_TRUE(Serial().PortOpen());
  Deliver(pty, "\r\n55 ");
  EXPECT_EQ(Reading(), 55.0f);
  EXPECT_EQ(lost.count(), 0);
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(SerialLinkTest, VanishedDeviceClosesThePortAndTellsSo) {
  auto pty = std::make_unique<PseudoTerminal>();
  OpenOn(*pty);
  QSignalSpy lost(&Serial(), &SerialLink::DeviceLost);

  pty.reset();  // the meter's end goes away: the device side hangs up

  EXPECT_TRUE(QTest::qWaitFor([&] { return lost.count() > 0; }, 2000));
  EXPECT_EQ(lost.count(), 1);
  EXPECT_FALSE(Serial().PortOpen());
  EXPECT_TRUE(prompter_.messages.empty());
}

}  // namespace
}  // namespace kestrova::testing
