// The full calibration editor (object name "Form3"): the calibration file in a grid, cells
// filled from 32-sample averages, saved to or loaded from .cal files.
#include "calibration/full_calibration_editor.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "base/error_report.h"
#include "base/number_text.h"
#include "calibration/averaging.h"
#include "calibration/cal_file.h"
#include "calibration/cal_file_loads.h"
#include "calibration/cal_file_reader.h"
#include "calibration/cal_file_writer.h"
#include "calibration/calibration_grid.h"
#include "meter/meter_port.h"
#include "ui/app_context.h"
#include "ui/control_layout.h"
#include "ui/fixed_border.h"
#include "ui/qt_text.h"
#include "ui/twips.h"

namespace kestrova {

namespace {

constexpr int kGridColumns = kRangeCount + 1;     // the level column and the four ranges
constexpr int kGridRows = kCalFileLineCount + 1;  // the header row and the file's lines
constexpr int kColumnWidthTwips = 765;
constexpr int kNameRow = 1;
constexpr int kFirstCountRow = 2;

const QString kSaveFilter = QStringLiteral("Memories Files (*.cal)|*.cal|All Files (*.*)|*.*");
const QString kLoadFilter = QStringLiteral("Calibration Files (*.cal)|*.cal|All Files (*.*)|*.*");
const QString kLineEnd = QStringLiteral("\r\n");

// The steps of the save that its error report names.
constexpr int kStepCreateFile = 340;
constexpr int kStepWriteLines = 360;
constexpr int kStepFinishFile = 380;
constexpr const char* kSaveProcedure = "of procedure cmdSaveToDisk_Click of Form Form3";

// The error numbers and descriptions of the save's error report:
//   75  Path/File access error  the new file cannot be created
//   61  Disk full               the lines cannot all be written, or not finished
//   70  Permission denied       the finished file cannot take the old one's place
//   57  Device I/O error        any other failure of the file system
struct SaveError {
  int number;
  const char* description;
};
constexpr SaveError kCannotCreate{75, "Path/File access error"};
constexpr SaveError kDiskFull{61, "Disk full"};
constexpr SaveError kCannotReplace{70, "Permission denied"};
constexpr SaveError kDeviceError{57, "Device I/O error"};

SaveError WriteFailure(QFileDevice::FileError error) {
  switch (error) {
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
      return kDiskFull;
    case QFileDevice::RenameError:
    case QFileDevice::PermissionsError:
      return kCannotReplace;
    default:
      return kDeviceError;
  }
}

// The error report's number, description and step for a failed write.
struct SaveReport {
  SaveError error;
  int step;
};
SaveReport ReportFor(const CalWriteFailure& failure) {
  switch (failure.stage) {
    case CalWriteStage::Create:
      return {kCannotCreate, kStepCreateFile};
    case CalWriteStage::Write:
      return {WriteFailure(failure.error), kStepWriteLines};
    case CalWriteStage::Finish:
      break;
  }
  return {WriteFailure(failure.error), kStepFinishFile};
}

QString WithCalExtension(const QString& name) {
  return name.right(4).toLower() == QStringLiteral(".cal") ? name : name + QStringLiteral(".cal");
}

// The bare name in capitals of the file `path` names; empty when there is no such file.
QString FoundFileName(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || info.isDir()) return {};
  return info.fileName().toUpper();
}

// Read-only as the user means it: no write permission for anyone. (The process may still be
// able to write, for instance when it runs with administrator rights.)
bool IsReadOnly(const QString& path) {
  constexpr QFileDevice::Permissions kAnyWrite =
      QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
  return (QFile::permissions(path) & kAnyWrite) == QFileDevice::Permissions();
}

// A cell as it goes into the file: the system's 8-bit code page.
std::string FileText(const QString& cellText) { return cellText.toLocal8Bit().toStdString(); }

}  // namespace

