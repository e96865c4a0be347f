// The Help menu, the guide's window, the About box, the program's icon and the data folder the
// desktop entry starts Kestrova in, through the real controls.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QtGlobal>

#include "app/about_box.h"
#include "app/data_folder.h"
#include "app/guide_window.h"
#include "app/program_icon.h"
#include "kestrova_build_commit.h"
#include "support/app_fixture.h"

namespace kestrova::testing {
namespace {

using HelpTest = AppFixture;

TEST_F(HelpTest, HelpIsTheLastMenuWithTheGuideThenAbout) {
  MainWindow& window = Window();
  const QList<QAction*> menus = window.menuBar()->actions();
  // The test ends here on an empty menu bar, because last() below needs at least one entry.
  ASSERT_FALSE(menus.isEmpty());
  EXPECT_EQ(menus.last()->text(), QStringLiteral("&Help"));
  EXPECT_EQ(menus.last()->menu(), window.mnuHelp);
  const QList<QAction*> items = window.mnuHelp->actions();
  // Separators count as actions too, so one added between the two entries would fail here.
  // Stopping at a wrong size also keeps items[0] and items[1] in range.
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0], window.mnuGuide);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Kestrova &Guide"));
  EXPECT_EQ(items[1], window.mnuAbout);
  EXPECT_EQ(items[1]->text(), QStringLiteral("&About Kestrova"));
}

TEST_F(HelpTest, GuideShowsTheBuiltInGuideWithItsPicturesInOneWindow) {
  Program& program = TheProgram();
  // The guide window is made on demand: until its menu entry is triggered, Guide() gives null.
  EXPECT_EQ(program.Guide(), nullptr);
  program.Window().mnuGuide->trigger();
  // The lookup goes by type and object name among the main window's descendants, so the guide has
  // to be a child of that window and keep the name frmGuide.
  GuideWindow* guide = program.Window().findChild<GuideWindow*>(QStringLiteral("frmGuide"));
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide, program.Guide());
  EXPECT_TRUE(guide->isVisible());
  EXPECT_EQ(guide->windowTitle(), QStringLiteral("Kestrova Guide"));

  // Rendered, not shown as Markdown source: the headings are headings, no "#" is left.
  const QTextDocument* document = guide->txtGuide->document();
  const QString text = document->toPlainText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Kestrova Guide")));
  for (const char* heading : {"The first measurement", "The quick calibration",
                              "The full calibration", "When something goes wrong"}) {
    EXPECT_TRUE(text.contains(QString::fromLatin1(heading))) << heading;
  }
  EXPECT_FALSE(text.contains(QStringLiteral("## ")));
  // Qt gives an ordinary paragraph heading level 0, so anything above it proves that the first
  // block was parsed as a heading.
  EXPECT_GT(document->firstBlock().blockFormat().headingLevel(), 0);
  // Its pictures come from inside the program too.
  const QVariant picture = document->resource(QTextDocument::ImageResource,
                                              QUrl(QStringLiteral("qrc:/guide/main-window.png")));
  // A variant that holds no image converts to a null QImage, so a picture missing from the
  // resources fails here.
  EXPECT_FALSE(picture.value<QImage>().isNull());

  // Asked for again, the same window comes forward.
  guide->close();
  // The pointer from the first opening is used again after close(), so closing may only hide the
  // window, not delete it. The count of one then shows that no second window was made.
  program.Window().mnuGuide->trigger();
  EXPECT_EQ(program.Window().findChildren<GuideWindow*>().size(), 1);
  EXPECT_TRUE(guide->isVisible());
}

