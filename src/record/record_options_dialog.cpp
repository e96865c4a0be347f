// The options step of recording: four choices, the last with its number of seconds, OK and
// Cancel. A recording of every reading is about 33 MB an hour; the others keep it small.
#include "record/record_options_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/fixed_border.h"

namespace kestrova {

namespace {

// Builds the dialog from the current interval and turns its widgets back into an interval once it
// is accepted. The constructor checks one radio button and fills the spin box; Chosen reads them
// the other way round. An interval in seconds is split over two buttons, as 1 has its own.
// AskRecordInterval keeps the dialog to itself, so its caller sees an interval or nothing.
template <typename Widget>
Widget* Named(QWidget* parent, const char* name, const QString& caption) {
  auto* widget = new Widget(caption, parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

RecordOptionsDialog::RecordOptionsDialog(const RecordInterval& current, const QString& fileName,
                                         QWidget* owner)
    : QDialog(owner) {
  setObjectName(QStringLiteral("frmRecordOptions"));
  setWindowTitle(QStringLiteral("Record Readings"));
  SetFixedSingleBorder(*this, Qt::Dialog);

  auto* lblRecordFile =
      Named<QLabel>(this, "lblRecordFile",
                    QStringLiteral("Record to %1:").arg(QDir::toNativeSeparators(fileName)));
  // A file name may hold characters that look like markup; plain text keeps QLabel from detecting
  // and rendering them.
  lblRecordFile->setTextFormat(Qt::PlainText);
  optEveryReading = Named<QRadioButton>(this, "optEveryReading", QStringLiteral("&Every reading"));
  optLevelChanges =
      Named<QRadioButton>(this, "optLevelChanges", QStringLiteral("Only when the &level changes"));
  optEverySecond = Named<QRadioButton>(this, "optEverySecond", QStringLiteral("&Once a second"));
  // The mnemonic is V because E already belongs to the first option.
  optEveryNSeconds = Named<QRadioButton>(this, "optEveryNSeconds", QStringLiteral("E&very"));
  txtSeconds = new QSpinBox(this);
  txtSeconds->setObjectName(QStringLiteral("txtSeconds"));
  // Starts at 2 because one second has its own button; the upper end is the parser's limit, so a
  // number chosen here survives being stored as text.
  txtSeconds->setRange(2, kMaxRecordSeconds);
  txtSeconds->setSuffix(QStringLiteral(" seconds"));
  cmdOK = Named<QPushButton>(this, "cmdOK", QStringLiteral("OK"));
  cmdCancel = Named<QPushButton>(this, "cmdCancel", QStringLiteral("Cancel"));
  cmdOK->setDefault(true);

  auto* choices = new QButtonGroup(this);
  for (QRadioButton* option :
       {optEveryReading, optLevelChanges, optEverySecond, optEveryNSeconds}) {
    choices->addButton(option);
  }
  switch (current.kind) {
    case RecordInterval::Kind::EveryReading:
      optEveryReading->setChecked(true);
      break;
    case RecordInterval::Kind::LevelChanges:
      optLevelChanges->setChecked(true);
      break;
    case RecordInterval::Kind::Seconds:
      (current.seconds == 1 ? optEverySecond : optEveryNSeconds)->setChecked(true);
      break;
  }
  // 10 is the suggestion when there is no N to show: an interval of 5 seconds shows 5, while one
  // of 1 second or of another kind shows 10.
  txtSeconds->setValue(
      current.kind == RecordInterval::Kind::Seconds && current.seconds > 1 ? current.seconds : 10);
  // The connection below is made after the button was checked and so misses that toggle; the spin
  // box's first state has to be set by hand.
  txtSeconds->setEnabled(optEveryNSeconds->isChecked());
  connect(optEveryNSeconds, &QRadioButton::toggled, txtSeconds, &QSpinBox::setEnabled);

  auto* everyN = new QHBoxLayout;
  everyN->addWidget(optEveryNSeconds);
  everyN->addWidget(txtSeconds);
  everyN->addStretch();
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
  buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  // Keeps the dialog at its size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(lblRecordFile);
  layout->addWidget(optEveryReading);
  layout->addWidget(optLevelChanges);
  layout->addWidget(optEverySecond);
  layout->addLayout(everyN);
  layout->addSpacing(fontMetrics().height() / 2);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The every-reading choice is the fall-through, so there is a result even with no button checked.
RecordInterval RecordOptionsDialog::Chosen() const {
  if (optLevelChanges->isChecked()) return {RecordInterval::Kind::LevelChanges};
  if (optEverySecond->isChecked()) return {RecordInterval::Kind::Seconds, 1};
  if (optEveryNSeconds->isChecked()) return {RecordInterval::Kind::Seconds, txtSeconds->value()};
  return {RecordInterval::Kind::EveryReading};
}

std::optional<RecordInterval> AskRecordInterval(const RecordInterval& current,
                                                const QString& fileName) {
  // The dialog lives on this stack frame, so its widgets still exist when Chosen reads them after
  // exec has returned.
  RecordOptionsDialog dialog(current, fileName, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Chosen();
}

}  // namespace kestrova
