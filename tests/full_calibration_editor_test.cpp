// The full calibration editor through its real window and controls: opening, calibrating a
// cell, saving and loading calibration files, and closing in every way.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "calibration/cal_file.h"
#include "calibration/calibration_grid.h"
#include "calibration/full_calibration_editor.h"
#include "support/access_key.h"
#include "support/app_fixture.h"
#include "support/count_arrival.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {
namespace {

// The text is looked for both in the message box and, when no count ever came, in the main
// window's status label.
const QString kNoReading =
    QStringLiteral("No reading received - please check the power meter is turned on.");
const QString kNameRowSays = QStringLiteral(
    "Calibrate this cell fills the count cells, from -80.0 dBm to 13.0 dBm in the column of "
    "each range; the range names in the Name row are typed.\r\nPlease select the cell of the "
    "level and the range that the meter is given, then calibrate it.");

const QString kInstructions = QStringLiteral(
    "Select the cell to be updated and then click the button Calibrate this cell. The next "
    "cell down will then be automatically selected. Repeat until all cells have been "
    "calibrated. Then save the calibration file to disk.");

// The file as a test finds it before anything is saved. Its counts have blanks around them, so a
// comparison with these bytes tells an untouched file from one the editor has written.
QByteArray DefaultBytes() { return QByteArray::fromStdString(DefaultCalFileText()); }

// The file the editor writes for the default grid: the same texts, without the blanks.
QByteArray DefaultGridBytes() {
  // Line k holds the count 200 + 40 * k for all four ranges, from 200 at -80.0 dBm (k = 0) to 3920
  // at 13.0 dBm (k = 93). The file ends with a line break after the last count line.
  QByteArray text = "Range 1,Range 2,Range 3,Range 4\r\n";
  for (int k = 0; k < kCalTableSize; ++k) {
    const QByteArray count = QByteArray::number(200 + 40 * k);
    text += count + "," + count + "," + count + "," + count + "\r\n";
  }
  return text;
}

// A names line, then `tableLines` lines whose fields are 1000 * range + k.
QByteArray CalFile(const QByteArray& names, int tableLines) {
  // The value tells where it came from: 3007 is range 3, k = 7, which the grid shows in row 9,
  // since row 1 is the names and k = 0 is row 2. A whole file needs 94 table lines; a smaller
  // number makes a file that ends early.
  QByteArray text = names + "\r\n";
  for (int k = 0; k < tableLines; ++k) {
    for (int r = 1; r <= 4; ++r) {
      text += QByteArray::number(1000 * r + k) + (r < 4 ? "," : "\r\n");
    }
  }
  return text;
}

// The texts of rows 1..95, columns 1..4.
QStringList Cells(const CalibrationGrid& grid) {
  // Row by row in one flat list, without the header row and the dBm column, so comparing two such
  // lists covers the names and the counts in a single check.
  QStringList cells;
  for (int row = 1; row <= kCalFileLineCount; ++row) {
    for (int col = 1; col <= 4; ++col) cells << grid.TextMatrix(row, col);
  }
  return cells;
}

// Each test starts with a pseudo-terminal in the meter's place on port 1 and Default.cal as the
// last opened file. The editor is made at the first call of Editor() or Grid(), so a test can
// still change files, settings or the prompter's answers before it opens.
class FullCalibrationEditorTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Checked before the port is pointed at the terminal, because the device path is of use only
    // if the terminal opened.
    ASSERT_TRUE(meter_.IsOpen());
    PointComAt(1, meter_.DevicePath());
    // The file and the setting that names it go in before the first Window() or Editor(), because
    // the main window and the editor both start from them.
    WriteWorkFile(QStringLiteral("Default.cal"), DefaultBytes());
    StoreSetting("LastOpened", "Default.cal");
  }

  void TearDown() override {
    // The editor goes before the base class takes down the context and the main window it was
    // built on. Where the main window has already deleted it, the pointer is null and the delete
    // does nothing.
    delete editor_.data();
    AppFixture::TearDown();
  }

  // The editor as the menu opens it, but shown without its own event loop.
  FullCalibrationEditor& Editor() {
    MainWindow& window = Window();
    // Closing the editor does not clear the pointer, so a later call returns the same closed
    // editor. A test that wants a fresh one, with the port opened again, deletes editor_.data()
    // first.
    if (editor_.isNull()) {
      editor_ = new FullCalibrationEditor(*context_, TheProgram().Tools(), &window);
      editor_->show();
    }
    return *editor_;
  }
  // Opens the editor if there is none. The reference it returns dies with the editor, so loops
  // that delete the editor have to ask for the grid again.
  CalibrationGrid& Grid() { return Editor().Grid(); }

  // The meter sends `count` through the port the editor opened.
  void MeterSends(int count) { ASSERT_TRUE(CountArrives(meter_, context_->state, count)) << count; }

  // The editor as the active window, for keys that go to whatever has the focus.
  FullCalibrationEditor& ActiveEditor() {
    FullCalibrationEditor& editor = Editor();
    editor.activateWindow();
    // Activation comes from the window system some time after the request. Until then the
    // application may have no focus widget, and Press would have nowhere to send its key.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
    return editor;
  }
  // The target is looked up at each press, so a key that opens a cell's editor or moves the focus
  // changes where the next key goes. Call ActiveEditor() first: without an active window there is
  // no focus widget.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }

  // Types `text` over the cell's text in the cell's own editor, and ends with Enter.
  void TypeIntoCell(int row, int col, const QString& text) {
    QTableWidget* table = Editor().grdCalibrate;
    // The grid counts its header row and dBm column as row 0 and column 0, while the table widget
    // starts at the first cell after them. Grid cell (30, 3) is therefore table cell (29, 2).
    table->setCurrentCell(row - 1, col - 1);
    QTest::keyClick(table, Qt::Key_F2);
    // The line edit exists while the cell is being edited, so it is looked up after F2 has opened
    // it.
    auto* cellEditor = table->findChild<QLineEdit*>();
    // A failed ASSERT leaves just this helper; the calling test goes on with its own checks.
    ASSERT_NE(cellEditor, nullptr);
    cellEditor->selectAll();
    // Backspace removes the selected text even when `text` is empty. Typing an empty string sends
    // no keys, so without this step the case of a cleared cell would leave the old text in place.
    QTest::keyClick(cellEditor, Qt::Key_Backspace);
    QTest::keyClicks(cellEditor, text);
    QTest::keyClick(cellEditor, Qt::Key_Return);
    // The cell takes the text, and a refusal is told, from queued calls.
    QApplication::processEvents();
    // A second turn for what the first one queued: the refusal message follows the cell's attempt
    // to take the text.
    QApplication::processEvents();
  }

  // The prompter keeps its messages until they are cleared, so a test that loops over cases clears
  // them before each round. With no message at all the ASSERT returns before the first one is
  // read.
  void ExpectOneMessage(const QString& text, PromptButtons buttons, PromptIcon icon) {
    ASSERT_EQ(prompter_.messages.size(), 1u)
        << prompter_.Texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompter_.messages[0].text, text);
    EXPECT_EQ(prompter_.messages[0].buttons, buttons);
    EXPECT_EQ(prompter_.messages[0].icon, icon);
  }

  // The choice waits in the prompter's queue until a file dialog takes it. If the editor refuses
  // to save before it shows the dialog, the choice stays queued and the test has to clear it
  // before the next round.
  void Save(const QString& choice) {
    prompter_.fileChoices.push_back(choice);
    Editor().cmdSaveToDisk->click();
  }
  void LoadFile(const QString& choice) {
    prompter_.fileChoices.push_back(choice);
    Editor().cmdLoadFile->click();
  }

  PseudoTerminal meter_;
  // Becomes null by itself when the main window, the editor's parent, deletes the editor; a plain
  // pointer would then be deleted a second time in TearDown.
  QPointer<FullCalibrationEditor> editor_;
};