TEST_F(HelpTest, AboutNamesTheBuildTheLicencesAndWhereThingsAre) {
  MainWindow& window = Window();
  // The box's texts are copied in here while it is open and checked only after trigger() has
  // returned.
  struct Seen {
    bool shown = false;
    QString title, version, commit, qt, settings, folder, licences;
    bool iconDrawn = false;
  } seen;
  // Queued before the trigger because a modal box holds trigger() until it is closed; the timer
  // then fires inside the box's own event loop. If no such loop runs, the lambda has not run by
  // the first check and shown is still false.
  QTimer::singleShot(0, &window, [&seen] {
    auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen.shown = box->objectName() == QStringLiteral("frmAbout");
    seen.title = box->windowTitle();
    seen.version = box->lblVersion->text();
    seen.commit = box->lblCommit->text();
    seen.qt = box->lblQtVersion->text();
    seen.settings = box->lblSettings->text();
    seen.folder = box->lblWorkingFolder->text();
    seen.licences = box->txtLicences->toPlainText();
    seen.iconDrawn = !box->imgIcon->pixmap().isNull();
    // Ends the modal loop; without this click trigger() would not return and the test would hang.
    box->cmdOK->click();
  });
  window.mnuAbout->trigger();

  ASSERT_TRUE(seen.shown) << "the About box did not come up modally";
  EXPECT_EQ(seen.title, QStringLiteral("About Kestrova"));
  EXPECT_EQ(seen.version, QStringLiteral("Kestrova 1.0.0"));
  EXPECT_TRUE(seen.commit.endsWith(QStringLiteral(KESTROVA_COMMIT)));
  // Every string ends with an empty one, so the check before this would pass with an empty commit.
  // A null QString compares equal to an empty one, so this rules that out.
  EXPECT_NE(QStringLiteral(KESTROVA_COMMIT), QString());
  // qVersion() reports the Qt library loaded at run time, which can differ from the one compiled
  // against.
  EXPECT_TRUE(seen.qt.contains(QString::fromLatin1(qVersion())));
  EXPECT_TRUE(seen.iconDrawn);
  // This system's places: the fixture's settings folder and working folder.
  EXPECT_TRUE(seen.settings.contains(configDir_ + QStringLiteral("/Kestrova/Kestrova.ini")))
      << seen.settings.toStdString();
  EXPECT_TRUE(seen.folder.endsWith(workDir_)) << seen.folder.toStdString();
  for (const char* licence : {"MIT License", "Permission is hereby granted", "GNU LGPL version 3",
                              "Eclipse Public License 2.0", "Eclipse Distribution License 1.0"}) {
    EXPECT_TRUE(seen.licences.contains(QString::fromLatin1(licence))) << licence;
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ProgramIconTest, EverySizeFromTheDrawingIsBuiltIn) {
  // This test has no fixture to start the application, and a QPixmap needs one to exist first.
  EnsureApplication();
  const QIcon icon = ProgramIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    // QIcon can scale a larger picture down to a size it lacks, so only the list of sizes shows
    // that each one is really built in.
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    const QImage picture = icon.pixmap(size, size).toImage();
    EXPECT_EQ(picture.size(), QSize(size, size));
    // Drawn, not blank: the middle is not transparent.
    EXPECT_GT(qAlpha(picture.pixel(size / 2, size / 2)), 0) << size;
  }
}

// The environment and the working folder of one data-folder case, put back afterwards.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    previousDir_ = QDir::currentPath();
    previousHome_ = qgetenv("HOME");
    previousDataHome_ = qgetenv("XDG_DATA_HOME");
    // qgetenv() gives an empty array for an unset variable as well as for an empty one, so this
    // flag decides between restoring the value and unsetting it.
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("HOME", root_.filePath(QStringLiteral("home")).toLocal8Bit());
  }
  void TearDown() override {
    // Leaves the temporary folder before root_ is destroyed and removes it.
    QDir::setCurrent(previousDir_);
    qputenv("HOME", previousHome_);
    if (hadDataHome_) {
      qputenv("XDG_DATA_HOME", previousDataHome_);
    } else {
      qunsetenv("XDG_DATA_HOME");
    }
  }
  QTemporaryDir root_;
  QString previousDir_;
  QByteArray previousHome_, previousDataHome_;
  bool hadDataHome_ = false;
};

TEST_F(DataFolderTest, FolderFollowsXdgDataHomeWhenItIsAnAbsolutePath) {
  const QString home = root_.filePath(QStringLiteral("home"));
  struct Case {
    const char* dataHome;  // nullptr: unset
    QString expected;
  };
  const Case cases[] = {
      {nullptr, home + QStringLiteral("/.local/share/Kestrova")},
      {"", home + QStringLiteral("/.local/share/Kestrova")},
      {"relative/data", home + QStringLiteral("/.local/share/Kestrova")},
      {"/srv/bench/data", QStringLiteral("/srv/bench/data/Kestrova")},
  };
  for (const Case& c : cases) {
    // Unset and empty are separate cases with the same result: both fall back to .local/share
    // under HOME, as does the relative path. Only "/srv/bench/data" is taken, giving
    // "/srv/bench/data/Kestrova".
    if (c.dataHome == nullptr) {
      qunsetenv("XDG_DATA_HOME");
    } else {
      qputenv("XDG_DATA_HOME", c.dataHome);
    }
    EXPECT_EQ(UserDataFolder(), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
  }
}

TEST_F(DataFolderTest, EnteringMakesTheMissingFoldersAndWorksThere) {
  // Neither "deep" nor "data" exists yet, so entering has to make three levels, the last being
  // "Kestrova".
  const QString dataHome = root_.filePath(QStringLiteral("deep/data"));
  qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
  ASSERT_TRUE(EnterUserDataFolder());
  EXPECT_EQ(QDir::currentPath(), dataHome + QStringLiteral("/Kestrova"));
  // Again, with the folder there already.
  ASSERT_TRUE(QDir::setCurrent(root_.path()));
  // The working folder was moved back to the root first; otherwise the path check after this would
  // hold even if the second call did nothing.
  EXPECT_TRUE(EnterUserDataFolder());
  EXPECT_EQ(QDir::currentPath(), dataHome + QStringLiteral("/Kestrova"));
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeLeavesTheWorkingFolderAlone) {
  // A file where the data folder's parent should be.
  QFile blocker(root_.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // No folder can be made beneath a plain file, so "blocker/Kestrova" fails whatever rights the
  // test runs with, which removed write permission would not ensure for root.
  qputenv("XDG_DATA_HOME", blocker.fileName().toLocal8Bit());
  ASSERT_TRUE(QDir::setCurrent(root_.path()));
  EXPECT_FALSE(EnterUserDataFolder());
  EXPECT_EQ(QDir::currentPath(), root_.path());
}

}  // namespace
}  // namespace kestrova::testing
