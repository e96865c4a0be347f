// One instance: the lock held by another process, released by it, left behind by one that was
// killed, and never taken from a live holder however old its lock. The other process is this
// test program again, running only the child below.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "app/single_instance.h"
#include "support/app_fixture.h"
#include "support/program_process.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {
namespace {

// StartChild puts this variable into the child's environment only. In an ordinary run it is unset,
// so SingleInstanceChild skips itself and holds no lock.
constexpr char kChildLockPath[] = "KESTROVA_TEST_LOCK_CHILD";

// The words printed here are the ones StartChild compares against, so the two lists must change
// together. The "?" after the switch covers a value outside the three enumerators. It matches none
// of those words, so StartChild would read on past it and end with "no answer".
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
  // The lock lives as long as this object, so leaving the test body after the loop is what gives
  // it up.
  SingleInstance instance(path);
  // The flush in std::endl matters: standard output is a pipe here and would otherwise be
  // buffered. The child would then wait for input while StartChild waited for the answer, until
  // its ten seconds ran out.
  std::cout << Name(instance.Acquire()) << std::endl;
  std::string line;
  // What is read is thrown away; only the end of input counts. That comes when EndChild closes the
  // pipe, or when the parent process dies, so an orphaned child does not hold the lock for long.
  while (std::getline(std::cin, line)) {
  }
}

// Each test gets its own temporary folder, and so its own lock path, and runs at most one child at
// a time. A test plays one instance itself through a SingleInstance on `path_` and leaves the
// other to the child.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because StartChild asks QCoreApplication for the path of this program, which
    // needs an application object.
    EnsureApplication();
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("kestrova.lock"));
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT, or ends without EndChild as
    // LockOfAKilledHolderIsTakenOverAtOnce does, leaves a child waiting for input. It is killed
    // and waited for here, before the members are destroyed.
    if (child_.state() != QProcess::NotRunning) {
      child_.kill();
      child_.waitForFinished();
    }
  }

  // Starts the child and returns the first line it prints: what its Acquire gave.
  std::string StartChild() {
    // setProcessEnvironment replaces the whole environment, so the child's is built from a copy of
    // this process's with one entry added.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildLockPath), path_);
    child_.setProcessEnvironment(environment);
    // Only standard output is read for the answer. The child's standard error goes straight to
    // this test's own, so its failures stay visible without mixing into the lines compared below.
    child_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter keeps the child to the one holding test. Without it the child would run the whole
    // program's tests, including those that start further children.
    child_.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=SingleInstanceChild.*")});
    if (!child_.waitForStarted(10000)) return "not started";
    // gtest's own lines come first; the child's answer is a line of its own.
    for (;;) {
      // Output can arrive in pieces, so reading waits until a whole line is there. The ten seconds
      // apply to each wait, not to the loop as a whole, and a child that ends without answering
      // also makes the wait fail.
      while (!child_.canReadLine()) {
        if (!child_.waitForReadyRead(10000)) return "no answer";
      }
      // trimmed() takes off the newline, which the comparison with the bare words below needs.
      const std::string line = child_.readLine().trimmed().toStdString();
      // The whole line must equal a word. A line of gtest's that merely contains one is passed
      // over and the loop reads the next.
      for (const char* answer : {"taken", "held-elsewhere", "unavailable"}) {
        if (line == answer) return line;
      }
    }
  }
  // Ends the child's input: it releases the lock and exits normally.
  int EndChild() {
    // Closing the pipe makes the child's getline fail, which ends its loop and lets its
    // SingleInstance go out of scope.
    child_.closeWriteChannel();
    // -1 marks a child that did not end in time. Callers expect 0, gtest's exit code when the
    // tests it ran passed, so a hang and a failed child both show.
    if (!child_.waitForFinished(10000)) return -1;
    return child_.exitCode();
  }

  // Members are destroyed in reverse order, so the process object goes before the folder that its
  // lock file is in.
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
  // Being refused, and then exiting normally, must not cost the holder its lock: the child's
  // clean-up may release only what the child itself took.
  EXPECT_TRUE(first.Held());
}

TEST_F(SingleInstanceTest, LockReleasedByItsHolderIsFreeAgain) {
  ASSERT_EQ(StartChild(), "taken");
  SingleInstance second(path_);
  // The same object is asked again after the child has gone, so a refused Acquire must leave it
  // able to try once more.
  EXPECT_EQ(second.Acquire(), InstanceLock::HeldElsewhere);
  ASSERT_EQ(EndChild(), 0);
  // A normal release removes the file as well as freeing the lock. The killed holder in the next
  // test leaves its file in place.
  EXPECT_FALSE(QFileInfo::exists(path_));
  EXPECT_EQ(second.Acquire(), InstanceLock::Taken);
}