TEST_F(FullCalibrationEditorTest, OpensOnTheDefaultFile) {
  FullCalibrationEditor& editor = Editor();
  const CalibrationGrid& grid = editor.Grid();

  EXPECT_TRUE(prompter_.messages.empty())
      << prompter_.Texts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(editor.objectName(), QStringLiteral("Form3"));
  EXPECT_EQ(editor.windowTitle(), QStringLiteral("Full Calibration"));
  EXPECT_EQ(editor.grdCalibrate->objectName(), QStringLiteral("grdCalibrate"));
  EXPECT_EQ(editor.lblInstructions->text(), kInstructions);
  // A name from the settings is shown as stored, without a folder. After a save through the dialog
  // the same label shows the full chosen path.
  EXPECT_EQ(editor.lblFilename->text(), QStringLiteral("Default.cal"));
  EXPECT_EQ(context_->state.CalFileName, "Default.cal");

  // 96 rows are the header, the Name row and 94 levels. The check is an ASSERT because the reads
  // below go up to row 95.
  ASSERT_EQ(grid.Rows(), 96);
  EXPECT_EQ(grid.Cols(), 5);
  const QStringList header = {QStringLiteral("dBm"), QStringLiteral("Range 1"),
                              QStringLiteral("Range 2"), QStringLiteral("Range 3"),
                              QStringLiteral("Range 4")};
  for (int col = 0; col <= 4; ++col) {
    EXPECT_EQ(grid.TextMatrix(0, col), header[col]);
    EXPECT_EQ(grid.TextMatrix(1, col), col == 0 ? QStringLiteral("Name") : header[col]);
  }
  // One row is one dB and the label is the row number less 82: row 2 gives -80.0, row 82 gives 0.0
  // and row 95 gives 13.0.
  EXPECT_EQ(grid.TextMatrix(2, 0), QStringLiteral("-80.0"));
  EXPECT_EQ(grid.TextMatrix(82, 0), QStringLiteral("0.0"));
  EXPECT_EQ(grid.TextMatrix(95, 0), QStringLiteral("13.0"));
  // The file's blanks around the counts are not part of the texts.
  for (int row = 2; row <= 95; ++row) {
    for (int col = 1; col <= 4; ++col) {
      // Row 2 must show 200 and row 95 must show 200 + 40 * 93 = 3920.
      ASSERT_EQ(grid.TextMatrix(row, col), QString::number(200 + 40 * (row - 2))) << row << col;
    }
  }
  // On the first count cell: an immediate "Calibrate this cell" fills a count.
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(grid.Col(), 1);

  // The headers are the table's own header cells; the other cells are edited by typing.
  EXPECT_EQ(editor.grdCalibrate->rowCount(), 95);
  EXPECT_EQ(editor.grdCalibrate->columnCount(), 4);
  // Table cell (0, 0) is the name of Range 1, so the names can be typed as well as the counts.
  EXPECT_TRUE(editor.grdCalibrate->item(0, 0)->flags() & Qt::ItemIsEditable);
  editor.grdCalibrate->setCurrentCell(3, 1);
  // The first digit opens the cell's editor and replaces the old text; the other three are then
  // typed into that editor, which gives 4711. Table cell (3, 1) is grid cell (4, 2), where the
  // result is read.
  QTest::keyClick(editor.grdCalibrate, Qt::Key_4);
  auto* cellEditor = editor.grdCalibrate->findChild<QLineEdit*>();
  ASSERT_NE(cellEditor, nullptr);
  QTest::keyClicks(cellEditor, QStringLiteral("711"));
  QTest::keyClick(cellEditor, Qt::Key_Return);
  QApplication::processEvents();  // the cell takes the text from a queued call
  EXPECT_EQ(grid.TextMatrix(4, 2), QStringLiteral("4711"));
}

TEST_F(FullCalibrationEditorTest, PortIsOpenWhileTheEditorIsOpen) {
  // Exit, the close box and the main window taking the editor with it all close the port;
  // Escape does not close the editor at all.
  for (const char* way : {"Exit", "close box", "owner gone"}) {
    SCOPED_TRACE(way);
    FullCalibrationEditor& editor = Editor();
    // Shows that the new editor opened the port again after the round before had closed it;
    // otherwise the check after closing would prove nothing.
    EXPECT_TRUE(meter_.HeldOpenBy());
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_TRUE(editor.isVisible());

    const std::string name = way;
    if (name == "Exit") QTest::mouseClick(editor.cmdOK, Qt::LeftButton);
    if (name == "close box") editor.close();
    // Destroys the main window and with it the editor, its child. From here on `editor` refers to
    // a destroyed object, which is why the next checks go through the terminal and editor_.
    if (name == "owner gone") program_.reset();
    EXPECT_FALSE(meter_.HeldOpenBy());
    EXPECT_TRUE(editor_.isNull() || !editor_->isVisible());
    delete editor_.data();
  }
}