FullCalibrationEditor::FullCalibrationEditor(AppContext& context, const CalibrationTools& tools,
                                             QWidget* owner)
    : QDialog(owner), context_(context), tools_(tools) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Full Calibration"));
  // Fixed single border: a close box, no minimise or maximise box.
  SetFixedSingleBorder(*this, Qt::Dialog);
  // QDialog centres itself on its owner when it is first shown.
  setFixedSize(TwipsToPixels(8835), TwipsToPixels(4350));
  BuildControls();
  Load();
  FitTexts();
}

FullCalibrationEditor::~FullCalibrationEditor() {
  // The grid outlives this part of the editor by a moment; a cell's editor closing then must not
  // call back into it.
  grid_->acceptTyped = nullptr;
  // Destroyed without being closed (its owner went first): the port is still released.
  if (!unloaded_) Unload();
}

void FullCalibrationEditor::BuildControls() {
  grid_ = new CalibrationGrid(this, kGridColumns, kColumnWidthTwips);
  grdCalibrate = grid_->Table();
  grdCalibrate->setGeometry(TwipsRect(60, 60, 4275, 4215));
  grid_->SetTextMatrix(0, 0, QStringLiteral("dBm"));
  for (int r = 1; r <= kRangeCount; ++r) {
    grid_->SetTextMatrix(0, r, QStringLiteral("Range ") + QString::number(r));
  }

  auto button = [](QWidget* parent, const char* name, const char* caption, QRect twips) {
    QPushButton* pushButton = MakeButton(parent, name, caption, twips);
    // Enter in the grid must not press a button.
    pushButton->setAutoDefault(false);
    return pushButton;
  };

  Frame2 = PlaceControl(new QGroupBox(this), "Frame2", {4440, 0, 4305, 1755});
  lblInstructions = MakeLabel(Frame2, "lblInstructions", "", {150, 210, 4005, 855});
  lblInstructions->setWordWrap(true);
  cmdCalibrate = button(Frame2, "cmdCalibrate", "&Calibrate this cell", {210, 1230, 3945, 345});

  Frame1 = PlaceControl(new QGroupBox(this), "Frame1", {4440, 1770, 4305, 2505});
  // One line, centred in its height as a plain label is.
  Label1 = MakeLabel(Frame1, "Label1", "Name of the calibration file we are currently editing.",
                     {150, 270, 3975, 255}, Qt::AlignLeft | Qt::AlignVCenter);
  lblFilename = MakeLabel(Frame1, "lblFilename", "", {120, 540, 4065, 465});
  lblFilename->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblFilename->setWordWrap(true);
  cmdSaveToDisk = button(Frame1, "cmdSaveToDisk", "&Save this calibration file to disk",
                         {180, 1140, 3945, 345});
  cmdLoadFile = button(Frame1, "cmdLoadFile", "&Load a different calibration file from disk",
                       {180, 1590, 3945, 345});
  cmdOK = button(Frame1, "cmdOK", "E&xit", {180, 2040, 3945, 345});

  connect(cmdCalibrate, &QPushButton::clicked, this, &FullCalibrationEditor::CalibrateClicked);
  connect(cmdSaveToDisk, &QPushButton::clicked, this, &FullCalibrationEditor::SaveToDiskClicked);
  connect(cmdLoadFile, &QPushButton::clicked, this, &FullCalibrationEditor::LoadFileClicked);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  grid_->acceptTyped = [this](int row, int col, const QString& typed) {
    return AcceptTyped(row, col, typed);
  };
}

