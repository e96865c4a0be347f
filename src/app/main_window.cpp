// The main window (object name "Form1"): the status light and text, the measurement controls,
// the range buttons and the menus, and what the parts show on them.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include "kestrova_version.h"
#include "ui/check_box_value.h"
#include "ui/control_layout.h"
#include "ui/filled_button.h"
#include "ui/fixed_border.h"
#include "ui/paint_pacer.h"
#include "ui/qt_text.h"
#include "ui/status_light.h"
#include "ui/twips.h"
#include "ui/two_state_check_box.h"

namespace kestrova {

// Both builders must run before the connects below: cmdExit and mnuExit are null until
// BuildControls and BuildMenus create them.
MainWindow::MainWindow() {
  setObjectName(QStringLiteral("Form1"));
  // Stands until ShowCaption first rewrites the title.
  setWindowTitle(ProgramTitle());
  // Fixed single border: a close box, no minimise or maximise box.
  SetFixedSingleBorder(*this, Qt::Window);
  BuildControls();
  BuildMenus();
  // The loop gives the labels their text on every pass; painting them follows at the
  // display's pace.
  pacer = new PaintPacer(*this);
  // Exit and File > Exit close the window, which ends the program.
  connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
  connect(mnuExit, &QAction::triggered, this, &QWidget::close);
}

// The control and menu pointers are plain views: Qt's parent-child tree owns the widgets and
// deletes them with the window, so nothing is deleted by hand here.
MainWindow::~MainWindow() = default;

// Positions are left, top, width and height in twips, relative to the parent given to each
// control. Frame3 ends at 600 + 2775 = 3375 and Frame2 starts at 3480, so a taller Frame3 needs
// Frame2 moved down and the client made higher.
void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Form1Client"));
  // The fixed client size is what ShowCentred later gets back, with the menu bar added, through
  // sizeHint.
  client->setFixedSize(TwipsToPixels(4170), TwipsToPixels(4305));
  setCentralWidget(client);

  shpOK = PlaceControl(new StatusLight(client), "shpOK", {180, 30, 285, 285});
  // Yellow with "Not open" is the same pair that ShowLinkStatus sets for NotOpen, so the window is
  // consistent before the first port event.
  shpOK->SetFillColor(kYellow);
  lblStatus = MakeLabel(client, "lblStatus", "Not open", {660, 90, 3405, 495});
  // The sentence for NoReading is too long for one line of this label, so it has to wrap.
  lblStatus->setWordWrap(true);

  Frame3 = PlaceControl(new QGroupBox(client), "Frame3", {60, 600, 4065, 2775});
  cmdContinuous = MakeButton(Frame3, "cmdContinuous", "Start", {180, 510, 1185, 315});
  cmdStop = MakeButton(Frame3, "cmdStop", "Stop", {180, 930, 1185, 315});
  cmdExit = MakeButton(Frame3, "cmdExit", "Exit", {180, 1350, 1185, 315});
  Label2 = MakeLabel(Frame3, "Label2", "Reading", {1680, 270, 825, 285});
  lblContinuous =
      MakeLabel(Frame3, "lblContinuous", "0", {1620, 540, 675, 255}, Qt::AlignRight | Qt::AlignTop);
  lblPerSecond =
      MakeLabel(Frame3, "lblPerSecond", "0", {2400, 540, 555, 285}, Qt::AlignRight | Qt::AlignTop);
  Label3 = MakeLabel(Frame3, "Label3", "Per sec", {3060, 540, 585, 345});
  // The labels the loop rewrites on every pass paint their own background, so that a new
  // count repaints the label alone and not the frame behind it.
  for (QLabel* live : {lblStatus, lblContinuous, lblPerSecond}) live->setAutoFillBackground(true);
  lblDBM =
      MakeLabel(Frame3, "lblDBM", "", {1680, 1050, 1815, 465}, Qt::AlignRight | Qt::AlignVCenter);
  QFont dbmFont(QStringLiteral("Arial"));
  dbmFont.setPointSize(18);
  lblDBM->setFont(dbmFont);
  // The Base role below only shows because the label fills its own background; together with the
  // Text role it gives the level the colours of an entry field, taken from the current palette.
  lblDBM->setAutoFillBackground(true);
  lblDBM->setBackgroundRole(QPalette::Base);
  lblDBM->setForegroundRole(QPalette::Text);