TEST_F(FullCalibrationEditorTest, CalibrateFillsTheCurrentCellAndMovesDown) {
  struct Case {
    int row;
    int col;
    int meterCount;
    QString written;
    int rowAfter;
  };
  const Case cases[] = {
      {10, 3, 1234, QStringLiteral("1234"), 11},
      {95, 2, 3920, QStringLiteral("3920"), 95},  // the last row stays current
      {2, 1, 0, QStringLiteral("0"), 3},          // a count of 0 is a count the meter sent
  };
  CalibrationGrid& grid = Grid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Editor().grdCalibrate->setCurrentCell(c.row - 1, c.col - 1);
    // The count has to arrive after the editor has opened the port, and Grid() above did that.
    // Each round sends a new count, so a cell filled from the round before would show.
    MeterSends(c.meterCount);
    Editor().cmdCalibrate->click();
    EXPECT_EQ(grid.TextMatrix(c.row, c.col), c.written);
    EXPECT_EQ(grid.Row(), c.rowAfter);
    EXPECT_EQ(grid.Col(), c.col);
  }
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(FullCalibrationEditorTest, NoCountSinceThePortOpenedKeepsTheCellAndSaysSo) {
  // Nothing ever received, and a count from before the editor opened the port again.
  for (const bool countBefore : {false, true}) {
    SCOPED_TRACE(countBefore ? "a count before the editor opened" : "no count ever");
    prompter_.messages.clear();
    // A first editor receives 1500 and is closed and deleted. The one opened below must treat that
    // count as gone, although the program received it earlier.
    if (countBefore) {
      Editor();
      MeterSends(1500);
      Editor().cmdOK->click();
      delete editor_.data();
    }
    // Table cell (20, 0) is grid cell (21, 1), whose default count is 200 + 40 * 19 = 960. That
    // value and the row are expected to stay as they are.
    Editor().grdCalibrate->setCurrentCell(20, 0);
    Editor().cmdCalibrate->click();

    ExpectOneMessage(kNoReading, PromptButtons::Ok, PromptIcon::Exclamation);
    EXPECT_EQ(Grid().TextMatrix(21, 1), QStringLiteral("960"));
    EXPECT_EQ(Grid().Row(), 21);
    if (!countBefore) {
      EXPECT_EQ(Window().lblStatus->text(), kNoReading);
    }
    // The buttons are switched off while sampling, so the path that ends in a message has to
    // switch them on again too.
    EXPECT_TRUE(Editor().cmdCalibrate->isEnabled());

    // Once the meter speaks, the same cell takes its count.
    MeterSends(1700);
    Editor().cmdCalibrate->click();
    EXPECT_EQ(Grid().TextMatrix(21, 1), QStringLiteral("1700"));
    // Still the one message from the failed try: the calibration that worked added none.
    EXPECT_EQ(prompter_.messages.size(), 1u);
    delete editor_.data();
  }
}

TEST_F(FullCalibrationEditorTest, CalibrateOnTheNameRowOnlySaysWhichCellsItFills) {
  // The Name row current when the button is clicked, or reached while the editor samples.
  for (const bool duringSampling : {false, true}) {
    SCOPED_TRACE(duringSampling ? "moved there while sampling" : "current at the click");
    prompter_.messages.clear();
    FullCalibrationEditor& editor = Editor();
    // With a count at hand the editor cannot fall back on the no-reading message, so the message
    // below is due to the Name row alone.
    MeterSends(777);
    const QStringList before = Cells(editor.Grid());
    if (duringSampling) {
      // A zero timer fires once events are processed, which happens inside click() while the
      // editor samples. The sampling thus starts on a count cell and ends on the Name row, and the
      // row at the end decides.
      QTimer::singleShot(0, &editor, [&] { editor.Grid().SetCurrentCell(1, 3); });
    } else {
      editor.Grid().SetCurrentCell(1, 3);
    }
    // click() returns when the sampling is over, so the results can be checked right after it.
    editor.cmdCalibrate->click();

    ExpectOneMessage(kNameRowSays, PromptButtons::Ok, PromptIcon::None);
    EXPECT_EQ(Cells(editor.Grid()), before);
    EXPECT_EQ(editor.Grid().Row(), 1);
    EXPECT_EQ(editor.Grid().Col(), 3);
    EXPECT_TRUE(editor.cmdCalibrate->isEnabled());
    delete editor_.data();
  }
}

TEST_F(FullCalibrationEditorTest, WhileSamplingButtonsAreOffAndTheCellCurrentAtTheEndIsFilled) {
  FullCalibrationEditor& editor = Editor();
  MeterSends(1500);
  QList<bool> enabledDuringSampling;
  // Fires inside the click() below. The lambda uses local variables by reference, which works
  // because the test is still in click() at that moment.
  QTimer::singleShot(0, &editor, [&] {
    for (QPushButton* button :
         {editor.cmdCalibrate, editor.cmdSaveToDisk, editor.cmdLoadFile, editor.cmdOK}) {
      enabledDuringSampling << button->isEnabled();
    }
    // The column stays 1, so the cell to be filled changes from (2, 1) to (40, 1), whose default
    // count is 200 + 40 * 38 = 1720.
    editor.Grid().SetRow(40);  // the user moves on while it samples
  });
  editor.cmdCalibrate->click();

  // Also proves that the timer ran during the sampling: had it not, the list would be empty
  // instead of four times false.
  EXPECT_EQ(enabledDuringSampling, QList<bool>({false, false, false, false}));
  EXPECT_EQ(editor.Grid().TextMatrix(40, 1), QStringLiteral("1500"));
  EXPECT_EQ(editor.Grid().TextMatrix(1, 1), QStringLiteral("Range 1"));
  // The step down starts from the row that was filled, 40, and not from row 2, where the click was
  // made.
  EXPECT_EQ(editor.Grid().Row(), 41);
  EXPECT_TRUE(editor.cmdCalibrate->isEnabled() && editor.cmdOK->isEnabled());
}

