// Start-up, the main window and shut-down, through the real window and a temporary store.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/startup.h"
#include "calibration/cal_file.h"
#include "support/app_fixture.h"
#include "support/as_nobody.h"
#include "ui/status_light.h"

namespace kestrova::testing {
namespace {

// The ending of the message for a missing Default.cal. Tests put the file's name in front of it,
// in whatever capitals the settings hold.
const QString kCreating = QStringLiteral(
    " was not found - creating a Default.cal\r\nYou will need to perform a full "
    "calibration of the meter.");

QByteArray DefaultBytes() { return QByteArray::fromStdString(DefaultCalFileText()); }

// A calibration file: names line, then `lines` table lines of four counts (100 + k each),
// with `field2` put into the second field of table line `badLine` when given.
QByteArray CalFile(int tableLines, const QByteArray& names = "A,B,C,D", int badLine = 0,
                   const QByteArray& badText = {}, int badField = 2) {
  QByteArray text = names + "\r\n";
  for (int k = 0; k < tableLines; ++k) {
    QByteArray fields[4];
    for (auto& field : fields) field = QByteArray::number(100 + k);
    // `badLine` counts lines of the file: 40 hits k = 38, whose good value would be 138. The
    // default 0 matches no line, because k + 2 is at least 2. `badField` counts from 1.
    if (k + 2 == badLine) fields[badField - 1] = badText;
    text += fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3] + "\r\n";
  }
  return text;
}

using StartupTest = AppFixture;

// Starts with an empty folder and an empty store, so the whole first-run path is taken: one
// message, a new Default.cal on disk, its name stored as last opened, and the state built from the
// defaults.
TEST_F(StartupTest, FirstRunCreatesDefaultFileAndShowsTheDesignedWindow) {
  MainWindow& window = Window();

  EXPECT_EQ(prompter_.Texts(),
            QStringList{QStringLiteral("The calibration file Default.cal") + kCreating});
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Default.cal")), DefaultBytes());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrova V1.0.0"));
  EXPECT_EQ(Published("Active"), "N");
  EXPECT_EQ(Setting("LastOpened"), "Default.cal");

  const QColor face = QApplication::palette().color(QPalette::Button);
  // Range 2 is the one in use after start-up, so it alone is painted green and the other buttons
  // keep the palette's colour.
  EXPECT_EQ(PaintedFill(window.cmdRange[2]), kGreen);
  for (int r : {1, 3, 4}) EXPECT_EQ(PaintedFill(window.cmdRange[r]), face) << r;
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(window.cmdRange[r]->text(), QStringLiteral("Range %1").arg(r));
  }
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(window.mnuCOM[n]->isChecked(), n == 1) << n;
  EXPECT_FALSE(window.chkFullCalibration->isChecked());
  EXPECT_EQ(window.shpOK->FillColor(), kYellow);
  EXPECT_EQ(window.lblStatus->text(), QStringLiteral("Not open"));
  EXPECT_EQ(window.lblContinuous->text(), QStringLiteral("0"));
  EXPECT_EQ(window.lblPerSecond->text(), QStringLiteral("0"));
  EXPECT_EQ(window.lblDBM->text(), QString());
  EXPECT_EQ(window.lblFilename->text(), QStringLiteral("Default.cal"));

  const MeterState& state = context_->state;
  EXPECT_EQ(state.ActiveZero, 666.0f);
  // Follows from the default counts: (666 - 266) / 40 = 10 counts for each dB.
  EXPECT_EQ(state.CountsPerDb, 10.0f);
  EXPECT_EQ(state.CommPortNumber, 1);
  EXPECT_EQ(state.PortSettings, "38400,N,8,1");
  // The default table rises by 40 at each step from 200, so entry 80 is 200 + 80 * 40 = 3400 and
  // entry 93, the last, is 3920.
  EXPECT_EQ(state.CalTable[0], 200.0f);
  EXPECT_EQ(state.CalTable[80], 3400.0f);
  EXPECT_EQ(state.CalTable[93], 3920.0f);
}