TEST_F(SingleInstanceTest, LockOfAKilledHolderIsTakenOverAtOnce) {
  ASSERT_EQ(StartChild(), "taken");
  child_.kill();  // SIGKILL: nothing of the child's clean-up runs
  // The wait also collects the dead child. Until that is done its process number still exists, and
  // a check for a live holder could find it.
  ASSERT_TRUE(child_.waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(path_));  // left behind
  SingleInstance next(path_);
  // The file left behind is only moments old here, so the takeover has to rest on the holder being
  // dead and not on the lock's age.
  EXPECT_EQ(next.Acquire(), InstanceLock::Taken);
  // And it is a real lock again: a further process finds it held.
  EXPECT_EQ(StartChild(), "held-elsewhere");
}

// The counterpart of the killed holder: the lock file looks abandoned by its times, yet its
// process is alive. Age alone must not free it, or a program left running overnight could be
// joined by a second one.
TEST_F(SingleInstanceTest, LiveHolderKeepsAnOldLock) {
  ASSERT_EQ(StartChild(), "taken");
  // As if that instance had run for a day.
  const QByteArray native = QFile::encodeName(path_);
  utimbuf times{};
  // Both times go back 24 * 3600 = 86400 seconds. utime sets the access and modification times
  // together, so both fields need a value.
  times.actime = times.modtime = std::time(nullptr) - 24 * 3600;
  ASSERT_EQ(::utime(native.constData(), &times), 0);
  SingleInstance second(path_);
  EXPECT_EQ(second.Acquire(), InstanceLock::HeldElsewhere);
  EXPECT_EQ(EndChild(), 0);
}

TEST_F(SingleInstanceTest, LockThatCannotBeMadeIsUnavailable) {
  // The folder "missing" is not created, so no lock file can be made in it. The answer must differ
  // from HeldElsewhere, since no other instance is involved.
  SingleInstance instance(dir_.filePath(QStringLiteral("missing/kestrova.lock")));
  EXPECT_EQ(instance.Acquire(), InstanceLock::Unavailable);
  EXPECT_FALSE(instance.Held());
}