  chkFullCalibration =
      PlaceControl(new TwoStateCheckBox(QStringLiteral("Use a full calibration file"), Frame3),
                   // A little wider than drawn: this toolkit's check mark takes more room.
                   "chkFullCalibration", {210, 1830, 2700, 255});
  lblFilename = MakeLabel(Frame3, "lblFilename", "", {90, 2190, 3885, 495});
  lblFilename->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblFilename->setWordWrap(true);

  Frame2 = PlaceControl(new QGroupBox(QStringLiteral("Select frequency range"), client), "Frame2",
                        {60, 3480, 4065, 765});
  // The lefts are 990 apart and a button is 915 wide, leaving gaps of 75; the last ends at 3060 +
  // 915 = 3975, inside the frame's 4065. If kRangeCount grows without a new entry here, the
  // missing left is filled with 0 and that button lands over the first.
  static constexpr int kRangeLefts[kRangeCount] = {90, 1080, 2070, 3060};
  // Buttons count from 1 to match the range numbers, so cmdRange[0] stays null and must not be
  // used.
  for (int r = 1; r <= kRangeCount; ++r) {
    const QByteArray name = "cmdRange" + QByteArray::number(r);
    const QByteArray caption = "Range " + QByteArray::number(r);
    cmdRange[r] = PlaceControl(new FilledButton(QString::fromLatin1(caption), Frame2),
                               name.constData(), {kRangeLefts[r - 1], 300, 915, 315});
  }
}

// Only mnuExit is connected in this class; Program connects the other items, so they must all
// exist by the time the constructor returns.
void MainWindow::BuildMenus() {
  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuExit = mnuFile->addAction(QStringLiteral("E&xit"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));

  mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
  mnuTools->setObjectName(QStringLiteral("mnuTools"));
  mnuCalibrate = mnuTools->addAction(QStringLiteral("&Quick Calibration of meter"));
  mnuCalibrate->setObjectName(QStringLiteral("mnuCalibrate"));
  mnuFullCalibrate = mnuTools->addAction(QStringLiteral("&Full Calibration of meter"));
  mnuFullCalibrate->setObjectName(QStringLiteral("mnuFullCalibrate"));
  mnuRecord = mnuTools->addAction(QStringLiteral("&Record readings..."));
  mnuRecord->setObjectName(QStringLiteral("mnuRecord"));
  // Qt flips the tick on a click before the handler runs; Program then sets it from
  // RecordingChanged.
  mnuRecord->setCheckable(true);
  mnuTrend = mnuTools->addAction(QStringLiteral("&Trend"));
  mnuTrend->setObjectName(QStringLiteral("mnuTrend"));
  mnuMqtt = mnuTools->addAction(QStringLiteral("&MQTT publishing..."));
  mnuMqtt->setObjectName(QStringLiteral("mnuMqtt"));
  mnuMessageLog = mnuTools->addAction(QStringLiteral("Message &log"));
  mnuMessageLog->setObjectName(QStringLiteral("mnuMessageLog"));
  mnuReadout = mnuTools->addAction(QStringLiteral("Read&out"));
  mnuReadout->setObjectName(QStringLiteral("mnuReadout"));

  mnuComPort = menuBar()->addMenu(QStringLiteral("&COM port"));
  mnuComPort->setObjectName(QStringLiteral("mnuComPort"));
  // The window has no status bar: the device an item opens shows as its tool tip.
  mnuComPort->setToolTipsVisible(true);
  for (int n = 1; n <= kPortCount; ++n) {
    mnuCOM[n] = mnuComPort->addAction(QStringLiteral("COM") + QString::number(n));
    mnuCOM[n]->setObjectName(QStringLiteral("mnuCOM") + QString::number(n));
    mnuCOM[n]->setCheckable(true);
    // COM1 is ticked until ShowTickedComPort names another. The items are in no action group, so
    // Qt does not keep the ticks exclusive.
    mnuCOM[n]->setChecked(n == 1);
  }

  // After the others, where a desktop program keeps it.
  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuGuide = mnuHelp->addAction(QStringLiteral("Kestrova &Guide"));
  mnuGuide->setObjectName(QStringLiteral("mnuGuide"));
  mnuAbout = mnuHelp->addAction(QStringLiteral("&About Kestrova"));
  mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
}

void MainWindow::ShowVersionCaption() {
  versionShown_ = true;
  ShowCaption();
}

// The note is stored and the whole caption rebuilt, so a change of range does not wipe out the
// version or the recording's name.
void MainWindow::ShowOffsetNote(const QString& note) {
  offsetNote_ = note;
  ShowCaption();
}

void MainWindow::ShowRecording(const QString& fileName) {
  recordingFile_ = fileName;
  ShowCaption();
}