TEST_F(StartupTest, RestoresStoredPortAndCheckBox) {
  StoreSetting("CommPort", "5");
  StoreSetting("FullCalibration", "1");
  StoreSetting("ZerodBmRange2", "2519");
  StoreSetting("Minus40dBmRange2", "913");
  MainWindow& window = Window();
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(window.mnuCOM[n]->isChecked(), n == 5) << n;
  EXPECT_TRUE(window.chkFullCalibration->isChecked());
  // Setting the box during start-up must not change the stored text, although a click by the user
  // writes it.
  EXPECT_EQ(Setting("FullCalibration"), "1");
  // Range 2 is active, so its stored counts decide: (2519 - 913) / 40 = 40.15.
  EXPECT_FLOAT_EQ(context_->state.CountsPerDb, 40.15f);
}

TEST_F(StartupTest, UnusableStoredNumbersFallBackToTheirDefaults) {
  // The bad text sits in range 2, the active one, so its fall-back shows in ActiveZero.
  StoreSetting("ZerodBmRange2", "abc");
  StoreSetting("Commport", "99999999");
  StoreSetting("FullCalibration", "lots");
  MainWindow& window = Window();
  EXPECT_EQ(context_->state.ActiveZero, 666.0f);
  EXPECT_EQ(context_->state.CommPortNumber, 1);
  EXPECT_FALSE(window.chkFullCalibration->isChecked());
}

TEST_F(StartupTest, RangeNamesComeFromTheFile) {
  WriteWorkFile(QStringLiteral("bench.cal"), CalFile(94));
  StoreSetting("LastOpened", "bench.cal");
  MainWindow& window = Window();
  EXPECT_TRUE(prompter_.messages.empty());
  const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                          QStringLiteral("D")};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(window.cmdRange[r]->text(), names[r - 1]);
  EXPECT_EQ(window.lblFilename->text(), QStringLiteral("bench.cal"));
  EXPECT_EQ(context_->state.CalTable[0], 100.0f);
  // Entry k holds 100 + k, so the last of the 94 entries is 193. That and the first entry show
  // that the whole table came from this file and not from the default one.
  EXPECT_EQ(context_->state.CalTable[93], 193.0f);
}

// One start-up with a given last-opened file. The table's first entry tells which file won: 200 is
// the default table, 100 one made by CalFile.
struct FallbackCase {
  const char* title;
  const char* lastOpened;
  QByteArray fileBytes;  // written as `fileName` in the working folder when not empty
  const char* fileName;
  bool defaultExists;  // a good Default.cal is already there
  // Texts may contain %WORK% and %KEPT%, which the test replaces with the working folder and the
  // kept file's name. Neither is known when the table of cases is written.
  QStringList expectedMessages;
  float expectedCalTable0;
};

class StartupFallbackTest : public AppFixture,
                            public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(StartupFallbackTest, ReportsAndFallsBack) {
  const FallbackCase& c = GetParam();
  // The files and the setting must be in place before Window(), which is the call that runs
  // start-up. An empty `fileBytes` means that no file is written.
  if (!c.fileBytes.isEmpty()) WriteWorkFile(QString::fromLatin1(c.fileName), c.fileBytes);
  if (c.defaultExists) WriteWorkFile(QStringLiteral("Default.cal"), DefaultBytes());
  StoreSetting("LastOpened", c.lastOpened);

  Window();

  // An unreadable Default.cal is kept aside under a name with the date and time.
  const QStringList kept =
      QDir(workDir_).entryList({QStringLiteral("Default.cal.unreadable-*")}, QDir::Files);
  QStringList expected;
  // A copy is taken because the parameter is constant and the placeholders are replaced in place.
  for (QString text : c.expectedMessages) {
    text.replace(QStringLiteral("%WORK%"), workDir_);
    if (text.contains(QStringLiteral("%KEPT%"))) {
      EXPECT_EQ(kept.size(), 1);
      // value(0) gives an empty string for an empty list, so a missing kept file fails the test
      // without indexing past the end.
      text.replace(QStringLiteral("%KEPT%"), kept.value(0));
    }
    expected << text;
  }
  EXPECT_EQ(prompter_.Texts(), expected);
  EXPECT_EQ(context_->state.CalTable[0], c.expectedCalTable0);
  const bool fellBack = c.expectedCalTable0 == 200.0f;
  if (fellBack) {
    EXPECT_EQ(Setting("LastOpened"), "Default.cal");
    // Holds whether Default.cal was there beforehand or was created in this start. In both cases
    // its bytes must be the default ones at the end.
    EXPECT_EQ(ReadWorkFile(QStringLiteral("Default.cal")), DefaultBytes());
  }
}