// Sets an environment variable for a scope (unset for an empty value) and puts it back.
class ScopedVariable {
 public:
  // The old value is read in the initialiser list, before the body changes anything. qgetenv gives
  // an empty array both for an unset variable and for an empty one, so `wasSet_` records which it
  // was.
  ScopedVariable(const char* name, const QString& value)
      : name_(name), previous_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {
    if (value.isEmpty()) {
      qunsetenv(name);
    } else {
      // Values here are paths, so they are encoded as file names are and the program reads back
      // the same bytes.
      qputenv(name, QFile::encodeName(value));
    }
  }
  // Objects in one scope are undone in reverse order of their making. The saved bytes go back
  // unconverted, and a variable that was unset is unset again instead of being left empty.
  ~ScopedVariable() {
    if (wasSet_) {
      qputenv(name_, previous_);
    } else {
      qunsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the end of its own scope, so copying is
  // ruled out.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object. The string literals passed in
  // this file do.
  const char* name_;
  QByteArray previous_;
  bool wasSet_;
};

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Where the lock goes: the runtime folder only when no one else may write it, else a folder
// of this user's own, and never a folder shared with other users.
struct FolderCase {
  const char* name;
  // An empty text leaves XDG_RUNTIME_DIR unset. The other words choose how the test prepares the
  // folder that the variable names.
  const char* runtime;   // "" unset, "private", "open to all", "another user's", "a link"
  bool cacheUsable;      // else a plain file stands where the cache folder would be
  const char* expected;  // "runtime", "cache", "settings"
  // gtest finds this function when it reports a parameter, and then prints the row's name instead
  // of its raw bytes.
  friend void PrintTo(const FolderCase& row, std::ostream* out) { *out << row.name; }
};

class LockFolderTest : public ::testing::TestWithParam<FolderCase> {};

// Builds the row's folders under a temporary root, points the XDG variables at them, asks
// DefaultLockPath where the lock goes, and then takes the lock there.
TEST_P(LockFolderTest, TheLockIsInAFolderOnlyThisUserCanWrite) {
  const FolderCase& param = GetParam();
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  const QString runtime = dir.filePath(QStringLiteral("runtime"));
  const QString cache = dir.filePath(QStringLiteral("cache"));
  const QString config = dir.filePath(QStringLiteral("config"));
  const std::string kind = param.runtime;
  if (kind == "a link") {
    ASSERT_TRUE(dir.mkdir(QStringLiteral("elsewhere")));
    // The link's target is private and belongs to this user, so being a link is the one thing that
    // can make this row differ from "RuntimeFolder".
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("elsewhere")), kOwnerOnly));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), runtime));
  } else if (!kind.empty()) {
    ASSERT_TRUE(dir.mkdir(QStringLiteral("runtime")));
    // The rights are set separately because mkdir's are cut down by the process's umask. Qt's
    // permission flags are hexadecimal digits, not octal ones: 0x7777 gives read, write and
    // execute to owner, user, group and others.
    ASSERT_TRUE(QFile::setPermissions(
        runtime, kind == "open to all" ? QFile::Permissions(0x7777) : kOwnerOnly));
    if (kind == "another user's") {
      // This row can run only as root. Any user id other than the caller's would serve, as the
      // folder's owner is what is being varied.
      if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
      ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    }
  }
  if (!param.cacheUsable) {
    // A file under the cache folder's name makes creating anything below it fail, even for root,
    // whom a read-only folder would not stop.
    QFile file(cache);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // These are named objects so that the variables hold until the test ends; an unnamed temporary
  // would restore its variable at once. An empty `kind` passes an empty string, which unsets the
  // variable.
  const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", kind.empty() ? QString() : runtime);
  const ScopedVariable cacheVariable("XDG_CACHE_HOME", cache);
  const ScopedVariable configVariable("XDG_CONFIG_HOME", config);

  const std::string expected = param.expected;
  // The lock lies directly in the runtime folder, but in a Kestrova subfolder of the cache or
  // settings folder.
  const QString folder = expected == "runtime" ? runtime
                         : expected == "cache" ? QDir(cache).filePath(QStringLiteral("Kestrova"))
                                               : QDir(config).filePath(QStringLiteral("Kestrova"));
  const QString path = SingleInstance::DefaultLockPath();
  EXPECT_EQ(path, QDir(folder).filePath(QStringLiteral("kestrova.lock")));
  // A folder it made is this user's alone.
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
  // Taking the lock shows that the chosen folder really exists and can be written, not just that
  // its path is right.
  SingleInstance instance(path);
  EXPECT_EQ(instance.Acquire(), InstanceLock::Taken);
}

// The rows follow the order of preference. A good runtime folder wins even though the cache is
// usable, each unsuitable one leads to the cache, and only with the cache blocked as well is the
// settings folder used.
INSTANTIATE_TEST_SUITE_P(
    Folders, LockFolderTest,
    ::testing::Values(FolderCase{"RuntimeFolder", "private", true, "runtime"},
                      FolderCase{"NoRuntimeFolder", "", true, "cache"},
                      FolderCase{"RuntimeFolderOpenToAll", "open to all", true, "cache"},
                      FolderCase{"RuntimeFolderOfAnotherUser", "another user's", true, "cache"},
                      FolderCase{"RuntimeFolderALink", "a link", true, "cache"},
                      FolderCase{"NoCacheFolderEither", "", false, "settings"}),
    [](const ::testing::TestParamInfo<FolderCase>& row) { return std::string(row.param.name); });

TEST(LockFolderTest, NoUsableFolderMeansNoLockRatherThanASharedOne) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // One plain file stands in for both the cache and the settings folder. Nothing can be created
  // below a file, so each of these choices fails.
  const QString plainFile = QDir(root.path()).filePath(QStringLiteral("file"));
  QFile file(plainFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", QString());
  const ScopedVariable cacheVariable("XDG_CACHE_HOME", plainFile);
  const ScopedVariable configVariable("XDG_CONFIG_HOME", plainFile);
  // HOME is unset too, so that a path built from it cannot stand in for the folders that fail.
  const ScopedVariable homeVariable("HOME", QString());
  EXPECT_EQ(SingleInstance::DefaultLockPath(), QString());
  // The empty path goes straight into SingleInstance, which must answer Unavailable. It must not
  // take a lock under some other name.
  SingleInstance instance(SingleInstance::DefaultLockPath());
  EXPECT_EQ(instance.Acquire(), InstanceLock::Unavailable);
}

// What a crash, a power cut, a renamed computer or another user may leave where the lock goes.
struct BadLock {
  const char* name;
  // Each row leaves its own kind of object at `lock`. `elsewhere` is a file of the user's that
  // already exists when this runs, for the rows that link to it.
  std::function<void(const QString& lock, const QString& elsewhere)> make;
  friend void PrintTo(const BadLock& row, std::ostream* out) { *out << row.name; }
};

