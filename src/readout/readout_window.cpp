// The readout window: large digits, relative reading, statistics, offset and limits.
#include "readout/readout_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "readout/readout_monitor.h"
#include "readout/readout_settings.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

// Builds the readout window, passes what the user enters to the monitor and shows what the monitor
// holds. Refresh paints the level, the relative reading, the limit state and the statistics;
// ShowSettings fills the entry fields, so a new level does not overwrite text being typed. A
// change in the monitor only starts a single-shot timer that ends in Refresh, while the buttons
// and the unit box refresh at once. ApplyOffset and ApplyLimits check the text first and put the
// stored values back when they refuse it. The controls must be built before anything is connected
// or shown, since the other methods use their pointers unchecked.
constexpr int kLevelPointSize = 40;
constexpr int kLimitPointSize = 16;
const QString kNoValue = QStringLiteral("----");

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// one expression.
template <typename Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

QLabel* Value(QWidget* parent, const char* name) {
  auto* label = Named(new QLabel(parent), name);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Room for the widest value any unit gives, so that a change of unit never cuts one off.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-188.88 dBm")));
  return label;
}

// Hours are neither padded nor wrapped and fractions of a second are dropped: 3725 s gives
// "1:02:05", 100 hours "100:00:00".
QString Elapsed(std::chrono::steady_clock::duration since) {
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The word says the state; the colour only repeats it.
void ShowLimitState(QLabel& label, LimitState state) {
  switch (state) {
    case LimitState::Pass:
      label.setText(QStringLiteral("PASS"));
      label.setStyleSheet(QStringLiteral("background-color: #1e8c3a; color: white;"));
      return;
    case LimitState::Low:
      label.setText(QStringLiteral("LOW"));
      label.setStyleSheet(QStringLiteral("background-color: #d9a400; color: black;"));
      return;
    case LimitState::High:
      label.setText(QStringLiteral("HIGH"));
      label.setStyleSheet(QStringLiteral("background-color: #c8201e; color: white;"));
      return;
    case LimitState::None:
      break;
  }
  label.setText(QStringLiteral("no limits"));
  // An empty style sheet takes away the colour left by an earlier state.
  label.setStyleSheet(QString());
}

}  // namespace

// The context and the monitor are held by reference and must outlive the window. `rangeName` must
// be callable, as ShowSettings calls it already during construction. Qt::Window keeps this a
// window of its own even when it has a parent.
ReadoutWindow::ReadoutWindow(AppContext& context, ReadoutMonitor& monitor,
                             std::function<QString(int)> rangeName, QWidget* parent)
    : QWidget(parent, Qt::Window),
      context_(context),
      monitor_(monitor),
      rangeName_(std::move(rangeName)) {
  setObjectName(QStringLiteral("frmReadout"));
  setWindowTitle(QStringLiteral("Kestrova Readout"));
  BuildControls();
  ConnectControls();
  // One start gives one Refresh; without further changes in the monitor the timer stays idle.
  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(kRefreshInterval);
  // A coarse timer may fire 5 % early, which would paint more than ten times a second.
  refreshTimer_.setTimerType(Qt::PreciseTimer);
  connect(&refreshTimer_, &QTimer::timeout, this, &ReadoutWindow::Refresh);
  ShowSettings();
  Refresh();
}

ReadoutWindow::~ReadoutWindow() = default;