TEST_F(FullCalibrationEditorTest, EditorClosedWhileSamplingIsNotWrittenTo) {
  FullCalibrationEditor& editor = Editor();
  MeterSends(1500);
  const QStringList before = Cells(editor.Grid());
  // Closes the editor from inside its own sampling. close() hides it without deleting it, so the
  // grid can still be read afterwards.
  QTimer::singleShot(0, &editor, [&] { editor.close(); });
  editor.cmdCalibrate->click();

  EXPECT_FALSE(editor.isVisible());
  EXPECT_FALSE(meter_.HeldOpenBy());
  EXPECT_EQ(Cells(editor.Grid()), before);
  // Neither half of a calibration may happen after the close: no count written and no step down
  // from row 2.
  EXPECT_EQ(editor.Grid().Row(), 2);
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(FullCalibrationEditorTest, SaveAppendsTheExtensionOnlyWhenMissing) {
  struct Case {
    QString chosen;
    QString written;
  };
  // The extension is recognised in any mix of capitals and then kept as typed. Names that differ
  // in case are different files here, so saving TEST.CAL after test.cal asks nothing about
  // replacing.
  const Case cases[] = {
      {QStringLiteral("test"), QStringLiteral("test.cal")},
      {QStringLiteral("TEST.CAL"), QStringLiteral("TEST.CAL")},
      {QStringLiteral("a.Cal"), QStringLiteral("a.Cal")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    Save(WorkPath(c.chosen));
    EXPECT_EQ(ReadWorkFile(c.written), DefaultGridBytes());
    EXPECT_EQ(Setting("LastOpened"), WorkPath(c.written).toStdString());
    EXPECT_EQ(Editor().lblFilename->text(), WorkPath(c.written));
  }
  EXPECT_TRUE(prompter_.messages.empty())
      << prompter_.Texts().join(QStringLiteral(" | ")).toStdString();
  // One dialog for each of the three saves; none was shown a second time.
  ASSERT_EQ(prompter_.fileDialogs.size(), 3u);
  EXPECT_TRUE(prompter_.fileDialogs[0].save);
  EXPECT_EQ(prompter_.fileDialogs[0].folder, QDir::currentPath());
  EXPECT_EQ(prompter_.fileDialogs[0].filter,
            QStringLiteral("Memories Files (*.cal)|*.cal|All Files (*.*)|*.*"));
  const QStringList files = QDir(workDir_).entryList(QDir::Files, QDir::Name);
  // The full listing would reveal a doubled extension such as TEST.CAL.cal. Capitals sort before
  // small letters, which puts TEST.CAL ahead of a.Cal.
  EXPECT_EQ(files, QStringList({QStringLiteral("Default.cal"), QStringLiteral("TEST.CAL"),
                                QStringLiteral("a.Cal"), QStringLiteral("test.cal")}));
}

TEST_F(FullCalibrationEditorTest, SaveOverAnExistingFileAsksFirst) {
  const QByteArray old = CalFile("Old 1,Old 2,Old 3,Old 4", 94);
  WriteWorkFile(QStringLiteral("MyCal.cal"), old);

  // Set before the save, because the question is asked and answered inside the button's click.
  prompter_.answers = {PromptAnswer::No};
  Save(WorkPath(QStringLiteral("MyCal.cal")));
  // The question gives the file's name in capitals and without its folder, while the file on disk
  // keeps its own spelling.
  ExpectOneMessage(
      QStringLiteral("Filename MYCAL.CAL already exists\r\nDo you wish to replace it?"),
      PromptButtons::YesNo, PromptIcon::Question);
  EXPECT_EQ(ReadWorkFile(QStringLiteral("MyCal.cal")), old);
  EXPECT_EQ(Setting("LastOpened"), "Default.cal");
  // The chosen name is taken at once, although nothing was written.
  EXPECT_EQ(context_->state.CalFileName, WorkPath(QStringLiteral("MyCal.cal")).toStdString());
  EXPECT_EQ(Editor().lblFilename->text(), QStringLiteral("Default.cal"));

  prompter_.answers = {PromptAnswer::Yes};
  // Chosen without the extension this time: the question still comes, so the check for an existing
  // file uses the completed name MyCal.cal.
  Save(WorkPath(QStringLiteral("MyCal")));
  // The question from the first save is still in the list, so two means one new question and no
  // error.
  EXPECT_EQ(prompter_.messages.size(), 2u);
  EXPECT_EQ(ReadWorkFile(QStringLiteral("MyCal.cal")), DefaultGridBytes());
  EXPECT_EQ(Setting("LastOpened"), WorkPath(QStringLiteral("MyCal.cal")).toStdString());
}

TEST_F(FullCalibrationEditorTest, ReadOnlyFileSendsTheUserBackToTheDialog) {
  const QByteArray old = CalFile("A,B,C,D", 94);
  WriteWorkFile(QStringLiteral("Locked.cal"), old);
  ASSERT_TRUE(QFile::setPermissions(
      WorkPath(QStringLiteral("Locked.cal")),
      QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

  // One click uses both choices: the first dialog returns the locked file, and after the message a
  // second dialog returns the other one.
  prompter_.fileChoices = {WorkPath(QStringLiteral("Locked.cal")),
                           WorkPath(QStringLiteral("Other.cal"))};
  Editor().cmdSaveToDisk->click();

  // Exactly one message, so a read-only file is turned down without first asking whether to
  // replace it.
  ExpectOneMessage(QStringLiteral("File LOCKED.CAL is read-only and cannot be over-written. "
                                  "Please choose another filename."),
                   PromptButtons::Ok, PromptIcon::None);
  EXPECT_EQ(prompter_.fileDialogs.size(), 2u);
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Locked.cal")), old);
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Other.cal")), DefaultGridBytes());
  EXPECT_EQ(Setting("LastOpened"), WorkPath(QStringLiteral("Other.cal")).toStdString());
}

TEST_F(FullCalibrationEditorTest, SaveIntoAFolderThatCannotBeWrittenReportsTheStep) {
  // A plain file where the path needs a folder: opening blocked/x.cal fails whatever rights the
  // user running the tests has.
  WriteWorkFile(QStringLiteral("blocked"), "not a folder");
  Save(WorkPath(QStringLiteral("blocked/x.cal")));

  ExpectOneMessage(QStringLiteral("Error 75 (Path/File access error) in line 340 of procedure "
                                  "cmdSaveToDisk_Click of Form Form3"),
                   PromptButtons::Ok, PromptIcon::None);
  EXPECT_EQ(ReadWorkFile(QStringLiteral("Default.cal")), DefaultBytes());
  // The setting and the label change after a successful write, so a save that failed leaves both
  // on the old file.
  EXPECT_EQ(Setting("LastOpened"), "Default.cal");
  EXPECT_EQ(Editor().lblFilename->text(), QStringLiteral("Default.cal"));
  EXPECT_TRUE(Editor().isVisible());
}

TEST_F(FullCalibrationEditorTest, WriteFailingPartWayKeepsTheOldFileWhole) {
  const QByteArray old = CalFile("Bench 1,Bench 2,Bench 3,Bench 4", 94);
  WriteWorkFile(QStringLiteral("MyCal.cal"), old);
  // The window is made before the limit is set, so that the limit covers little besides the save
  // itself.
  FullCalibrationEditor& editor = Editor();
  // Yes to the question about replacing. That question is the first message, and the error checked
  // below is the second.
  prompter_.answers = {PromptAnswer::Yes};
  prompter_.fileChoices = {WorkPath(QStringLiteral("MyCal.cal"))};

  // A file size limit stands in for a full disk: writes past 256 bytes fail.
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Just the soft limit is lowered. A process may raise that again up to its hard limit, but
  // without privileges it could not undo a lowered hard limit. The default grid takes at least 33
  // + 94 * 17 = 1631 bytes, so the write reaches 256 bytes part way.
  small.rlim_cur = 256;
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the editor can report, so it has to be set before the limit.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  editor.cmdSaveToDisk->click();
  // The limit holds for the whole process, including any file the test program itself writes, so
  // it is lifted straight after the click and before the checks.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_EQ(prompter_.messages.size(), 2u)
      << prompter_.Texts().join(QStringLiteral(" | ")).toStdString();
  // The number in the text tells the steps apart: 380 when writing fails, 340 when the file cannot
  // be opened.
  EXPECT_EQ(prompter_.messages[1].text,
            QStringLiteral("Error 61 (Disk full) in line 380 of procedure cmdSaveToDisk_Click "
                           "of Form Form3"));
  EXPECT_EQ(ReadWorkFile(QStringLiteral("MyCal.cal")), old);
  // Hidden files are listed too, so that a half-written temporary file left in the folder would
  // show.
  EXPECT_EQ(QDir(workDir_).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({QStringLiteral("Default.cal"), QStringLiteral("MyCal.cal")}));
  EXPECT_EQ(Setting("LastOpened"), "Default.cal");
}

TEST_F(FullCalibrationEditorTest, CellThatWouldBreakTheFileRefusesTheSave) {
  struct Case {
    QList<std::tuple<int, int, QString>> cells;
    QString message;
  };
  const QString nothing =
      QStringLiteral("\r\nPlease change the cell and save again. Nothing has been written.");
  // A quote counts as being at the start even after a blank, as the second case shows. In the
  // third, row 95 is set before row 3, yet the message names row 3 (-79.0 dBm) and just counts the
  // other cell.
  const Case cases[] = {
      {{{59, 2, QStringLiteral("12,5")}},
       QStringLiteral("The calibration file cannot be saved: the cell at -23.0 dBm, Range 2 "
                      "holds a comma, which a calibration file cannot hold.") +
           nothing},
      {{{1, 3, QStringLiteral(" \"Low\"")}},
       QStringLiteral("The calibration file cannot be saved: the cell in the Name row, Range 3 "
                      "holds a double quote at its start, which a calibration file cannot "
                      "hold.") +
           nothing},
      {{{95, 4, QStringLiteral("1\n2")}, {3, 1, QStringLiteral("1,2")}},
       QStringLiteral("The calibration file cannot be saved: the cell at -79.0 dBm, Range 1 "
                      "holds a comma, which a calibration file cannot hold.\r\n1 other cell "
                      "holds such text too.") +
           nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    prompter_.messages.clear();
    // Set straight into the grid, because a comma typed into a cell is refused before it gets
    // there.
    for (const auto& [row, col, text] : c.cells) Grid().SetTextMatrix(row, col, text);
    Save(WorkPath(QStringLiteral("broken.cal")));

    ExpectOneMessage(c.message, PromptButtons::Ok, PromptIcon::Exclamation);
    // The cells are checked before the dialog, so the user is not asked for a name in vain.
    EXPECT_TRUE(prompter_.fileDialogs.empty());
    EXPECT_FALSE(QFile::exists(WorkPath(QStringLiteral("broken.cal"))));
    // No dialog took the choice, so it is still queued.
    prompter_.fileChoices.clear();
    // A plain 1 is valid both as a name and as a count, so the next case finds no bad cell but its
    // own.
    for (const auto& [row, col, text] : c.cells)
      Grid().SetTextMatrix(row, col, QStringLiteral("1"));
  }
}

TEST_F(FullCalibrationEditorTest, SavedFileLoadsBackTheSameTexts) {
  CalibrationGrid& grid = Grid();
  // Texts at the edge of what a file can hold: a name with a blank inside, an empty name, a
  // decimal count and a negative count with an exponent.
  grid.SetTextMatrix(1, 2, QStringLiteral("Low band"));
  grid.SetTextMatrix(1, 4, QString());
  grid.SetTextMatrix(30, 3, QStringLiteral("1234.5"));
  grid.SetTextMatrix(95, 4, QStringLiteral("-1E3"));
  const QStringList saved = Cells(grid);
  Save(WorkPath(QStringLiteral("round")));

  LoadFile(WorkPath(QStringLiteral("Default.cal")));
  // Makes sure the grid really changed. If it had not, the comparison after the second load would
  // hold even when that load did nothing.
  ASSERT_NE(Cells(grid), saved);
  // The name has no extension here either: loading completes it to round.cal, as saving did.
  LoadFile(WorkPath(QStringLiteral("round")));

  EXPECT_TRUE(prompter_.messages.empty())
      << prompter_.Texts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Cells(grid), saved);
  EXPECT_EQ(Window().cmdRange[2]->text(), QStringLiteral("Low band"));
  EXPECT_EQ(Setting("LastOpened"), WorkPath(QStringLiteral("round.cal")).toStdString());
  EXPECT_EQ(Editor().lblFilename->text(), WorkPath(QStringLiteral("round.cal")));
  EXPECT_FALSE(prompter_.fileDialogs.back().save);
  EXPECT_EQ(prompter_.fileDialogs.back().filter,
            QStringLiteral("Calibration Files (*.cal)|*.cal|All Files (*.*)|*.*"));
}

TEST_F(FullCalibrationEditorTest, TypedTextThatTheFileCannotReadBackIsRefused) {
  struct Case {
    int row;
    int col;
    QString typed;
    // The decimal separator in force when the text is typed. It decides whether 1234.5 is a count:
    // yes with a point, no with a comma.
    char separator;
    QString refusal;  // empty: the cell takes the text
  };
  const QString keeps = QStringLiteral(
      "The cell at -52.0 dBm, Range 3 keeps its text: what was "
      "typed holds ");
  // Row 30 is -52.0 dBm (30 less 82) and must hold a count; row 1 takes any name without a comma.
  // A typed comma is reported as a comma and not as a bad number, since it would split the field
  // in the file.
  const Case cases[] = {
      {30, 3, QStringLiteral("abc"), '.', keeps + QStringLiteral("\"abc\", which is not a count.")},
      {30, 3, QString(), '.', keeps + QStringLiteral("no count.")},
      {30, 3, QStringLiteral("12,5"), '.',
       keeps + QStringLiteral("a comma, which a calibration file cannot hold.")},
      {30, 3, QStringLiteral("1234.5"), ',',
       keeps + QStringLiteral("\"1234.5\", which is not a count.")},
      {30, 3, QStringLiteral(" 1234.5 "), '.', QString()},
      {30, 3, QStringLiteral("-1E3"), '.', QString()},
      {1, 2, QStringLiteral("Low, band"), '.',
       QStringLiteral("The cell in the Name row, Range 2 keeps its text: what was typed holds a "
                      "comma, which a calibration file cannot hold.")},
      {1, 2, QStringLiteral("Low band 2"), '.', QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString() + " with '" + c.separator + "'");
    prompter_.messages.clear();
    context_->decimalSeparator = c.separator;
    // Read anew for each case, because the cases share one editor and an accepted text changes
    // what the next refusal has to keep.
    const QString before = Grid().TextMatrix(c.row, c.col);
    TypeIntoCell(c.row, c.col, c.typed);
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(prompter_.messages.empty()) << prompter_.Texts().join(u'|').toStdString();
      // Accepted text stays exactly as typed, including the blanks around " 1234.5 ".
      EXPECT_EQ(Grid().TextMatrix(c.row, c.col), c.typed);
    } else {
      ExpectOneMessage(c.refusal, PromptButtons::Ok, PromptIcon::Exclamation);
      EXPECT_EQ(Grid().TextMatrix(c.row, c.col), before);
    }
  }
}

TEST_F(FullCalibrationEditorTest, LeavingACellForAButtonRefusesItsTextTooButExitSaysNothing) {
  struct Case {
    const char* button;
    QStringList messages;
  };
  const Case cases[] = {
      // The refusal is told while calibrating samples, which then finds no reading.
      {"cmdCalibrate",
       {QStringLiteral("The cell at -80.0 dBm, Range 1 keeps its text: what was typed holds "
                       "\"abc\", which is not a count."),
        kNoReading}},
      {"cmdOK", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    prompter_.messages.clear();
    FullCalibrationEditor& editor = ActiveEditor();
    editor.grdCalibrate->setFocus();
    // The key opens the cell's editor with "a" in it and moves the focus there, so the next two
    // letters go to that editor and complete "abc".
    Press(Qt::Key_A);  // types over the -80 dBm count of Range 1
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bc"));
    // A real mouse click is needed: it takes the focus from the cell, which ends the editing.
    // Calling click() on the button would leave the cell's editor open.
    QTest::mouseClick(editor.findChild<QPushButton*>(QString::fromLatin1(c.button)),
                      Qt::LeftButton);
    // Gives a queued refusal the chance to appear. Without this turn the empty list expected for
    // Exit could just mean that the message had not been delivered yet.
    QApplication::processEvents();

    EXPECT_EQ(prompter_.Texts(), c.messages);
    EXPECT_EQ(editor.Grid().TextMatrix(2, 1), QStringLiteral("200"));
    delete editor_.data();
  }
}

TEST_F(FullCalibrationEditorTest, SaveRefusesAFileWhoseCountsTheNextLoadWouldRefuse) {
  // Loaded files may hold such cells: a range's column with a word in it, or a short file.
  struct Case {
    QByteArray file;
    QString message;
  };
  QByteArray wordInRangeFour = CalFile("A,B,C,D", 94);
  // 4057 is range 4, k = 57, so it stands in row 59, which is 59 - 82 = -23 dBm.
  wordInRangeFour.replace(",4057\r\n", ",n/a\r\n");  // -23.0 dBm
  const QString nothing =
      QStringLiteral("\r\nPlease change the cell and save again. Nothing has been written.");
  // With 93 table lines the file ends one level early, so row 95 (13.0 dBm) is empty in all four
  // columns: the message names Range 1 and counts the three others.
  const Case cases[] = {
      {wordInRangeFour,
       QStringLiteral("The calibration file cannot be saved: the cell at -23.0 dBm, Range 4 "
                      "holds \"n/a\", which is not a count.") +
           nothing},
      {CalFile("A,B,C,D", 93),
       QStringLiteral("The calibration file cannot be saved: the cell at 13.0 dBm, Range 1 "
                      "holds no count.\r\n3 other cells hold such text too.") +
           nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    WriteWorkFile(QStringLiteral("loaded.cal"), c.file);
    LoadFile(WorkPath(QStringLiteral("loaded.cal")));
    // Loading the short file brings its own message, and every load shows a dialog. Both lists are
    // emptied so that the checks below see the save alone.
    prompter_.messages.clear();
    prompter_.fileDialogs.clear();
    Save(WorkPath(QStringLiteral("saved.cal")));

    ExpectOneMessage(c.message, PromptButtons::Ok, PromptIcon::Exclamation);
    EXPECT_TRUE(prompter_.fileDialogs.empty());
    EXPECT_FALSE(QFile::exists(WorkPath(QStringLiteral("saved.cal"))));
    prompter_.fileChoices.clear();
  }

  // Mended, it saves, and every range of the saved file reads back.
  for (int col = 1; col <= 4; ++col) Grid().SetTextMatrix(95, col, QStringLiteral("3920"));
  // The grid still holds the file of the last case, whose one gap was row 95; the loop above has
  // filled it.
  prompter_.messages.clear();
  Save(WorkPath(QStringLiteral("saved.cal")));
  EXPECT_TRUE(prompter_.messages.empty()) << prompter_.Texts().join(u'|').toStdString();
  // Read back with the calibration file reader and not compared as text, so this shows that each
  // range's column can be used.
  const std::string saved = ReadWorkFile(QStringLiteral("saved.cal")).toStdString();
  for (int range = 1; range <= 4; ++range) {
    EXPECT_EQ(ReadCalColumn(saved, range).error, CalReadError::None) << range;
  }
}

TEST_F(FullCalibrationEditorTest, EveryButtonHasAnAccessKeyThatWorks) {
  FullCalibrationEditor& editor = ActiveEditor();
  for (QPushButton* button : editor.findChildren<QPushButton*>()) {
    EXPECT_FALSE(QKeySequence::mnemonic(button->text()).isEmpty())
        << button->objectName().toStdString();
  }
  // Sent before the key is pressed, or the calibration would end in the no-reading message and
  // leave the cell unchanged.
  MeterSends(2222);
  PressAccessKey(Qt::Key_C);
  EXPECT_EQ(editor.Grid().TextMatrix(2, 1), QStringLiteral("2222"));
  EXPECT_EQ(editor.Grid().Row(), 3);

  PressAccessKey(Qt::Key_S);  // the save dialog, cancelled
  PressAccessKey(Qt::Key_L);  // the open dialog, cancelled
  // No file choice is queued, so both dialogs are cancelled. A cancelled dialog brings no message,
  // as the last check of the test confirms.
  ASSERT_EQ(prompter_.fileDialogs.size(), 2u);
  EXPECT_TRUE(prompter_.fileDialogs[0].save);
  EXPECT_FALSE(prompter_.fileDialogs[1].save);

  PressAccessKey(Qt::Key_X);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_FALSE(meter_.HeldOpenBy());
  EXPECT_TRUE(prompter_.messages.empty()) << prompter_.Texts().join(u'|').toStdString();
}

TEST_F(FullCalibrationEditorTest, CtrlTabLeavesTheGridWhereTabMovesBetweenCells) {
  FullCalibrationEditor& editor = ActiveEditor();
  QTableWidget* table = editor.grdCalibrate;
  table->setFocus();
  // Table cell (9, 1) is grid cell (10, 2), so Tab must lead to column 3 of the same row.
  table->setCurrentCell(9, 1);

  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), table);
  EXPECT_EQ(editor.Grid().Row(), 10);
  EXPECT_EQ(editor.Grid().Col(), 3);

  Press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), editor.cmdCalibrate);
  Press(Qt::Key_Tab);  // and on through the buttons, back into the grid
  Press(Qt::Key_Tab);
  Press(Qt::Key_Tab);
  // Three presses from cmdCalibrate arrive at cmdOK, so two other buttons lie between them.
  EXPECT_EQ(QApplication::focusWidget(), editor.cmdOK);
  Press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), table);

  // The order is a ring: going backwards from the grid leads to cmdOK, the same button from which
  // Tab entered the grid.
  Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), editor.cmdOK);
  table->setFocus();
  Press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);  // as X11 sends it
  EXPECT_EQ(QApplication::focusWidget(), editor.cmdOK);

  // From a cell being edited too: the typed count is taken as the grid is left.
  table->setFocus();
  // Opens the current cell, still (10, 3), with 5 as its new text; the two digits typed next make
  // it 555.
  Press(Qt::Key_5);
  auto* cellEditor = table->findChild<QLineEdit*>();
  ASSERT_NE(cellEditor, nullptr);
  QTest::keyClicks(cellEditor, QStringLiteral("55"));
  // Sent to the cell's own editor, which has the focus now and would otherwise take Tab as a move
  // to the next cell.
  QTest::keyClick(cellEditor, Qt::Key_Tab, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), editor.cmdCalibrate);
  EXPECT_EQ(editor.Grid().TextMatrix(10, 3), QStringLiteral("555"));
  // The current cell has not moved, so a user who comes back to the grid continues where they left
  // it.
  EXPECT_EQ(editor.Grid().Row(), 10);
  EXPECT_EQ(editor.Grid().Col(), 3);
}