void FullCalibrationEditor::FitTexts() {
  // The places were drawn for one system font; another face, size or number of dots per inch
  // needs more lines or more room.
  // A caption wider than its button widens the column of frames beside the grid, and the window.
  int wider = 0;
  const std::initializer_list<QPushButton*> buttons = {cmdCalibrate, cmdSaveToDisk, cmdLoadFile,
                                                       cmdOK};
  for (QPushButton* pushButton : buttons) {
    wider = std::max(wider, pushButton->sizeHint().width() - pushButton->width());
  }
  if (wider > 0) {
    for (QWidget* widget :
         std::initializer_list<QWidget*>{cmdCalibrate, cmdSaveToDisk, cmdLoadFile, cmdOK,
                                         lblInstructions, Label1, lblFilename, Frame1, Frame2}) {
      widget->resize(widget->width() + wider, widget->height());
    }
    setFixedSize(width() + wider, height());
  }
  // A label grows to what its text needs; where it reaches past `room`, what stands below moves
  // down by as much, `inside` its frame (which grows) and `after` the frame, and the window
  // grows with them.
  int more = 0;
  const auto grow = [&more](QLabel* label, int room, std::initializer_list<QWidget*> inside,
                            std::initializer_list<QWidget*> after) {
    const int need = label->heightForWidth(label->width());
    if (need <= label->height()) return;
    label->resize(label->width(), need);
    const int pixels = std::max(0, label->y() + need - room);
    if (pixels == 0) return;
    QWidget* frame = label->parentWidget();
    frame->resize(frame->width(), frame->height() + pixels);
    for (QWidget* widget : inside) widget->move(widget->x(), widget->y() + pixels);
    for (QWidget* widget : after) widget->move(widget->x(), widget->y() + pixels);
    more += pixels;
  };
  const int gap = TwipsToPixels(60);
  // The instructions may take the room down to the button below them.
  grow(lblInstructions, cmdCalibrate->y() - gap, {cmdCalibrate}, {Frame1});
  // The caption above the file name is one line, as long as that line fits.
  if (Label1->sizeHint().width() > Label1->width()) Label1->setWordWrap(true);
  grow(Label1, lblFilename->y(), {lblFilename, cmdSaveToDisk, cmdLoadFile, cmdOK}, {});
  if (more == 0) return;
  grdCalibrate->resize(grdCalibrate->width(), grdCalibrate->height() + more);
  setFixedSize(width(), height() + more);
}

void FullCalibrationEditor::Load() {
  grid_->SetRows(kGridRows);
  grid_->SetTextMatrix(1, 0, QStringLiteral("Name"));
  for (int row = 2; row < kGridRows; ++row) {
    const int level = row - 2 + kCalTableLowestDbm;
    grid_->SetTextMatrix(
        row, 0,
        ToQString(ApplyNumberPattern(level, NumberPattern::Level, context_.decimalSeparator)));
  }

  MeterState& state = context_.state;
  state.CalFileName = LastOpenedName(context_);
  ReadFileIntoGrid(state.CalFileName, false);
  lblFilename->setText(ToQString(state.CalFileName));

  lblInstructions->setText(
      QStringLiteral("Select the cell to be updated and then click the button Calibrate ") +
      QStringLiteral("this cell. The next cell down will then be automatically selected. ") +
      QStringLiteral("Repeat until all cells have been calibrated. Then save the calibration ") +
      QStringLiteral("file to disk."));

  // On a count cell, the first of Range 1: "Calibrate this cell" at once fills a count.
  grid_->SetCurrentCell(kFirstCountRow, 1);
  grid_->ShowCell(kFirstCountRow, 1);

  tools_.port.OpenMeterPort();
  arrival_.PortOpened(state);
}

void FullCalibrationEditor::Unload() {
  unloaded_ = true;
  tools_.port.CloseMeterPort();
}

void FullCalibrationEditor::done(int result) {
  if (!unloaded_) Unload();
  QDialog::done(result);
}

void FullCalibrationEditor::keyPressEvent(QKeyEvent* event) {
  // The editor has no Cancel button: Escape must not close it and lose the calibration.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void FullCalibrationEditor::SetButtonsEnabled(bool enabled) {
  for (QPushButton* pushButton : {cmdCalibrate, cmdSaveToDisk, cmdLoadFile, cmdOK}) {
    pushButton->setEnabled(enabled);
  }
}

