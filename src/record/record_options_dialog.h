// The options step of Tools > Record readings... (object name "frmRecordOptions"): once the
// file is chosen, which readings go into it.
#pragma once

#include <optional>

#include <QDialog>
#include <QString>

#include "record/record_interval.h"

class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kestrova {

class RecordOptionsDialog final : public QDialog {
  Q_OBJECT
 public:
  // Shows `current` as chosen; `fileName` is the file the recording goes to.
  RecordOptionsDialog(const RecordInterval& current, const QString& fileName,
                      QWidget* owner = nullptr);

  RecordInterval Chosen() const;

  QRadioButton* optEveryReading = nullptr;
  QRadioButton* optLevelChanges = nullptr;
  QRadioButton* optEverySecond = nullptr;
  QRadioButton* optEveryNSeconds = nullptr;
  QSpinBox* txtSeconds = nullptr;  // the N of "every N seconds"
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
};

// Asks with the dialog, over the active window; nothing when it was cancelled.
std::optional<RecordInterval> AskRecordInterval(const RecordInterval& current,
                                                const QString& fileName);

}  // namespace kestrova