TEST_F(FullCalibrationEditorTest, LoadRelabelsTheRangeButtonsButLeavesTheTable) {
  WriteWorkFile(QStringLiteral("abcd.cal"), CalFile("A,B,C,D", 94));
  MainWindow& window = Window();
  const CalTableArray before = context_->state.CalTable;
  // Confirms that the table was filled from Default.cal when the window was made; index 0 is the
  // -80.0 dBm level. Were it still all zeros, finding it unchanged below would say little.
  ASSERT_EQ(before[0], 200.0f);

  LoadFile(WorkPath(QStringLiteral("abcd.cal")));
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(window.cmdRange[r]->text(), QString(QLatin1Char(static_cast<char>('A' + r - 1))));
  }
  // The grid shows the new file at once (range 3, k = 0), while the table in use keeps the old
  // counts.
  EXPECT_EQ(Grid().TextMatrix(2, 3), QStringLiteral("3000"));
  EXPECT_EQ(context_->state.CalTable, before);

  // The new file reaches the table at the next range click.
  Editor().cmdOK->click();
  // The click on range 3 reads that range's column from the loaded file: 3000 at index 0 and 3000
  // + 93 = 3093 at the last index.
  window.cmdRange[3]->click();
  EXPECT_EQ(context_->state.CalTable[0], 3000.0f);
  EXPECT_EQ(context_->state.CalTable[93], 3093.0f);
}