const QString kRevertMissing = QStringLiteral(" was not found - reverting to Default.cal");
const QString kRevertRead = QStringLiteral(" - reverting to Default.cal");

// The chain goes from the last-opened file to Default.cal and then to creating one. Length has a
// lower limit only: a names line and 94 entries are needed, so 94 lines fail while 100 are
// accepted with the rest unused. Letters in field 2 spoil the file, but letters in field 1 do not,
// and a names line of three fields does.
INSTANTIATE_TEST_SUITE_P(
    Chain, StartupFallbackTest,
    ::testing::Values(
        FallbackCase{"MissingFileElsewhereNamedDefault",
                     "elsewhere/Default.cal",
                     {},
                     "",
                     false,
                     {QStringLiteral("The calibration file elsewhere/Default.cal") + kRevertMissing,
                      QStringLiteral("The calibration file Default.cal") + kCreating},
                     200.0f},
        FallbackCase{
            "MissingFileElsewhereDefaultPresent",
            "elsewhere/Default.cal",
            {},
            "",
            true,
            {QStringLiteral("The calibration file elsewhere/Default.cal") + kRevertMissing},
            200.0f},
        FallbackCase{"DefaultNameInOtherCapitals",
                     "default.CAL",
                     {},
                     "",
                     false,
                     {QStringLiteral("The calibration file default.CAL") + kCreating},
                     200.0f},
        FallbackCase{"LettersInField2",
                     "bad.cal",
                     CalFile(94, "A,B,C,D", 40, "abc", 2),
                     "bad.cal",
                     true,
                     {QStringLiteral("Error reading the calibration file bad.cal") + kRevertRead},
                     200.0f},
        FallbackCase{"LettersInField1Only",
                     "ok.cal",
                     CalFile(94, "A,B,C,D", 40, "abc", 1),
                     "ok.cal",
                     true,
                     {},
                     100.0f},
        FallbackCase{"Only94Lines",
                     "short.cal",
                     CalFile(93),
                     "short.cal",
                     true,
                     {QStringLiteral("Error reading the calibration file short.cal") + kRevertRead},
                     200.0f},
        FallbackCase{"HundredLines", "long.cal", CalFile(99), "long.cal", true, {}, 100.0f},
        FallbackCase{"ThreeFieldsInALine",
                     "three.cal",
                     CalFile(94, "A,B,C"),
                     "three.cal",
                     true,
                     {QStringLiteral("Error reading the calibration file three.cal") + kRevertRead},
                     200.0f},
        FallbackCase{"UnreadableDefault",
                     "Default.cal",
                     "Range 1,Range 2\r\n",
                     "Default.cal",
                     false,
                     {QStringLiteral("Error reading the calibration file Default.cal - creating a "
                                     "Default.cal\r\nYou will need to perform a full calibration "
                                     "of the meter.\r\nThe unreadable file is kept as %KEPT%.")},
                     200.0f}),
    [](const ::testing::TestParamInfo<FallbackCase>& param) { return param.param.title; });

