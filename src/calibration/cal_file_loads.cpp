// The calibration file's loads for the main window: the start-up load with its fall-backs, the
// column load of a range button, and the default file.
#include "calibration/cal_file_loads.h"

#include <algorithm>
#include <optional>
#include <string>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "calibration/cal_file.h"
#include "calibration/cal_file_reader.h"
#include "calibration/cal_file_writer.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

const QString kNeedFullCalibration =
    QStringLiteral("\r\nYou will need to perform a full calibration of the meter.");
const QString kGoingOnInMemory = QStringLiteral(
    "\r\nKestrova goes on with the default calibration table in memory; save a calibration "
    "file from the full calibration editor to keep one.");

QString DefaultName() { return ToQString(kDefaultCalFileName); }

bool IsDefaultName(const std::string& name) {
  return ToQString(name).toUpper() == DefaultName().toUpper();
}

// A free name for a copy of `name` kept in `folder`: "<name>.unreadable-<date>-<time>".
QString KeptName(const QDir& folder, const QString& name) {
  const QString stem = name + QStringLiteral(".unreadable-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString kept = stem;
  for (int n = 2; QFileInfo::exists(folder.filePath(kept)); ++n) {
    kept = stem + QLatin1Char('-') + QString::number(n);
  }
  return kept;
}

// Keeps the file `name` (in the working folder) before it is written over: renamed beside
// itself, or where its folder cannot take that, copied into the program's own settings folder.
// The path it is kept at; empty when it could be kept nowhere.
QString KeepAside(const QString& name) {
  const QDir here = QDir::current();
  const QString beside = KeptName(here, name);
  if (QFile::rename(name, beside)) return beside;
  if (!QFileInfo(name).isFile()) return {};
  const QDir own(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                 QStringLiteral("/Kestrova"));
  if (!own.mkpath(QStringLiteral("."))) return {};
  const QString copy = own.filePath(KeptName(own, name));
  return QFile::copy(name, copy) ? QDir::toNativeSeparators(copy) : QString();
}

// The file's column of `range`; a file that is there but no regular file reads as broken.
CalColumn ReadColumn(const CalFileBytes& file, int range, char decimalSeparator) {
  if (file.access != CalFileAccess::Read) {
    CalColumn broken;
    broken.error = CalReadError::MissingLine;
    broken.errorLine = 1;
    return broken;
  }
  return ReadCalColumn(file.bytes, range, decimalSeparator);
}

}  // namespace

std::string LastOpenedName(const AppContext& context) {
  // Byte by byte: a name stored in another encoding still names its file.
  std::string name = context.ReadSetting(setting::kLastOpened);
#ifdef Q_OS_WIN
  std::replace(name.begin(), name.end(), '/', '\\');
#endif
  return name;
}

QString NativePathText(const QString& path) { return QDir::toNativeSeparators(path); }

CalibrationFileLoads::CalibrationFileLoads(AppContext& context, CalibrationFileView& view)
    : context_(context), view_(view) {}

void CalibrationFileLoads::ShowRangeNames(const std::array<std::string, kRangeCount>& names) {
  std::array<QString, kRangeCount> captions;
  // The file is in the system's 8-bit code page.
  for (int r = 0; r < kRangeCount; ++r) captions[r] = QString::fromLocal8Bit(names[r]);
  view_.ShowRangeNames(captions);
}

void CalibrationFileLoads::ShowFileName() {
  view_.ShowCalFileName(ToQString(context_.state.CalFileName));
}

// The last resort when Default.cal can be neither read nor written: the default table in
// memory, so the program still starts and can measure by the quick line.
void CalibrationFileLoads::UseDefaultTableInMemory(const QString& why) {
  const CalColumn column = ReadCalColumn(DefaultCalFileText(), kStartupRange);
  context_.state.CalTable = column.table;
  context_.state.CalFileName = std::string(kDefaultCalFileName);
  ShowRangeNames(column.names);
  ShowFileName();
  context_.prompter.ShowMessage(why + kGoingOnInMemory, PromptButtons::Ok, PromptIcon::Exclamation);
}

bool CalibrationFileLoads::CreateDefaultCalFile() {
  context_.state.CalFileName = std::string(kDefaultCalFileName);
  // Written in place where the folder cannot take a new file but the file itself may be
  // written; only the program's own default goes this way.
  if (WriteCalFile(DefaultName(), DefaultCalFileText(), InPlace::AsFallback)) return false;
  context_.WriteSetting(setting::kLastOpened, context_.state.CalFileName);
  ShowFileName();
  return true;
}