FullCalibrationEditor::FileRead FullCalibrationEditor::ReadFileIntoGrid(const std::string& path,
                                                                        bool loadButton) {
  const QString fileIs = QStringLiteral("The calibration file ") + ToQString(path);
  const CalFileBytes file = ReadCalFileBytes(path);
  // A file that cannot be read at all leaves the grid as it is.
  if (file.access != CalFileAccess::Read) {
    context_.prompter.ShowMessage(
        fileIs + QStringLiteral(" cannot be opened.") + kLineEnd +
            (loadButton ? QStringLiteral("The grid keeps what it showed before.")
                        : QStringLiteral("The grid starts empty; nothing is saved unless you "
                                         "save the calibration file.")),
        PromptButtons::Ok, PromptIcon::Exclamation);
    return FileRead::Unread;
  }

  const CalFileRows parsed = ParseCalFileRows(file.bytes);
  for (int row = 1; row < kGridRows; ++row) {
    const auto index = static_cast<std::size_t>(row - 1);
    for (int col = 1; col <= kRangeCount; ++col) {
      grid_->SetTextMatrix(row, col,
                           index < parsed.rows.size()
                               ? QString::fromLocal8Bit(parsed.rows[index][col - 1])
                               : QString());
    }
  }
  // A short or broken file shows what could be read, and says so.
  if (parsed.error != CalReadError::None) {
    context_.prompter.ShowMessage(
        fileIs + QStringLiteral(" cannot be read in full: ") +
            ToQString(DescribeCalReadError(parsed.error, parsed.errorLine)) + QStringLiteral(".") +
            kLineEnd +
            QStringLiteral("The grid shows the lines that could be read and leaves the rest "
                           "empty; nothing is saved unless you save the calibration file."),
        PromptButtons::Ok, PromptIcon::Exclamation);
    return FileRead::Partly;
  }
  return FileRead::Whole;
}

void FullCalibrationEditor::ReportNameRowNotCalibrated() {
  context_.prompter.ShowMessage(
      QStringLiteral("Calibrate this cell fills the count cells, from ") +
          grid_->TextMatrix(kFirstCountRow, 0) + QStringLiteral(" dBm to ") +
          grid_->TextMatrix(grid_->Rows() - 1, 0) +
          QStringLiteral(" dBm in the column of each range; the range names in the Name row "
                         "are typed.") +
          kLineEnd +
          QStringLiteral("Please select the cell of the level and the range that the meter is "
                         "given, then calibrate it."),
      PromptButtons::Ok, PromptIcon::None);
}

void FullCalibrationEditor::CalibrateClicked() {
  if (sampling_) return;
  // A count in the Name row would become the range's button caption once saved.
  if (grid_->Row() == kNameRow) {
    ReportNameRowNotCalibrated();
    return;
  }
  // Nothing else of the editor may run while it samples; the grid stays live, and the cell
  // that is current when the sampling ends takes the value.
  sampling_ = true;
  const bool hadFocus = cmdCalibrate->hasFocus();
  SetButtonsEnabled(false);
  const QPointer<FullCalibrationEditor> self(this);
  const std::optional<float> value = AverageReadings(context_.state, tools_.sampler);
  // Closed, or taken away with its owner, while sampling: nothing more is written to it.
  if (self.isNull() || unloaded_) return;
  sampling_ = false;
  SetButtonsEnabled(true);
  if (hadFocus) cmdCalibrate->setFocus();

  // Nothing from the meter: the cell keeps its count rather than taking a 0.
  if (!arrival_.CountSincePortOpened(context_.state)) {
    ReportNoReading(context_.prompter);
    return;
  }
  // No average to give (the sum overflowed, the main window went): the cell keeps its text.
  const int row = grid_->Row();
  const int col = grid_->Col();
  if (!value || row < 1 || col < 1) return;
  // The user moved to the Name row while it sampled.
  if (row == kNameRow) {
    ReportNameRowNotCalibrated();
    return;
  }
  grid_->SetTextMatrix(
      row, col,
      ToQString(ApplyNumberPattern(*value, NumberPattern::Count, context_.decimalSeparator)));
  if (grid_->Row() < grid_->Rows() - 1) grid_->SetRow(grid_->Row() + 1);
  grid_->ShowCell(grid_->Row(), grid_->Col());
}