// Each control gets the window or a group box as its parent, and Qt deletes it with that parent;
// the pointers here own nothing.
void ReadoutWindow::BuildControls() {
  lblLevel = Named(new QLabel(kNoValue, this), "lblLevel");
  QFont large = lblLevel->font();
  large.setPointSize(kLevelPointSize);
  large.setBold(true);
  lblLevel->setFont(large);
  lblLevel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Measured after the large font is set, so that the width fits the digits as they are drawn.
  lblLevel->setMinimumWidth(
      lblLevel->fontMetrics().horizontalAdvance(QStringLiteral("-188.88 dBm")));

  cboUnit = Named(new QComboBox(this), "cboUnit");
  // Rows are added in the order of kReadoutUnits, so a row's index is also the index into that
  // array. The handler of the box and ShowSettings both depend on this.
  for (ReadoutUnit unit : kReadoutUnits) cboUnit->addItem(ToQString(UnitName(unit)));

  lblLimit = Named(new QLabel(this), "lblLimit");
  QFont bold = lblLimit->font();
  bold.setPointSize(kLimitPointSize);
  bold.setBold(true);
  lblLimit->setFont(bold);
  lblLimit->setAlignment(Qt::AlignCenter);
  // Room for "no limits" with a blank on each side, so the label keeps its width as the state
  // changes.
  lblLimit->setMinimumWidth(
      lblLimit->fontMetrics().horizontalAdvance(QStringLiteral(" no limits ")));

  auto* top = new QHBoxLayout;
  top->addWidget(lblLevel, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(cboUnit);
  side->addWidget(lblLimit);
  top->addLayout(side);

  // Relative reading.
  auto* relative = new QGroupBox(QStringLiteral("Relative"), this);
  lblRelative = Value(relative, "lblRelative");
  QFont relativeFont = lblRelative->font();
  relativeFont.setPointSize(kLimitPointSize);
  lblRelative->setFont(relativeFont);
  lblReference = Value(relative, "lblReference");
  cmdSetReference =
      Named(new QPushButton(QStringLiteral("Set &reference"), relative), "cmdSetReference");
  cmdClearReference =
      Named(new QPushButton(QStringLiteral("&Clear reference"), relative), "cmdClearReference");
  auto* relativeGrid = new QGridLayout(relative);
  relativeGrid->addWidget(lblRelative, 0, 0, 1, 2);
  relativeGrid->addWidget(lblReference, 1, 0, 1, 2);
  relativeGrid->addWidget(cmdSetReference, 2, 0);
  relativeGrid->addWidget(cmdClearReference, 2, 1);

  // Statistics since the last reset.
  auto* statistics = new QGroupBox(QStringLiteral("Statistics since reset"), this);
  auto* statisticsForm = new QFormLayout(statistics);
  lblMinimum = Value(statistics, "lblMinimum");
  lblMaximum = Value(statistics, "lblMaximum");
  lblMean = Value(statistics, "lblMean");
  lblStdDev = Value(statistics, "lblStdDev");
  lblCount = Value(statistics, "lblCount");
  lblElapsed = Value(statistics, "lblElapsed");
  cmdReset = Named(new QPushButton(QStringLiteral("Rese&t"), statistics), "cmdReset");
  statisticsForm->addRow(QStringLiteral("Minimum"), lblMinimum);
  statisticsForm->addRow(QStringLiteral("Maximum"), lblMaximum);
  statisticsForm->addRow(QStringLiteral("Mean (of the power, not of dBm)"), lblMean);
  statisticsForm->addRow(QStringLiteral("Std deviation (dB, n-1)"), lblStdDev);
  statisticsForm->addRow(QStringLiteral("Readings"), lblCount);
  statisticsForm->addRow(QStringLiteral("Since reset"), lblElapsed);
  statisticsForm->addRow(cmdReset);

  // The offset of the active range, and the limits.
  auto* settings = new QGroupBox(QStringLiteral("Offset and limits"), this);
  auto* settingsForm = new QFormLayout(settings);
  // Left without text here: ShowSettings writes it, because it names the active range.
  lblOffsetRange = Named(new QLabel(settings), "lblOffsetRange");
  txtOffset = Named(new QLineEdit(settings), "txtOffset");
  txtLimitLow = Named(new QLineEdit(settings), "txtLimitLow");
  txtLimitHigh = Named(new QLineEdit(settings), "txtLimitHigh");
  txtHysteresis = Named(new QLineEdit(settings), "txtHysteresis");
  for (QLineEdit* edit : {txtLimitLow, txtLimitHigh})
    edit->setPlaceholderText(QStringLiteral("off"));
  chkLimitBeep =
      Named(new QCheckBox(QStringLiteral("&Beep on each crossing"), settings), "chkLimitBeep");
  cmdLimitsOff = Named(new QPushButton(QStringLiteral("Limits o&ff"), settings), "cmdLimitsOff");
  settingsForm->addRow(lblOffsetRange, txtOffset);
  // Given as text, a row's label is made by the form layout, which also ties its shortcut key to
  // the field. The offset row passes its own label, so ShowSettings sets that buddy itself.
  settingsForm->addRow(QStringLiteral("&Lower limit (dBm)"), txtLimitLow);
  settingsForm->addRow(QStringLiteral("&Upper limit (dBm)"), txtLimitHigh);
  settingsForm->addRow(QStringLiteral("&Hysteresis (dB)"), txtHysteresis);
  settingsForm->addRow(chkLimitBeep);
  settingsForm->addRow(cmdLimitsOff);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(relative);
  left->addWidget(settings);
  left->addStretch(1);
  columns->addLayout(left);
  columns->addWidget(statistics, 1, Qt::AlignTop);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(columns);
}

void ReadoutWindow::ConnectControls() {
  connect(&monitor_, &ReadoutMonitor::Changed, this, &ReadoutWindow::MonitorChanged);
  connect(&monitor_, &ReadoutMonitor::OffsetsChanged, this, &ReadoutWindow::ShowSettings);
  connect(cmdSetReference, &QPushButton::clicked, this, [this] {
    // Fails while there is no level to take; the user is told.
    if (!monitor_.SetReferenceToLevel()) {
      context_.prompter.ShowMessage(
          QStringLiteral("There is no level yet to take as the reference."), PromptButtons::Ok,
          PromptIcon::Exclamation);
    }
    Refresh();
  });
  connect(cmdClearReference, &QPushButton::clicked, this, [this] {
    monitor_.ClearReference();
    Refresh();
  });
  connect(cmdReset, &QPushButton::clicked, this, [this] {
    monitor_.ResetStatistics();
    Refresh();
  });
  // `activated` comes only from a choice by the user, so setCurrentIndex in ShowSettings does not
  // lead back here.
  connect(cboUnit, &QComboBox::activated, this, [this](int index) {
    monitor_.SetUnit(kReadoutUnits[index]);
    Refresh();
  });
  connect(txtOffset, &QLineEdit::editingFinished, this, &ReadoutWindow::ApplyOffset);
  for (QLineEdit* edit : {txtLimitLow, txtLimitHigh, txtHysteresis}) {
    connect(edit, &QLineEdit::editingFinished, this, &ReadoutWindow::ApplyLimits);
  }
  // `toggled` also fires when code changes the box, which is why ShowSettings blocks its signals.
  connect(chkLimitBeep, &QCheckBox::toggled, this, [this](bool on) { monitor_.SetBeep(on); });
  connect(cmdLimitsOff, &QPushButton::clicked, this, [this] {
    // Works on a copy, so that the hysteresis is kept while both limits are cleared.
    LimitSettings limits = monitor_.Limits();
    limits.low.reset();
    limits.high.reset();
    monitor_.SetLimits(limits);
    ShowSettings();
    Refresh();
  });
}

void ReadoutWindow::MonitorChanged() {
  // A running timer is left alone, since its Refresh will read the newest values anyway.
  // Restarting it would put the paint off each time: with a change every 20 ms it would never
  // fire. While the window is hidden nothing is started; showEvent catches up.
  if (isVisible() && !refreshTimer_.isActive()) refreshTimer_.start();
}

// Overwrites all the entry fields, including text not yet applied. Setting text from code does not
// emit editingFinished, so filling the fields does not set off ApplyOffset or ApplyLimits.
void ReadoutWindow::ShowSettings() {
  const char separator = context_.decimalSeparator;
  const int range = context_.state.ActiveRange;
  lblOffsetRange->setText(QStringLiteral("&Offset, %1 (dB)").arg(rangeName_(range)));
  lblOffsetRange->setBuddy(txtOffset);
  txtOffset->setText(ToQString(ReadoutNumberText(monitor_.OffsetDb(range), separator)));
  const LimitSettings& limits = monitor_.Limits();
  // No limit becomes an empty field, which ApplyLimits reads back as no limit.
  auto text = [separator](std::optional<double> value) {
    return value ? ToQString(ReadoutNumberText(*value, separator)) : QString();
  };
  txtLimitLow->setText(text(limits.low));
  txtLimitHigh->setText(text(limits.high));
  txtHysteresis->setText(text(limits.hysteresis));
  const QSignalBlocker quiet(chkLimitBeep);
  chkLimitBeep->setChecked(monitor_.Beep());
  for (int i = 0; i < cboUnit->count(); ++i) {
    if (kReadoutUnits[i] == monitor_.Unit()) cboUnit->setCurrentIndex(i);
  }
}

void ReadoutWindow::ApplyOffset() {
  const std::optional<double> offset =
      ReadoutNumber(ToStdString(txtOffset->text()), kOffsetLimitDb, context_.decimalSeparator);
  if (!offset) {
    // The stored offset goes back before the message appears, so if the field then loses focus,
    // the refused text is no longer there to be refused again.
    ShowSettings();
    context_.prompter.ShowMessage(
        QStringLiteral("The offset must be a number of dB from -100 to +100."), PromptButtons::Ok,
        PromptIcon::Exclamation);
    return;
  }
  // The offset goes to the range that is active now, when the entry is finished.
  const int range = context_.state.ActiveRange;
  // editingFinished can come without an edit, such as on Enter; an equal value is not set again.
  if (*offset != monitor_.OffsetDb(range)) monitor_.SetOffset(range, *offset);
}

void ReadoutWindow::ApplyLimits() {
  const char separator = context_.decimalSeparator;
  // Two levels of optional keep two cases apart: the outer one is empty when the text is refused,
  // the inner one when the field is blank and there is no limit. For "-10" both hold a value.
  auto limit = [separator](const QLineEdit& edit) -> std::optional<std::optional<double>> {
    const QString text = edit.text().trimmed();
    if (text.isEmpty()) return std::optional<double>();
    const std::optional<double> value = ReadoutNumber(ToStdString(text), kLimitLevelDbm, separator);
    if (!value) return std::nullopt;
    return value;
  };
  const auto low = limit(*txtLimitLow);
  const auto high = limit(*txtLimitHigh);
  const std::optional<double> hysteresis =
      ReadoutNumber(ToStdString(txtHysteresis->text()), kHysteresisLimitDb, separator, true);
  QString refusal;
  // The order counts: `*low` and `*high` may be read only once both are known to have been
  // accepted. Limits are compared only when both are set, and equal ones, such as -10 and -10, are
  // refused.
  if (!low || !high) {
    refusal =
        QStringLiteral("A limit must be a level in dBm from -200 to +200, or empty for none.");
  } else if (!hysteresis) {
    refusal = QStringLiteral("The hysteresis must be a number of dB from 0 to 20.");
  } else if (*low && *high && **low >= **high) {
    refusal = QStringLiteral("The lower limit must lie below the upper limit.");
  }
  if (!refusal.isEmpty()) {
    // One refused field brings back the stored text of all three, so nothing is applied in part.
    ShowSettings();
    context_.prompter.ShowMessage(refusal, PromptButtons::Ok, PromptIcon::Exclamation);
    return;
  }
  const LimitSettings limits{*low, *high, *hysteresis};
  const LimitSettings& now = monitor_.Limits();
  // Leaving a field unchanged must not set the limits anew.
  if (limits.low != now.low || limits.high != now.high || limits.hysteresis != now.hysteresis) {
    monitor_.SetLimits(limits);
  }
}

// Asks the monitor for the unit on each call, so after a change of unit one Refresh converts every
// level shown.
QString ReadoutWindow::Level(double dbm) const {
  return ToQString(LevelText(dbm, monitor_.Unit(), context_.decimalSeparator));
}

// Reads everything afresh from the monitor and changes nothing in it, so it may run at any time
// once the controls exist.
void ReadoutWindow::Refresh() {
  ++refreshes_;
  const char separator = context_.decimalSeparator;
  const std::optional<double> level = monitor_.LevelDbm();
  lblLevel->setText(level ? Level(*level) : kNoValue);

  const std::optional<double> reference = monitor_.Reference();
  const std::optional<double> relative = monitor_.RelativeDb();
  // Three cases: "off" without a reference, "REL ----" with a reference but no relative value,
  // else a text such as "REL -3.50 dB".
  lblRelative->setText(
      reference ? QStringLiteral("REL ") +
                      (relative ? ToQString(RelativeText(*relative, separator)) : kNoValue)
                : QStringLiteral("off"));
  lblReference->setText(reference ? QStringLiteral("reference ") + Level(*reference) : QString());
  cmdClearReference->setEnabled(reference.has_value());

  ShowLimitState(*lblLimit, monitor_.Limit());

  const ReadoutStatistics& statistics = monitor_.Statistics();
  auto shown = [this](std::optional<double> dbm) { return dbm ? Level(*dbm) : kNoValue; };
  lblMinimum->setText(shown(statistics.LowestDbm()));
  lblMaximum->setText(shown(statistics.HighestDbm()));
  lblMean->setText(shown(statistics.MeanDbm()));
  // A spread in dB is no level, so it stays in dB whatever the unit; with fewer than two levels it
  // shows "----".
  const std::optional<double> deviation = statistics.StdDevDb();
  lblStdDev->setText(deviation
                         ? ToQString(FixedText(*deviation, 2, separator)) + QStringLiteral(" dB")
                         : kNoValue);
  lblCount->setText(QString::number(statistics.Count()));
  // The time moves on only with a Refresh; there is no clock of its own behind it.
  lblElapsed->setText(Elapsed(monitor_.SinceReset()));
}

// Changes that came while the window was hidden started no timer, so both the settings and the
// readings are brought up to date here.
void ReadoutWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowSettings();
  Refresh();
}

void ReadoutWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Drops a pending paint; nothing is lost, since showEvent refreshes.
  refreshTimer_.stop();
}

}  // namespace kestrova