TEST_F(FullCalibrationEditorTest, LoadOfAMissingFileChangesNothing) {
  const QStringList before = Cells(Grid());
  LoadFile(WorkPath(QStringLiteral("nofile")));

  // The message shows the full path with the extension added, although the choice was given
  // without it.
  ExpectOneMessage(QStringLiteral("Filename ") + WorkPath(QStringLiteral("nofile.cal")) +
                       QStringLiteral(" does not exist"),
                   PromptButtons::Ok, PromptIcon::Exclamation);
  EXPECT_EQ(Cells(Grid()), before);
  EXPECT_EQ(Setting("LastOpened"), "Default.cal");
  EXPECT_EQ(Editor().lblFilename->text(), QStringLiteral("Default.cal"));
  // The name in the state is taken before the file is looked for, so it differs from the label and
  // the setting, which keep the old file.
  EXPECT_EQ(context_->state.CalFileName, WorkPath(QStringLiteral("nofile.cal")).toStdString());
}

TEST_F(FullCalibrationEditorTest, OpeningOnAFileThatCannotBeReadInFull) {
  struct Case {
    QByteArray bytes;  // empty: no such file
    int rowsRead;
    QString message;
  };
  QByteArray threeFields = CalFile("A,B,C,D", 94);
  threeFields.replace("1007,2007,3007,4007", "1007,2007,3007");
  const QString shown = QStringLiteral(
      "\r\nThe grid shows the lines that could be read and leaves the rest empty; nothing is "
      "saved unless you save the calibration file.");
  const Case cases[] = {
      {CalFile("A,B,C,D", 40), 41,
       QStringLiteral("The calibration file bad.cal cannot be read in full: the file ends "
                      "before line 42.") +
           shown},
      {threeFields, 8,
       QStringLiteral("The calibration file bad.cal cannot be read in full: line 9 does not "
                      "hold four fields.") +
           shown},
      {QByteArray(), 0,
       QStringLiteral("The calibration file bad.cal cannot be opened.\r\nThe grid starts "
                      "empty; nothing is saved unless you save the calibration file.")},
  };
  // Makes the main window while the setting still names Default.cal, so that the editor alone
  // meets the bad file and the messages are its own.
  Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rowsRead);
    QFile::remove(WorkPath(QStringLiteral("bad.cal")));
    if (!c.bytes.isEmpty()) WriteWorkFile(QStringLiteral("bad.cal"), c.bytes);
    StoreSetting("LastOpened", "bad.cal");
    prompter_.messages.clear();

    // A local editor and not the fixture's, so each round builds and destroys its own. The message
    // already comes while it is being constructed.
    FullCalibrationEditor editor(*context_, TheProgram().Tools(), &Window());
    ExpectOneMessage(c.message, PromptButtons::Ok, PromptIcon::Exclamation);
    const CalibrationGrid& grid = editor.Grid();
    for (int row = 1; row <= 95; ++row) {
      // A cell must be empty exactly when its row lies past the lines that were read. Column 4 is
      // the one the three-field line lacks, so a partly read line would show here.
      ASSERT_EQ(grid.TextMatrix(row, 4).isEmpty(), row > c.rowsRead) << row;
    }
    if (c.rowsRead > 0) {
      // The last row read holds k = row - 2: with 41 rows that is 4039, with 8 rows 4006.
      EXPECT_EQ(grid.TextMatrix(c.rowsRead, 4), QString::number(4000 + c.rowsRead - 2));
    }
    EXPECT_EQ(grid.TextMatrix(95, 0), QStringLiteral("13.0"));
    EXPECT_EQ(editor.lblFilename->text(), QStringLiteral("bad.cal"));
    editor.cmdOK->click();
    // Closing writes nothing. For the missing file both sides are empty, so no content has been
    // created under its name.
    EXPECT_EQ(ReadWorkFile(QStringLiteral("bad.cal")), c.bytes);
    EXPECT_EQ(Setting("LastOpened"), "bad.cal");
  }
}