// A failed ASSERT leaves only this helper, not the test that called it; the test carries on and is
// reported as failed.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker keeps a file that cannot be opened apart from one that is empty, so a comparison
// cannot pass or fail for the wrong reason.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A live process of this user that is not Kestrova: this test.
QByteArray LockText(const QString& host) {
  // Three lines: process number, program name, host name. For process 4321 on host "bench" this
  // gives "4321\nKestrova\nbench\n". The number belongs to this running test, so a check that the
  // process exists would succeed.
  return QByteArray::number(QCoreApplication::applicationPid()) + "\nKestrova\n" + host.toUtf8() +
         "\n";
}

const QByteArray kElsewhereText = "the user's own file\n";

class BadLockTest : public ::testing::TestWithParam<BadLock> {};

TEST_P(BadLockTest, AStartTakesItOverAndStillKeepsASecondOneOut) {
  EnsureApplication();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  const QString lock = QDir(folders.Runtime()).filePath(QStringLiteral("kestrova.lock"));
  const QString elsewhere = QDir(folders.Work()).filePath(QStringLiteral("notes.txt"));
  // Written before the row's `make`, because a second name can only be given to a file that
  // exists. Its text is compared after start-up and again after shut-down.
  WriteFile(elsewhere, kElsewhereText);
  GetParam().make(lock, elsewhere);

  QProcess first;
  ASSERT_TRUE(folders.Start(first, {QStringLiteral("--print-boxes")}));
  // Running: start-up has published "Active" = "N".
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Ends when "Active" is published, when the program stops early, or after ten seconds. The
  // assertion after the loop then tells a running program from one that gave up.
  while (folders.Published("Active").empty() && first.state() != QProcess::NotRunning &&
         std::chrono::steady_clock::now() < until) {
    // Serves as the pause between looks and also lets QProcess notice that the program has ended.
    // Without an event loop running, state() would not change by itself.
    first.waitForFinished(20);
  }
  ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardOutput().toStdString();
  EXPECT_EQ(folders.Published("Active"), "N");
  // isFile() follows links, so a link left in place to the user's file would pass that half alone.
  // The second half demands a real file.
  EXPECT_TRUE(QFileInfo(lock).isFile() && !QFileInfo(lock).isSymLink());
  // Whatever a link led to is untouched.
  EXPECT_EQ(ReadFile(elsewhere), kElsewhereText);
  // Opening a dangling link to create a file would create its target. The target's absence shows
  // that the link itself was replaced.
  EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral(".missing")));

  QProcess second;
  ASSERT_TRUE(folders.Start(second, {QStringLiteral("--print-boxes")}));
  ASSERT_TRUE(second.waitForFinished(10000));
  // Being refused is not a failure: the second start gives its message and still exits with 0.
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()),
            QStringLiteral("MESSAGE Kestrova is already running.\n"));

  // terminate() asks the program to stop, so its own shut-down runs and the exit code can be
  // checked, unlike after kill().
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(5000));
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(QString::fromUtf8(first.readAllStandardOutput()), QString());  // no box came
  // Checked once more because shut-down gives the lock up, and that must not reach the user's file
  // through a link or a shared name either.
  EXPECT_EQ(ReadFile(elsewhere), kElsewhereText);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, BadLockTest,
    ::testing::Values(BadLock{"Empty",
                              [](const QString& lock, const QString&) { WriteFile(lock, {}); }},
                      BadLock{"RandomBytes",
                              [](const QString& lock, const QString&) {
                                QByteArray bytes;
                                // A repeatable pattern instead of true randomness. It starts 7,
                                // 158, 53, and because 151 is odd the 512 bytes run through all
                                // 256 values twice, zero bytes and newlines included.
                                for (int i = 0; i < 512; ++i)
                                  bytes += static_cast<char>((i * 151 + 7) % 256);
                                WriteFile(lock, bytes);
                              }},
                      BadLock{"WrittenUnderAnotherHostName",
                              [](const QString& lock, const QString&) {
                                // The process number is alive but the host differs, so the number
                                // says nothing certain about a process on this machine. A lock
                                // left from before a renaming must not block the start.
                                WriteFile(lock, LockText(QStringLiteral("the-old-name")));
                              }},
                      BadLock{"NamingALiveProcessThatIsNotKestrova",
                              [](const QString& lock, const QString&) {
                                // Both the host and a live process number match here. That the
                                // process exists is therefore not enough; it also has to be
                                // Kestrova.
                                WriteFile(lock, LockText(QSysInfo::machineHostName()));
                              }},
                      BadLock{"ReadOnly",
                              [](const QString& lock, const QString&) {
                                WriteFile(lock, "12345\n");
                                // Without write permission the file cannot be opened for writing
                                // by an ordinary user. Removing it depends on the rights of the
                                // folder, so it can still be replaced.
                                QFile::setPermissions(lock, QFile::ReadOwner);
                              }},
                      BadLock{"LinkToAFileOfTheUser",
                              [](const QString& lock, const QString& elsewhere) {
                                ASSERT_TRUE(QFile::link(elsewhere, lock));
                              }},
                      BadLock{"LinkToNothing",
                              [](const QString& lock, const QString& elsewhere) {
                                ASSERT_TRUE(
                                    QFile::link(elsewhere + QStringLiteral(".missing"), lock));
                              }},
                      BadLock{"SecondNameOfAFileOfTheUser",
                              [](const QString& lock, const QString& elsewhere) {
                                // A hard link: both names lead to the same file. Emptying or
                                // rewriting the lock in place would destroy the user's text, so
                                // the name has to be removed and a new file made.
                                ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(),
                                                 QFile::encodeName(lock).constData()),
                                          0);
                              }},
                      BadLock{"Pipe",
                              [](const QString& lock, const QString&) {
                                // Opening a pipe can block until another process opens its other
                                // end. A start that tried this would not publish "Active" within
                                // the ten seconds.
                                ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
                              }}),
    [](const ::testing::TestParamInfo<BadLock>& row) { return std::string(row.param.name); });