QString FullCalibrationEditor::CellFault(int row, const QString& text) const {
  const std::string fileText = FileText(text);
  if (BreaksCalFileField(fileText)) {
    const QString what = text.contains(QLatin1Char(',')) ? QStringLiteral("a comma")
                         : text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))
                             ? QStringLiteral("a line break")
                             : QStringLiteral("a double quote at its start");
    return what + QStringLiteral(", which a calibration file cannot hold");
  }
  // A count is what a range click reads back from the file; a name may be any other text.
  if (row == kNameRow || IsCalFileCount(fileText, context_.decimalSeparator)) return {};
  if (text.trimmed().isEmpty()) return QStringLiteral("no count");
  return QLatin1Char('"') + text + QStringLiteral("\", which is not a count");
}

QString FullCalibrationEditor::CellPlace(int row, int col) const {
  return (row == kNameRow
              ? QStringLiteral("in the Name row")
              : QStringLiteral("at ") + grid_->TextMatrix(row, 0) + QStringLiteral(" dBm")) +
         QStringLiteral(", Range ") + QString::number(col);
}

bool FullCalibrationEditor::AcceptTyped(int row, int col, const QString& typed) {
  const QString fault = CellFault(row, typed);
  if (fault.isEmpty()) return true;
  // Told once the cell's editor has closed: a message box now would take the focus from the
  // editor while it is still handing its text over.
  const QString message = QStringLiteral("The cell ") + CellPlace(row, col) +
                          QStringLiteral(" keeps its text: what was typed holds ") + fault +
                          QStringLiteral(".");
  QTimer::singleShot(0, this, [this, message] {
    // Left by Exit or the close box: the unsaved edits go with the editor anyway.
    if (isVisible()) {
      context_.prompter.ShowMessage(message, PromptButtons::Ok, PromptIcon::Exclamation);
    }
  });
  return false;
}

bool FullCalibrationEditor::CellsFitTheFile() {
  int firstRow = 0;
  int firstCol = 0;
  QString firstFault;
  int others = 0;
  for (int row = 1; row < grid_->Rows(); ++row) {
    for (int col = 1; col <= kRangeCount; ++col) {
      const QString fault = CellFault(row, grid_->TextMatrix(row, col));
      if (fault.isEmpty()) continue;
      if (firstRow == 0) {
        firstRow = row;
        firstCol = col;
        firstFault = fault;
      } else {
        ++others;
      }
    }
  }
  if (firstRow == 0) return true;

  QString message = QStringLiteral("The calibration file cannot be saved: the cell ") +
                    CellPlace(firstRow, firstCol) + QStringLiteral(" holds ") + firstFault +
                    QStringLiteral(".");
  if (others > 0) {
    message +=
        kLineEnd + QString::number(others) +
        (others == 1 ? QStringLiteral(" other cell holds") : QStringLiteral(" other cells hold")) +
        QStringLiteral(" such text too.");
  }
  message += kLineEnd + QStringLiteral(
                            "Please change the cell and save again. Nothing has been "
                            "written.");
  context_.prompter.ShowMessage(message, PromptButtons::Ok, PromptIcon::Exclamation);
  return false;
}

void FullCalibrationEditor::ReportSaveError(int number, const char* description, int step) {
  context_.prompter.ShowMessage(
      ToQString(FormatErrorReport(number, description, step, kSaveProcedure)), PromptButtons::Ok,
      PromptIcon::None);
}