TEST_F(FullCalibrationEditorTest, LoadOfAShortFileShowsWhatCouldBeRead) {
  WriteWorkFile(QStringLiteral("short.cal"), CalFile("A,B,C,D", 10));
  // Text far below the end of the short file, to show that a load clears the rows it has no lines
  // for instead of leaving old texts there.
  Grid().SetTextMatrix(80, 2, QStringLiteral("unsaved"));
  LoadFile(WorkPath(QStringLiteral("short.cal")));

  ExpectOneMessage(QStringLiteral("The calibration file ") + WorkPath(QStringLiteral("short.cal")) +
                       QStringLiteral(" cannot be read in full: the file ends before line 12.\r\n"
                                      "The grid shows the lines that could be read and leaves "
                                      "the rest empty; nothing is saved unless you save the "
                                      "calibration file."),
                   PromptButtons::Ok, PromptIcon::Exclamation);
  EXPECT_EQ(Grid().TextMatrix(1, 1), QStringLiteral("A"));
  // Ten table lines fill rows 2 to 11, so the last one is k = 9 and row 12 is the first empty row.
  EXPECT_EQ(Grid().TextMatrix(11, 1), QStringLiteral("1009"));
  EXPECT_EQ(Grid().TextMatrix(12, 1), QString());
  EXPECT_EQ(Grid().TextMatrix(80, 2), QString());
  // Not the file in use: the range buttons and "LastOpened" keep the old file.
  EXPECT_EQ(Window().cmdRange[1]->text(), QStringLiteral("Range 1"));
  EXPECT_EQ(Setting("LastOpened"), "Default.cal");
  // And the labels name the file in use, the editor's now and the main window's once it closes.
  EXPECT_EQ(Editor().lblFilename->text(), QStringLiteral("Default.cal"));
  // Differs from loading a missing file, after which the state holds the new name: here it is back
  // on the file in use.
  EXPECT_EQ(context_->state.CalFileName, "Default.cal");
}

