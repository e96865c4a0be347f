// The main window (object name "Form1"): the status light and text, the measurement controls,
// the range buttons and the menus. Its layout is fixed; handlers live with their subsystems.
#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/app_context.h"
#include "app/control_layout.h"
#include "app/startup.h"
#include "app/status_light.h"
#include "app/twips.h"
#include "calibration/full_calibration_editor.h"
#include "calibration/quick_calibration_dialog.h"
#include "measure/measurement_loop.h"
#include "measure/range_selection.h"
#include "meter/com_port_menu.h"
#include "meter/meter_input.h"
#include "meter/serial_link.h"

namespace kestrova {

MainWindow::MainWindow(AppContext& context) : context_(context) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kestrova"));
  // Fixed single border: a close box, no minimise or maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  context_.form1 = this;
  BuildControls();
  BuildMenus();

  MSComm1 = new SerialLink(context_, this);
  MSComm1->setObjectName(QStringLiteral("MSComm1"));
  meterInput = new MeterInput(context_);
  measurementLoop = new MeasurementLoop(context_, this);
  ConnectComPortMenu(context_);
  ConnectRangeSelection(context_);

  connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
  connect(mnuExit, &QAction::triggered, this, &QWidget::close);
  connect(mnuCalibrate, &QAction::triggered, this, [this] { ShowQuickCalibration(context_); });
  connect(mnuFullCalibrate, &QAction::triggered, this, [this] {
    ShowFullCalibration(context_);
    // The editor may have saved or loaded another file.
    lblFilename->setText(QString::fromStdString(context_.state.CalFileName));
  });
}

MainWindow::~MainWindow() {
  delete meterInput;
  if (context_.form1 == this) context_.form1 = nullptr;
}

void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Form1Client"));
  client->setFixedSize(TwipsToPixels(4170), TwipsToPixels(4305));
  setCentralWidget(client);

  shpOK = PlaceControl(new StatusLight(client), "shpOK", {180, 30, 285, 285});
  shpOK->SetFillColor(kYellow);
  lblStatus = MakeLabel(client, "lblStatus", "Not open", {660, 90, 3405, 495});
  lblStatus->setWordWrap(true);

  Frame3 = PlaceControl(new QGroupBox(client), "Frame3", {60, 600, 4065, 2775});
  cmdContinuous = MakeButton(Frame3, "cmdContinuous", "Start", {180, 510, 1185, 315});
  cmdStop = MakeButton(Frame3, "cmdStop", "Stop", {180, 930, 1185, 315});
  cmdExit = MakeButton(Frame3, "cmdExit", "Exit", {180, 1350, 1185, 315});
  Label2 = MakeLabel(Frame3, "Label2", "Reading", {1680, 270, 825, 285});
  lblContinuous = MakeLabel(Frame3, "lblContinuous", "0", {1620, 540, 675, 255},
                            Qt::AlignRight | Qt::AlignTop);
  lblPerSecond = MakeLabel(Frame3, "lblPerSecond", "0", {2400, 540, 555, 285},
                           Qt::AlignRight | Qt::AlignTop);
  Label3 = MakeLabel(Frame3, "Label3", "Per sec", {3060, 540, 585, 345});
  // The labels the loop rewrites on every pass paint their own background, so that a new
  // count repaints the label alone and not the frame behind it.
  for (QLabel* live : {lblStatus, lblContinuous, lblPerSecond}) live->setAutoFillBackground(true);
  lblDBM = MakeLabel(Frame3, "lblDBM", "", {1680, 1050, 1815, 465},
                     Qt::AlignRight | Qt::AlignVCenter);
  QFont dbmFont(QStringLiteral("Arial"));
  dbmFont.setPointSize(18);
  lblDBM->setFont(dbmFont);
  lblDBM->setAutoFillBackground(true);
  lblDBM->setBackgroundRole(QPalette::Base);
  lblDBM->setForegroundRole(QPalette::Text);

  chkFullCalibration = PlaceControl(
      new QCheckBox(QStringLiteral("Use a full calibration file"), Frame3),
      // A little wider than drawn: this toolkit's check mark takes more room.
      "chkFullCalibration", {210, 1830, 2700, 255});
  lblFilename = MakeLabel(Frame3, "lblFilename", "", {90, 2190, 3885, 495});
  lblFilename->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblFilename->setWordWrap(true);

  Frame2 = PlaceControl(new QGroupBox(QStringLiteral("Select frequency range"), client), "Frame2",
                 {60, 3480, 4065, 765});
  static constexpr int kRangeLefts[] = {90, 1080, 2070, 3060};
  for (int r = 1; r <= 4; ++r) {
    const QByteArray name = "cmdRange" + QByteArray::number(r);
    const QByteArray caption = "Range " + QByteArray::number(r);
    cmdRange[r] = MakeButton(Frame2, name.constData(), caption.constData(),
                             {kRangeLefts[r - 1], 300, 915, 315});
    cmdRange[r]->setAutoFillBackground(true);
  }

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
}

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

  mnuComPort = menuBar()->addMenu(QStringLiteral("&COM port"));
  mnuComPort->setObjectName(QStringLiteral("mnuComPort"));
  for (int n = 1; n <= 16; ++n) {
    mnuCOM[n] = mnuComPort->addAction(QStringLiteral("COM") + QString::number(n));
    mnuCOM[n]->setObjectName(QStringLiteral("mnuCOM") + QString::number(n));
    mnuCOM[n]->setCheckable(true);
    mnuCOM[n]->setChecked(n == 1);
  }
}

void MainWindow::Load() {
  InitialiseMeter(context_);
  setWindowTitle(QStringLiteral("Kestrova V%1.%2.%3")
                     .arg(KESTROVA_VERSION_MAJOR)
                     .arg(KESTROVA_VERSION_MINOR)
                     .arg(KESTROVA_VERSION_PATCH));
}

void MainWindow::ShowCentred() {
  adjustSize();
  setFixedSize(sizeHint());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // There is no way to cancel the closing: Unload ends the program.
  event->accept();
  UnloadMainWindow(context_);
}

}  // namespace kestrova