void CalibrationFileLoads::LoadStartupCalibration() {
  MeterState& state = context_.state;
  // After a fall-back the next attempt reads Default.cal even when the store could not take
  // the new name, and Default.cal is created at most once: start-up never loops.
  bool fellBack = false;
  bool created = false;
  for (;;) {
    state.CalFileName = fellBack ? std::string(kDefaultCalFileName) : LastOpenedName(context_);
    const QString name = ToQString(state.CalFileName);

    const CalFileBytes file = ReadCalFileBytes(state.CalFileName);
    const bool bytes = file.Opened();
    if (bytes) {
      const CalColumn column = ReadColumn(file, kStartupRange, context_.decimalSeparator);
      // Names read before a failure stay on the buttons until the next attempt.
      if (column.error == CalReadError::None || column.errorLine > 1) {
        ShowRangeNames(column.names);
      }
      if (column.error == CalReadError::None) {
        state.CalTable = column.table;
        ShowFileName();
        return;
      }
    }

    const QString failure = bytes ? QStringLiteral("Error reading the calibration file ")
                                  : QStringLiteral("The calibration file ");
    const QString what = bytes ? QString() : QStringLiteral(" was not found");
    if (!IsDefaultName(state.CalFileName)) {
      context_.prompter.ShowMessage(
          failure + name + what + QStringLiteral(" - reverting to Default.cal"), PromptButtons::Ok,
          PromptIcon::None);
      state.CalFileName = std::string(kDefaultCalFileName);
      context_.WriteSetting(setting::kLastOpened, state.CalFileName);
      fellBack = true;
      continue;
    }
    if (created) {
      UseDefaultTableInMemory(
          QStringLiteral("The calibration file Default.cal cannot be read "
                         "back after it was written."));
      return;
    }
    // A Default.cal that is there but cannot be read holds the user's calibration, as far as
    // anyone knows: it is kept before the default takes its place, or not written over at all.
    QString keptLine;
    if (bytes) {
      const QString kept = KeepAside(name);
      if (kept.isEmpty()) {
        UseDefaultTableInMemory(
            failure + name +
            QStringLiteral(". It cannot be kept aside, so Kestrova leaves it as it is."));
        return;
      }
      keptLine = QStringLiteral("\r\nThe unreadable file is kept as ") + kept + QLatin1Char('.');
    }
    context_.prompter.ShowMessage(failure + name + what +
                                      QStringLiteral(" - creating a Default.cal") +
                                      kNeedFullCalibration + keptLine,
                                  PromptButtons::Ok, PromptIcon::None);
    created = true;
    fellBack = true;
    if (!CreateDefaultCalFile()) {
      // Say what stands in the way: the file itself, or the folder.
      const QFileInfo existing(name);
      UseDefaultTableInMemory(
          existing.exists() && !existing.isDir()
              ? QStringLiteral("The calibration file Default.cal in the folder Kestrova runs in "
                               "cannot be replaced: you may not read or write it.")
              : QStringLiteral("The calibration file Default.cal cannot be written in the folder "
                               "Kestrova runs in."));
      return;
    }
  }
}

bool CalibrationFileLoads::LoadCalColumn(int range) {
  MeterState& state = context_.state;
  state.CalFileName = LastOpenedName(context_);
  const QString name = ToQString(state.CalFileName);
  const CalFileBytes file = ReadCalFileBytes(state.CalFileName);
  QString reason;
  if (!file.Opened()) {
    reason = QStringLiteral("it cannot be opened");
  } else if (file.access == CalFileAccess::NotAFile) {
    reason = QStringLiteral("it is no file");
  } else {
    const CalColumn column = ReadColumn(file, range, context_.decimalSeparator);
    if (column.error == CalReadError::None) {
      ShowRangeNames(column.names);
      state.CalTable = column.table;
      return true;
    }
    reason = ToQString(DescribeCalReadError(column.error, column.errorLine));
  }
  context_.prompter.ShowMessage(
      QStringLiteral("The calibration file ") + name + QStringLiteral(" could not be read for ") +
          QStringLiteral("range ") + QString::number(range) + QStringLiteral(": ") + reason +
          QStringLiteral(".\r\nThe calibration table loaded before stays in use."),
      PromptButtons::Ok, PromptIcon::Exclamation);
  return false;
}

}  // namespace kestrova