// The program itself, started twice by the same user: the second says so and ends, touching
// neither the port nor the store; once the first is killed, the next start works at once.
TEST(OneInstanceProcessTest, ASecondStartSaysSoAndLeavesTheFirstAlone) {
  EnsureApplication();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  // HeldOpenBy asks about a process's open handles. One inherited from this test would look as if
  // that program had opened the port itself.
  KeepTerminalHandlesFromChildren(pty);
  const QStringList meter = {QStringLiteral("KESTROVA_COM1=") +
                             QString::fromStdString(pty.DevicePath())};
  // Be the meter for a while, watching whether `also` ever holds the port.
  bool alsoHeldThePort = false;
  // Plays the meter for `span`. `first` is the process that gets readings and `also` the one that
  // must stay off the port, with 0 when there is no such process.
  const auto serve = [&](std::chrono::milliseconds span, qint64 first, qint64 also) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      // Readings are written only while the program has the port open, so none pile up in the
      // terminal before there is a reader.
      if (pty.HeldOpenBy(static_cast<int>(first))) pty.Write("\r\n1700 x");
      // Once set, the flag stays set, so a brief hold seen in one round is still known after the
      // second process has ended.
      if (also != 0 && pty.HeldOpenBy(static_cast<int>(also))) alsoHeldThePort = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  QProcess first;
  ASSERT_TRUE(
      folders.Start(first, {QStringLiteral("--start"), QStringLiteral("--print-boxes")}, meter));
  // Long enough for start-up to open the port and take readings before the second instance is
  // tried.
  serve(std::chrono::milliseconds(1500), first.processId(), 0);
  ASSERT_EQ(folders.Published("Active"), "Y");

  QProcess second;
  ASSERT_TRUE(
      folders.Start(second, {QStringLiteral("--start"), QStringLiteral("--print-boxes")}, meter));
  const auto watchedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool activeStayed = true;
  while (second.state() != QProcess::NotRunning &&
         std::chrono::steady_clock::now() < watchedUntil) {
    // The first keeps getting readings in 20 ms slices while the second runs. A change of "Active"
    // then cannot be put down to a meter that fell silent.
    serve(std::chrono::milliseconds(20), first.processId(), second.processId());
    activeStayed = activeStayed && folders.Published("Active") == "Y";
    second.waitForFinished(1);
  }
  ASSERT_EQ(second.state(), QProcess::NotRunning);
  // Checked apart from the exit code, which means nothing when a process has crashed.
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
  // The time taken includes the 1500 ms of serving below, so the limit of three seconds leaves
  // about 1500 ms for everything else. A takeover that waited for the old lock to age would exceed
  // it.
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
  // The killed first instance could not publish its end. This "N" comes from the orderly stop of
  // the third.
  EXPECT_EQ(folders.Published("Active"), "N");
}

}  // namespace
}  // namespace kestrova::testing