void FullCalibrationEditor::SaveToDiskClicked() {
  // Cell texts go into the file unchanged, so a text that would break a line for every reader,
  // or a count that the next load would refuse, stops the save before anything is asked.
  if (!CellsFitTheFile()) return;

  MeterState& state = context_.state;
  for (;;) {
    // The save dialog opens in the working folder with the first filter; cancelling it ends
    // the save silently.
    const std::optional<QString> chosen =
        context_.prompter.ChooseFileToSave(QDir::currentPath(), kSaveFilter);
    if (!chosen) return;
    // The chosen path is the file in the editor from here on, even if the save then ends.
    QString name = NativePathText(*chosen);
    state.CalFileName = ToStdString(name);
    if (name.isEmpty()) return;
    name = WithCalExtension(name);
    state.CalFileName = ToStdString(name);

    const QString found = FoundFileName(name);
    if (!found.isEmpty() && name.toUpper().endsWith(found)) {
      if (IsReadOnly(name)) {
        context_.prompter.ShowMessage(
            QStringLiteral("File ") + found +
                QStringLiteral(" is read-only and cannot be over-written. Please choose another "
                               "filename."),
            PromptButtons::Ok, PromptIcon::None);
        continue;
      }
      const PromptAnswer answer = context_.prompter.ShowMessage(
          QStringLiteral("Filename ") + found + QStringLiteral(" already exists") + kLineEnd +
              QStringLiteral("Do you wish to replace it?"),
          PromptButtons::YesNo, PromptIcon::Question);
      if (answer == PromptAnswer::No) return;
    }

    // The new file replaces the old one only once it is complete: on any failure the old file
    // stays as it was, with the user's calibration in it.
    std::string text;
    for (int row = 1; row < grid_->Rows(); ++row) {
      CalFileRow fields;
      for (int col = 1; col <= kRangeCount; ++col) {
        fields[static_cast<std::size_t>(col - 1)] = FileText(grid_->TextMatrix(row, col));
      }
      text += JoinCalFileLine(fields);
      text += "\r\n";
    }
    if (const std::optional<CalWriteFailure> failure = WriteCalFile(name, text)) {
      const SaveReport report = ReportFor(*failure);
      ReportSaveError(report.error.number, report.error.description, report.step);
      return;
    }

    context_.WriteSetting(setting::kLastOpened, state.CalFileName);
    lblFilename->setText(ToQString(state.CalFileName));
    return;
  }
}

void FullCalibrationEditor::LoadFileClicked() {
  const std::optional<QString> chosen =
      context_.prompter.ChooseFileToOpen(QDir::currentPath(), kLoadFilter);
  if (!chosen || chosen->isEmpty()) return;

  MeterState& state = context_.state;
  const QString name = WithCalExtension(NativePathText(*chosen));
  state.CalFileName = ToStdString(name);
  if (FoundFileName(name).isEmpty()) {
    context_.prompter.ShowMessage(
        QStringLiteral("Filename ") + name + QStringLiteral(" does not exist"), PromptButtons::Ok,
        PromptIcon::Exclamation);
    return;
  }

  // A file that cannot be read in full shows what could be read, but does not become the
  // file in use, and the labels go on naming the file that is.
  const FileRead read = ReadFileIntoGrid(state.CalFileName, true);
  if (read == FileRead::Unread) return;
  if (read == FileRead::Whole) {
    std::array<QString, kRangeCount> names;
    for (int r = 1; r <= kRangeCount; ++r) names[r - 1] = grid_->TextMatrix(1, r);
    tools_.mainWindow.ShowRangeNames(names);
    context_.WriteSetting(setting::kLastOpened, state.CalFileName);
  } else {
    state.CalFileName = LastOpenedName(context_);
  }
  lblFilename->setText(ToQString(state.CalFileName));
}

void ShowFullCalibration(AppContext& context, const CalibrationTools& tools, QWidget* owner) {
  // Owned by `owner`, and gone when exec() returns: closing the main window during exec() may
  // take the editor with it, and exec() copes with that.
  auto* editor = new FullCalibrationEditor(context, tools, owner);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->exec();
}

}  // namespace kestrova
