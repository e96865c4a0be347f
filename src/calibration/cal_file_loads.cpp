// The calibration file's loads on the main window: the start-up load with its fall-backs, the
// column load of a range button, and the default file.
#include "calibration/cal_file_loads.h"

#include <optional>
#include <string>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "calibration/cal_file.h"

namespace kestrova {

namespace {

const QString kNeedFullCalibration =
    QStringLiteral("\r\nYou will need to perform a full calibration of the meter.");

QString DefaultName() { return ToQString(kDefaultCalFileName); }

bool IsDefaultName(const std::string& name) {
  return ToQString(name).toUpper() == DefaultName().toUpper();
}

// The whole file, or nothing when it cannot be opened and read.
std::optional<QByteArray> ReadWholeFile(const std::string& name) {
  QFile file(ToQString(name));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

void ShowRangeNames(AppContext& context, const CalFileRow& names) {
  if (context.form1 == nullptr) return;
  for (int r = 1; r <= kRangeCount; ++r) {
    // The file is in the system's 8-bit code page.
    context.form1->cmdRange[r]->setText(QString::fromLocal8Bit(names[r - 1]));
  }
}

void ShowFileName(AppContext& context) {
  if (context.form1 != nullptr) {
    context.form1->lblFilename->setText(ToQString(context.state.CalFileName));
  }
}

QString DescribeReadError(const CalColumn& column) {
  const QString line = QString::number(column.errorLine);
  switch (column.error) {
    case CalReadError::MissingLine: return QStringLiteral("the file ends before line ") + line;
    case CalReadError::WrongFieldCount:
      return QStringLiteral("line ") + line + QStringLiteral(" does not hold four fields");
    case CalReadError::BadNumber:
      return QStringLiteral("line ") + line + QStringLiteral(" holds no count for this range");
    case CalReadError::None: break;
  }
  return {};
}

// The last resort when Default.cal can be neither read nor written: the default table in
// memory, so the program still starts and can measure by the quick line.
void UseDefaultTableInMemory(AppContext& context) {
  const CalColumn column = ReadCalColumn(DefaultCalFileText(), 2);
  context.state.CalTable = column.table;
  context.state.CalFileName = std::string(kDefaultCalFileName);
  ShowRangeNames(context, column.names);
  ShowFileName(context);
  context.prompter.ShowMessage(
      QStringLiteral("The calibration file Default.cal cannot be written in the folder "
                     "Kestrova runs in.\r\nKestrova goes on with the default calibration table "
                     "in memory; save a calibration file from the full calibration editor to "
                     "keep one."),
      PromptButtons::Ok, PromptIcon::Exclamation);
}

}  // namespace

bool CreateDefaultCalFile(AppContext& context) {
  context.state.CalFileName = std::string(kDefaultCalFileName);
  QSaveFile file(DefaultName());
  const std::string text = DefaultCalFileText();
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.flush() || !file.commit()) {  // commit() alone misses a failed last flush
    return false;
  }
  context.WriteSetting("LastOpened", context.state.CalFileName);
  ShowFileName(context);
  return true;
}

void LoadStartupCalibration(AppContext& context) {
  MeterState& state = context.state;
  // After a fall-back the next attempt reads Default.cal even when the store could not take
  // the new name, and Default.cal is created at most once: start-up never loops.
  bool fellBack = false;
  bool created = false;
  for (;;) {
    state.CalFileName =
        fellBack ? std::string(kDefaultCalFileName)
                 : context.ReadSetting("LastOpened", kDefaultCalFileName);
    const QString name = ToQString(state.CalFileName);

    const std::optional<QByteArray> bytes = ReadWholeFile(state.CalFileName);
    CalColumn column;
    if (bytes) {
      column = ReadCalColumn(std::string_view(bytes->constData(), bytes->size()), 2,
                             context.decimalSeparator);
      // Names read before a failure stay on the buttons until the next attempt.
      if (column.error == CalReadError::None || column.errorLine > 1) {
        ShowRangeNames(context, column.names);
      }
      if (column.error == CalReadError::None) {
        state.CalTable = column.table;
        ShowFileName(context);
        return;
      }
    }

    const QString failure = bytes ? QStringLiteral("Error reading the calibration file ")
                                  : QStringLiteral("The calibration file ");
    const QString what = bytes ? QString() : QStringLiteral(" was not found");
    if (!IsDefaultName(state.CalFileName)) {
      context.prompter.ShowMessage(
          failure + name + what + QStringLiteral(" - reverting to Default.cal"),
          PromptButtons::Ok, PromptIcon::None);
      state.CalFileName = std::string(kDefaultCalFileName);
      context.WriteSetting("LastOpened", state.CalFileName);
      fellBack = true;
      continue;
    }
    if (created) {
      UseDefaultTableInMemory(context);
      return;
    }
    context.prompter.ShowMessage(
        failure + name + what + QStringLiteral(" - creating a Default.cal") +
            kNeedFullCalibration,
        PromptButtons::Ok, PromptIcon::None);
    created = true;
    fellBack = true;
    if (!CreateDefaultCalFile(context)) {
      UseDefaultTableInMemory(context);
      return;
    }
  }
}

bool LoadCalColumn(AppContext& context, int range) {
  MeterState& state = context.state;
  state.CalFileName = context.ReadSetting("LastOpened", kDefaultCalFileName);
  const QString name = ToQString(state.CalFileName);
  const std::optional<QByteArray> bytes = ReadWholeFile(state.CalFileName);
  QString reason;
  if (!bytes) {
    reason = QStringLiteral("it cannot be opened");
  } else {
    const CalColumn column = ReadCalColumn(std::string_view(bytes->constData(), bytes->size()),
                                           range, context.decimalSeparator);
    if (column.error == CalReadError::None) {
      ShowRangeNames(context, column.names);
      state.CalTable = column.table;
      return true;
    }
    reason = DescribeReadError(column);
  }
  context.prompter.ShowMessage(
      QStringLiteral("The calibration file ") + name + QStringLiteral(" could not be read for ") +
          QStringLiteral("range ") + QString::number(range) + QStringLiteral(": ") + reason +
          QStringLiteral(".\r\nThe calibration table loaded before stays in use."),
      PromptButtons::Ok, PromptIcon::Exclamation);
  return false;
}

}  // namespace kestrova
