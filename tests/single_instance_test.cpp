// One instance: the lock held by another process, released by it, left behind by one that was
// killed, and never taken from a live holder however old its lock. The other process is this
// test program again, running only the child below.
#include <utime.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "app/single_instance.h"
#include "support/app_fixture.h"
#include "support/program_process.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {
namespace {

constexpr char kChildLockPath[] = "KESTROVA_TEST_LOCK_CHILD";

const char* Name(InstanceLock result) {
  switch (result) {
    case InstanceLock::Taken:
      return "taken";
    case InstanceLock::HeldElsewhere:
      return "held-elsewhere";
    case InstanceLock::Unavailable:
      return "unavailable";
  }
  return "?";
}

// The child: tries the lock named in the environment, says what it got, and holds it until its
// standard input ends.
TEST(SingleInstanceChild, HoldsTheLockUntilItsInputEnds) {
  const QString path = qEnvironmentVariable(kChildLockPath);
  if (path.isEmpty()) GTEST_SKIP() << "runs only as the child of the tests below";
  SingleInstance instance(path);
  std::cout << Name(instance.Acquire()) << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("kestrova.lock"));
  }
  void TearDown() override {
    if (child_.state() != QProcess::NotRunning) {
      child_.kill();
      child_.waitForFinished();
    }
  }

  // Starts the child and returns the first line it prints: what its Acquire gave.
  std::string StartChild() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildLockPath), path_);
    child_.setProcessEnvironment(environment);
    child_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child_.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SingleInstanceChild.*")});
    if (!child_.waitForStarted(10000)) return "not started";
    // gtest's own lines come first; the child's answer is a line of its own.
    for (;;) {
      while (!child_.canReadLine()) {
        if (!child_.waitForReadyRead(10000)) return "no answer";
      }
      const std::string line = child_.readLine().trimmed().toStdString();
      for (const char* answer : {"taken", "held-elsewhere", "unavailable"}) {
        if (line == answer) return line;
      }
    }
  }
  // Ends the child's input: it releases the lock and exits normally.
  int EndChild() {
    child_.closeWriteChannel();
    if (!child_.waitForFinished(10000)) return -1;
    return child_.exitCode();
  }

  QTemporaryDir dir_;
  QString path_;
  QProcess child_;
};

TEST_F(SingleInstanceTest, SecondProcessFindsTheLockHeld) {
  SingleInstance first(path_);
  ASSERT_EQ(first.Acquire(), InstanceLock::Taken);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(StartChild(), "held-elsewhere");
  EXPECT_EQ(EndChild(), 0);
  EXPECT_TRUE(first.Held());
}

TEST_F(SingleInstanceTest, LockReleasedByItsHolderIsFreeAgain) {
  ASSERT_EQ(StartChild(), "taken");
  SingleInstance second(path_);
  EXPECT_EQ(second.Acquire(), InstanceLock::HeldElsewhere);
  ASSERT_EQ(EndChild(), 0);
  EXPECT_FALSE(QFileInfo::exists(path_));
  EXPECT_EQ(second.Acquire(), InstanceLock::Taken);
}

TEST_F(SingleInstanceTest, LockOfAKilledHolderIsTakenOverAtOnce) {
  ASSERT_EQ(StartChild(), "taken");
  child_.kill();  // SIGKILL: nothing of the child's clean-up runs
  ASSERT_TRUE(child_.waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(path_));  // left behind
  SingleInstance next(path_);
  EXPECT_EQ(next.Acquire(), InstanceLock::Taken);
  // And it is a real lock again: a further process finds it held.
  EXPECT_EQ(StartChild(), "held-elsewhere");
}