void MainWindow::ShowCaption() {
  // Start-up's own range activation comes before the version caption.
  QString caption = versionShown_
                        ? QStringLiteral("Kestrova V") + QStringLiteral(KESTROVA_VERSION_TEXT)
                        : ProgramTitle();
  // With both notes set, the title reads like "Kestrova V... - offset +30.0 dB - recording a.txt";
  // an empty note drops out with its dash.
  if (!offsetNote_.isEmpty()) caption += QStringLiteral(" - ") + offsetNote_;
  if (!recordingFile_.isEmpty()) caption += QStringLiteral(" - recording ") + recordingFile_;
  setWindowTitle(caption);
}

int MainWindow::FullCalibrationValue() const { return CheckBoxValue(*chkFullCalibration); }

// A change of state made here emits stateChanged just as a click does, so Program's handler runs
// ChooseCalibration as well.
void MainWindow::SetFullCalibrationValue(int value) {
  SetCheckBoxValue(*chkFullCalibration, value);
}

// NotOpen and NoReading share the yellow light, so only the text tells them apart. There is no
// default case: a new status without a case of its own would leave the old light and text
// standing.
void MainWindow::ShowLinkStatus(LinkStatus status) {
  switch (status) {
    case LinkStatus::Ok:
      shpOK->SetFillColor(kGreen);
      lblStatus->setText(QStringLiteral("OK"));
      return;
    case LinkStatus::NotOpen:
      shpOK->SetFillColor(kYellow);
      lblStatus->setText(QStringLiteral("Not open"));
      return;
    case LinkStatus::NoReading:
      shpOK->SetFillColor(kYellow);
      lblStatus->setText(
          QStringLiteral("No reading received - please check the power meter is turned on."));
      return;
  }
}

void MainWindow::ShowCount(const QString& text) { lblContinuous->setText(text); }
void MainWindow::ShowPerSecond(const QString& text) { lblPerSecond->setText(text); }
void MainWindow::ShowLevel(const QString& text) { lblDBM->setText(text); }

void MainWindow::ShowActiveRange(int range) {
  // Read from the palette on each call, so the inactive buttons take the current button colour.
  const QColor buttonFace = QApplication::palette().color(QPalette::Button);
  for (int r = 1; r <= kRangeCount; ++r) {
    cmdRange[r]->SetFill(r == range ? kGreen : buttonFace);
  }
  // Sent after the colours are set, and also when the same range is shown again. Program answers
  // by refreshing the offset note in the caption and the readout window's settings.
  emit ActiveRangeShown(range);
}

// The names count from 0 and the buttons from 1: names[0] goes to cmdRange[1]. The readout window
// takes its range names from these button texts.
void MainWindow::ShowRangeNames(const std::array<QString, kRangeCount>& names) {
  for (int r = 1; r <= kRangeCount; ++r) cmdRange[r]->setText(names[r - 1]);
}

void MainWindow::ShowCalFileName(const QString& name) { lblFilename->setText(name); }

// The item must be 1 to kPortCount, since entry 0 is null. setChecked emits toggled but not
// triggered, so moving the tick here does not run the port handlers again.
void MainWindow::ShowTickedComPort(int item) {
  for (int n = 1; n <= kPortCount; ++n) mnuCOM[n]->setChecked(false);
  mnuCOM[item]->setChecked(true);
}

void MainWindow::ShowComPortTip(int portNumber, const QString& tip) {
  mnuCOM[portNumber]->setToolTip(tip);
  mnuCOM[portNumber]->setStatusTip(tip);
}

void MainWindow::ShowComPortCaption(int portNumber, const QString& caption) {
  // A system's description is shown as it is, with no access key in it.
  QString text = caption;
  // Qt reads a single & as the mark of an access key and && as a plain &, so "A&B" is stored as
  // "A&&B" and shown as "A&B".
  mnuCOM[portNumber]->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

// The size is fixed before the position is worked out, because centring depends on it.
void MainWindow::ShowCentred() {
  adjustSize();
  setFixedSize(sizeHint());
  // Without a primary screen the window is still shown, just not centred.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    // The available area leaves out task bars and the like. A 300 by 400 frame in an area of 1920
    // by 1040 at the origin gets its top left at (810, 320).
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
}

// The Exit button, File > Exit and the close box all arrive here.
void MainWindow::closeEvent(QCloseEvent* event) {
  // There is no way to cancel the closing: Unload ends the program.
  event->accept();
  // Program's handler runs inside this emit: it stops the recording, tells the broker and then
  // unloads, so the controls still exist while it works.
  emit Closing();
}

}  // namespace kestrova