TEST_F(FullCalibrationEditorTest, ClosingTheMainWindowWhileTheEditorIsOpenEndsTheProgram) {
  MainWindow& window = Window();
  bool editorWasModal = false;
  // Queued before the editor is shown, because showing it does not return until it is closed. The
  // timer fires inside the editor's own event loop.
  QTimer::singleShot(0, &window, [&] {
    auto* editor = qobject_cast<FullCalibrationEditor*>(QApplication::activeModalWidget());
    editorWasModal = editor != nullptr;
    window.close();
    // The fixture counts the end of the program instead of ending it, so the editor may still be
    // open after the main window has closed. Without this click its event loop could go on for
    // good.
    if (editor != nullptr) editor->cmdOK->click();
  });
  ShowFullCalibration(*context_, TheProgram().Tools(), &Window());

  EXPECT_TRUE(editorWasModal);
  // Exactly once, although both the main window and the editor were closed.
  EXPECT_EQ(endProgramCalls_, 1);
  EXPECT_EQ(Published("Active"), "N");
  EXPECT_FALSE(meter_.HeldOpenBy());
}

TEST_F(FullCalibrationEditorTest, ClosingTheMainWindowWhileTheEditorSamplesEndsTheProgram) {
  // The real end of the program, in a child process: it must come from inside the sampling,
  // with "Active" = "N" published and the port closed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The body runs in a child process, and its exit code tells how far it came: 3 is the expected
  // end, 4 an end with the wrong state or an open port, 5 no modal editor, 6 a sampling that
  // returned and 7 an editor that closed without ending the program.
  EXPECT_EXIT(
      {
        context_->endProgram = [this] {
          // _Exit leaves at once from within the nested event loops, running no destructors that
          // could close the port afterwards and hide that it was still open.
          std::_Exit(Published("Active") == "N" && !meter_.HeldOpenBy() ? 3 : 4);
        };
        MainWindow& window = Window();
        context_->state.LastRawReading = 1500.0f;
        QTimer::singleShot(0, [&window] {
          auto* editor = qobject_cast<FullCalibrationEditor*>(QApplication::activeModalWidget());
          if (editor == nullptr) std::_Exit(5);
          // Queued just before the click, so it fires while the editor samples and the main window
          // closes from inside that sampling.
          QTimer::singleShot(0, [&window] { window.close(); });
          editor->cmdCalibrate->click();
          std::_Exit(6);  // the sampling went on after the program had ended
        });
        ShowFullCalibration(*context_, TheProgram().Tools(), &Window());
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace kestrova::testing