TEST_F(StartupTest, DefaultFileThatCannotBeWrittenIsReportedOnceAndStartUpGoesOn) {
  // A folder where Default.cal should be: it can be neither read nor replaced.
  ASSERT_TRUE(QDir(workDir_).mkdir(QStringLiteral("Default.cal")));
  // Two messages are expected: one that the file is being created and one that this failed. The
  // window still opens, with the default table and range names held in memory.
  MainWindow& window = Window();
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_EQ(prompter_.messages[0].text,
            QStringLiteral("The calibration file Default.cal") + kCreating);
  EXPECT_TRUE(prompter_.messages[1].text.contains(QStringLiteral("cannot be written")));
  EXPECT_EQ(context_->state.CalTable[93], 3920.0f);
  EXPECT_EQ(window.cmdRange[1]->text(), QStringLiteral("Range 1"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrova V1.0.0"));
}

// A user's Default.cal with one bad line: its bytes before start-up writes the default.
const QByteArray kBadUserFile = CalFile(94, "Low,Mid,High,Top", 30, "1O5");

TEST_F(StartupTest, AnUnreadableDefaultFileIsKeptBesideItBeforeTheDefaultReplacesIt) {
  WriteWorkFile(QStringLiteral("Default.cal"), kBadUserFile);
  Window();
  const QStringList kept =
      QDir(workDir_).entryList({QStringLiteral("Default.cal.unreadable-*")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  // The suffix is eight digits for the date and six for the time, and the pattern is anchored at
  // both ends so that nothing else may follow.
  EXPECT_TRUE(
      kept[0].contains(QRegularExpression(QStringLiteral("^Default\\.cal\\.unreadable-"
                                                         "\\d{8}-\\d{6}$"))));
  // The copy must match byte for byte, bad line included, so that the user can still repair it.
  EXPECT_EQ(ReadWorkFile(kept[0]), kBadUserFile);
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Default.cal")), DefaultBytes());
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.endsWith(
      QStringLiteral("\r\nThe unreadable file is kept as ") + kept[0] + QLatin1Char('.')));
}

// The folders of this test open to everyone, so that an unprivileged user finds its way.
void OpenToEveryone(const QStringList& folders) {
  // Others get full rights on each folder in the list, because the tests below run start-up under
  // an identity that owns none of these folders.
  for (const QString& folder : folders) {
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
  }
}

// The file may be written but its folder may not, so neither a new file nor a renamed one can be
// put there. The default has to go into the existing file, and the copy of the old bytes into
// another folder.
TEST_F(StartupTest, InAReadOnlyFolderTheDefaultIsWrittenInPlaceAndTheOldFileKeptWithTheSettings) {
  WriteWorkFile(QStringLiteral("Default.cal"), kBadUserFile);
  QFile::setPermissions(WorkPath(QStringLiteral("Default.cal")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                            QFileDevice::WriteOther);
  // The root folder is included because a path can only be followed if every folder on the way may
  // be entered.
  OpenToEveryone({root_.path(), configDir_});
  // The working folder may be read and entered, not written.
  QFile::setPermissions(workDir_, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
  {
    // Root is not held back by permission bits, so start-up has to run under an unprivileged
    // identity for them to count. The block limits that to the Window() call, and the checks run
    // as the original user.
    const AsNobody nobody;
    if (!nobody.Usable()) GTEST_SKIP() << "cannot take an unprivileged identity";
    Window();
  }
  // Write permission is given back so that the test's folders can be cleaned up afterwards.
  OpenToEveryone({workDir_});
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Default.cal")), DefaultBytes());
  const QDir own(configDir_ + QStringLiteral("/Kestrova"));
  const QStringList kept = own.entryList({QStringLiteral("Default.cal.unreadable-*")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  QFile keptFile(own.filePath(kept[0]));
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), kBadUserFile);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  // The copy is not beside the original this time, so the message has to give its full path; a
  // bare name would not lead the user to it.
  EXPECT_TRUE(prompter_.messages[0].text.contains(own.filePath(kept[0])));
}

// With both folders closed there is nowhere to put a copy. Keeping the user's bytes then matters
// more than having a good Default.cal, so the file stays and the program works from memory.
TEST_F(StartupTest, ADefaultFileThatCanBeKeptNowhereIsLeftAsItIs) {
  WriteWorkFile(QStringLiteral("Default.cal"), kBadUserFile);
  OpenToEveryone({root_.path()});
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                        QFileDevice::ExeOther;
  QFile::setPermissions(workDir_, readOnly);
  QFile::setPermissions(configDir_, readOnly);
  {
    const AsNobody nobody;
    if (!nobody.Usable()) GTEST_SKIP() << "cannot take an unprivileged identity";
    Window();
  }
  OpenToEveryone({workDir_, configDir_});
  // The file's own rights are not changed in this test. What is checked is that it was not
  // overwritten without a copy having been made.
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Default.cal")), kBadUserFile);
  EXPECT_EQ(context_->state.CalTable[93], 3920.0f);  // the default table, in memory
  // The settings cannot be saved either, which is said first.
  ASSERT_EQ(prompter_.messages.size(), 2u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("cannot save its settings")));
  EXPECT_TRUE(prompter_.messages[1].text.startsWith(QStringLiteral(
      "Error reading the calibration file Default.cal. It cannot be kept aside, so Kestrova "
      "leaves it as it is.\r\nKestrova goes on with the default calibration table in memory")));
}

TEST_F(StartupTest, ADefaultFileTheUserMayNotReadIsNamedAsWhatFailed) {
  WriteWorkFile(QStringLiteral("Default.cal"), DefaultBytes());
  // An empty set of permissions: neither the owner nor anyone else may read or write the file. The
  // folder stays open, so the file's own rights are the only obstacle.
  QFile::setPermissions(WorkPath(QStringLiteral("Default.cal")), QFileDevice::Permissions());
  OpenToEveryone({root_.path(), workDir_, configDir_});
  {
    const AsNobody nobody;
    if (!nobody.Usable()) GTEST_SKIP() << "cannot take an unprivileged identity";
    Window();
  }
  ASSERT_EQ(prompter_.messages.size(), 2u);
  // A file that may not be opened first gives the same message as a missing one. The second
  // message then names the real obstacle.
  EXPECT_EQ(prompter_.messages[0].text,
            QStringLiteral("The calibration file Default.cal") + kCreating);
  EXPECT_TRUE(prompter_.messages[1].text.startsWith(
      QStringLiteral("The calibration file Default.cal in the folder Kestrova runs in cannot be "
                     "replaced: you may not read or write it.")))
      << prompter_.messages[1].text.toStdString();
  EXPECT_EQ(context_->state.CalTable[93], 3920.0f);
}

TEST_F(StartupTest, ACalibrationPathThatIsNotUtf8IsOpenedByItsBytes) {
  WriteDefaultCalFile();
  // The byte E9 starts a sequence of several bytes in UTF-8, and the '.' after it cannot continue
  // one, so this name has no valid UTF-8 reading.
  const std::string name = "caf\xE9.cal";
  {
    // Written through std::ofstream so that the byte goes into the file name as it is, without
    // passing through QString.
    std::ofstream file(workDir_.toStdString() + "/" + name, std::ios::binary);
    file << CalFile(94, "Low,Mid,High,Top").toStdString();
  }
  StoreSetting("LastOpened", name);
  MainWindow& window = Window();
  EXPECT_TRUE(prompter_.messages.empty());
  EXPECT_EQ(Setting("LastOpened"), name);
  EXPECT_EQ(window.cmdRange[1]->text(), QStringLiteral("Low"));
  // 100 is the first entry of this file's table, where the default's is 200. The file itself was
  // opened, with no quiet fall-back.
  EXPECT_EQ(context_->state.CalTable[0], 100.0f);
}

TEST_F(StartupTest, AFifoOrADeviceNamedAsTheCalibrationFileIsAReadFailure) {
  WriteDefaultCalFile();
  ASSERT_EQ(::mkfifo(WorkPath(QStringLiteral("fifo.cal")).toLocal8Bit().constData(), 0600), 0);
  for (const char* name : {"fifo.cal", "/dev/zero"}) {
    SCOPED_TRACE(name);
    // The earlier program is ended before its messages are cleared and the setting is changed, so
    // nothing from the first round counts in the second.
    program_.reset();
    prompter_.messages.clear();
    StoreSetting("LastOpened", name);
    Window();  // an open that waited for a writer, or a read without end, would never return
    EXPECT_EQ(prompter_.Texts(), QStringList{QStringLiteral("Error reading the calibration file ") +
                                             QString::fromLatin1(name) +
                                             QStringLiteral(" - reverting to Default.cal")});
    // The name that failed must not stay stored, or each later start would report the same error
    // again.
    EXPECT_EQ(Setting("LastOpened"), "Default.cal");
  }
}

TEST_F(StartupTest, AFifoInPlaceOfDefaultCalIsPutAsideForANewDefault) {
  ASSERT_EQ(::mkfifo(WorkPath(QStringLiteral("Default.cal")).toLocal8Bit().constData(), 0600), 0);
  Window();
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Default.cal")), DefaultBytes());
  // QDir::System is needed for the listing to include a pipe. The QDir::Files filter used in the
  // other tests would leave it out, and the list would be empty.
  const QFileInfoList kept = QDir(workDir_).entryInfoList(
      {QStringLiteral("Default.cal.unreadable-*")}, QDir::AllEntries | QDir::System);
  ASSERT_EQ(kept.size(), 1);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  // Only the beginning is compared, because the message ends with a kept name that depends on the
  // time.
  EXPECT_TRUE(prompter_.messages[0].text.startsWith(
      QStringLiteral("Error reading the calibration file Default.cal - creating a Default.cal")));
}

TEST_F(StartupTest, StoreThatCannotBeWrittenIsReportedOnce) {
  // A file where the store's folders should be: nothing can be written there.
  store_ = std::make_unique<IniSettingsStore>(
      (root_.filePath(QStringLiteral("blocked")) + QStringLiteral("/config")).toStdString());
  WriteWorkFile(QStringLiteral("../blocked"), "not a folder");
  // The context refers to the store, so it has to be built again for the new one. Its endProgram
  // callback belongs to the old context and is set again too.
  context_ = std::make_unique<AppContext>(*store_, prompter_);
  context_->endProgram = [this] { ++endProgramCalls_; };
  // A good Default.cal keeps calibration messages out, so the single message counted below is the
  // one about the settings.
  WriteWorkFile(QStringLiteral("Default.cal"), DefaultBytes());

  MainWindow& window = Window();
  // The click makes a further write that fails as well, after the one during start-up. The count
  // must still be one.
  QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("cannot save its settings")));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrova V1.0.0"));
}

TEST_F(StartupTest, CheckBoxClickIsStored) {
  WriteWorkFile(QStringLiteral("Default.cal"), DefaultBytes());
  MainWindow& window = Window();
  QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
  // Read straight after the click, so the value is written at once and does not wait for
  // shut-down.
  EXPECT_EQ(Setting("FullCalibration"), "1");
  QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
  EXPECT_EQ(Setting("FullCalibration"), "0");
}

// The third state can only come from the store, as "2". The first click leads to ticked, and
// further clicks move between ticked and clear, so the user cannot bring the grey state back.
TEST_F(StartupTest, ARestoredGreyBoxIsTickedByAClickAndNeverGreyAgain) {
  WriteWorkFile(QStringLiteral("Default.cal"), DefaultBytes());
  StoreSetting("FullCalibration", "2");
  MainWindow& window = Window();
  EXPECT_EQ(window.chkFullCalibration->checkState(), Qt::PartiallyChecked);
  // Four clicks, so that both changes are seen twice. If grey were still in the cycle, a third
  // state would turn up among them.
  for (const char* stored : {"1", "0", "1", "0"}) {
    QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
    EXPECT_EQ(Setting("FullCalibration"), stored);
    EXPECT_NE(window.chkFullCalibration->checkState(), Qt::PartiallyChecked);
  }
  EXPECT_FALSE(window.chkFullCalibration->isTristate());
}

TEST_F(StartupTest, EveryWayOfClosingEndsTheProgramWithActiveN) {
  WriteWorkFile(QStringLiteral("Default.cal"), DefaultBytes());
  // The routes are the Exit button, the Exit menu entry and closing the window. Each starts a
  // fresh program with the call counter at zero.
  for (int route = 0; route < 3; ++route) {
    SCOPED_TRACE(route);
    program_.reset();
    endProgramCalls_ = 0;
    MainWindow& window = Window();
    window.show();
    // Start-up publishes "N" itself, so without this "Y" the last check would pass even if closing
    // did nothing.
    ASSERT_TRUE(store_->WriteSetting("QelMeter", "Settings", "Active", "Y"));
    if (route == 0) QTest::mouseClick(window.cmdExit, Qt::LeftButton);
    if (route == 1) window.mnuExit->trigger();
    if (route == 2) window.close();
    // Exactly one call: a route that also closes the window must not end the program twice.
    EXPECT_EQ(endProgramCalls_, 1);
    EXPECT_EQ(Published("Active"), "N");
  }
}

}  // namespace
}  // namespace kestrova::testing