TEST_F(SingleInstanceTest, LiveHolderKeepsAnOldLock) {
  ASSERT_EQ(StartChild(), "taken");
  // As if that instance had run for a day.
  const QByteArray native = QFile::encodeName(path_);
  utimbuf times{};
  times.actime = times.modtime = std::time(nullptr) - 24 * 3600;
  ASSERT_EQ(::utime(native.constData(), &times), 0);
  SingleInstance second(path_);
  EXPECT_EQ(second.Acquire(), InstanceLock::HeldElsewhere);
  EXPECT_EQ(EndChild(), 0);
}

TEST_F(SingleInstanceTest, LockThatCannotBeMadeIsUnavailable) {
  SingleInstance instance(dir_.filePath(QStringLiteral("missing/kestrova.lock")));
  EXPECT_EQ(instance.Acquire(), InstanceLock::Unavailable);
  EXPECT_FALSE(instance.Held());
}

TEST_F(SingleInstanceTest, DefaultLockIsInTheUsersRuntimeFolder) {
  const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(
      QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
  EXPECT_EQ(SingleInstance::DefaultLockPath(),
            QDir(dir_.path()).filePath(QStringLiteral("kestrova.lock")));
  if (previous.isNull()) {
    qunsetenv("XDG_RUNTIME_DIR");
  } else {
    qputenv("XDG_RUNTIME_DIR", previous);
  }
}

// The program itself, started twice by the same user: the second says so and ends, touching
// neither the port nor the store; once the first is killed, the next start works at once.
TEST(OneInstanceProcessTest, ASecondStartSaysSoAndLeavesTheFirstAlone) {
  EnsureApplication();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  KeepTerminalHandlesFromChildren(pty);
  const QStringList meter = {QStringLiteral("KESTROVA_COM1=") +
                             QString::fromStdString(pty.DevicePath())};
  // Be the meter for a while, watching whether `also` ever holds the port.
  bool alsoHeldThePort = false;
  const auto serve = [&](std::chrono::milliseconds span, qint64 first, qint64 also) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      if (pty.HeldOpenBy(static_cast<int>(first))) pty.Write("\r\n1700 x");
      if (also != 0 && pty.HeldOpenBy(static_cast<int>(also))) alsoHeldThePort = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  QProcess first;
  ASSERT_TRUE(
      folders.Start(first, {QStringLiteral("--start"), QStringLiteral("--print-boxes")}, meter));
  serve(std::chrono::milliseconds(1500), first.processId(), 0);
  ASSERT_EQ(folders.Published("Active"), "Y");

  QProcess second;
  ASSERT_TRUE(
      folders.Start(second, {QStringLiteral("--start"), QStringLiteral("--print-boxes")}, meter));
  const auto watchedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool activeStayed = true;
  while (second.state() != QProcess::NotRunning &&
         std::chrono::steady_clock::now() < watchedUntil) {
    serve(std::chrono::milliseconds(20), first.processId(), second.processId());
    activeStayed = activeStayed && folders.Published("Active") == "Y";
    second.waitForFinished(1);
  }
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()),
            QStringLiteral("MESSAGE Kestrova is already running.\n"));
  EXPECT_FALSE(alsoHeldThePort);
  EXPECT_TRUE(activeStayed);
  EXPECT_TRUE(pty.HeldOpenBy(static_cast<int>(first.processId())));

  // Killed, the first leaves its lock behind; the next start takes it over at once.
  first.kill();
  ASSERT_TRUE(first.waitForFinished(5000));
  QProcess third;
  const auto startedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      folders.Start(third, {QStringLiteral("--start"), QStringLiteral("--print-boxes")}, meter));
  serve(std::chrono::milliseconds(1500), third.processId(), 0);
  EXPECT_TRUE(pty.HeldOpenBy(static_cast<int>(third.processId())));
  EXPECT_LT(std::chrono::steady_clock::now() - startedAt, std::chrono::seconds(3));
  third.terminate();
  ASSERT_TRUE(third.waitForFinished(5000));
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(third.readAllStandardOutput()), QString());
  EXPECT_EQ(folders.Published("Active"), "N");
}

}  // namespace
}  // namespace kestrova::testing
