// One run of Kestrova put together: creates the main window and the parts behind it and makes
// every connection between them.
#include "app/program.h"

#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include "app/about_box.h"
#include "app/guide_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "calibration/cal_file_loads.h"
#include "calibration/full_calibration_editor.h"
#include "calibration/quick_calibration_dialog.h"
#include "calibration/range_selection.h"
#include "log/message_log_window.h"
#include "measure/measurement_loop.h"
#include "measure/publication.h"
#include "meter/com_port_menu.h"
#include "meter/meter_input.h"
#include "meter/replug_watch.h"
#include "meter/serial_link.h"
#include "mqtt/mqtt_connection.h"
#include "mqtt/mqtt_dialog.h"
#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_settings.h"
#include "readout/readout_monitor.h"
#include "readout/readout_window.h"
#include "record/recording_control.h"
#include "trend/trend_window.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

Program::Program(AppContext& context)
    : context_(context),
      window_(std::make_unique<MainWindow>()),
      serial_(std::make_unique<SerialLink>(context, window_.get())),
      meterInput_(std::make_unique<MeterInput>(context)),
      publication_(std::make_unique<Publication>(context)),
      loop_(std::make_unique<MeasurementLoop>(context, *serial_, *window_, *publication_,
                                              window_.get())),
      calibrationFile_(std::make_unique<CalibrationFileLoads>(context, *window_)),
      ranges_(std::make_unique<RangeSelection>(context, *window_, *calibrationFile_)),
      comPorts_(std::make_unique<ComPortMenu>(context, *window_, *serial_)),
      recording_(std::make_unique<RecordingControl>(context)),
      replug_(std::make_unique<ReplugWatch>()),
      mqtt_(std::make_unique<MqttPublisher>()),
      mqttConnection_(std::make_unique<MqttConnection>(
          context.store, std::string(kProgramApplication), ToStdString(ComputerName()), *mqtt_)),
      trendHistory_(std::make_unique<TrendHistory>()),
      readout_(std::make_unique<ReadoutMonitor>(context)) {
  ConnectMeterLink();
  ConnectReplug();
  ConnectMeasurement();
  ConnectMenus();
  ConnectFollowers();
  ConnectReadout();
  ConnectHelp();
}

Program::~Program() {
  // The serial link and the loop sit among the window's children, where Form1 finds them by
  // name, but they are owned here: taken out first, they outlive the dialogs the window takes
  // down with it, which close the port as they go.
  serial_->setParent(nullptr);
  loop_->setParent(nullptr);
  window_.reset();
}

CalibrationTools Program::Tools() const {
  RangeSelection& ranges = *ranges_;
  return CalibrationTools{*serial_, *loop_, [&ranges](int range) { ranges.ActivateRange(range); },
                          *window_};
}

void Program::ConnectMeterLink() {
  // The road of a reading: the port's text goes to the parser, which leaves the last count in
  // LastRawReading for the loop to sample.
  MeterInput& input = *meterInput_;
  AppContext& context = context_;
  input.logMessage = [&context](const QString& line) { AddTimedMessage(context, line); };
  QObject::connect(serial_.get(), &SerialLink::Received, serial_.get(),
                   [&input](const QByteArray& piece) { input.ParseChars(piece); });
  MainWindow& window = *window_;
  QObject::connect(serial_.get(), &SerialLink::PortStateShown, &window, [&window](bool open) {
    window.ShowLinkStatus(open ? LinkStatus::Ok : LinkStatus::NotOpen);
  });
  QObject::connect(serial_.get(), &SerialLink::DeviceLost, loop_.get(),
                   &MeasurementLoop::StopOnDeviceLost);
}

void Program::ConnectReplug() {
  // An adapter pulled out while measuring is watched for, and measuring resumes when the same
  // port is back, as if Start had been clicked; each loss and return goes to the message log.
  ReplugWatch& replug = *replug_;
  MeasurementLoop& loop = *loop_;
  SerialLink& serial = *serial_;
  AppContext& context = context_;
  const auto log = [&context](const QString& what) { AddTimedMessage(context, what); };
  QObject::connect(&loop, &MeasurementLoop::LostWhileMeasuring, &replug, [&, log] {
    const int port = context.state.CommPortNumber;
    const QString device = serial.DevicePath(port);
    log(QStringLiteral("The meter on COM%1 (%2) is gone; Kestrova watches for it to come back.")
            .arg(port)
            .arg(device));
    replug.Start(device);
  });
  QObject::connect(&replug, &ReplugWatch::FoundUnusable, &loop, [&, log](const QString& why) {
    log(QStringLiteral("COM%1 (%2) cannot be opened yet: %3; Kestrova goes on watching.")
            .arg(context.state.CommPortNumber)
            .arg(replug.Device(), why));
  });
  QObject::connect(&replug, &ReplugWatch::Returned, &loop, [&, log] {
    log(QStringLiteral("The meter on COM%1 is back; measuring again.")
            .arg(context.state.CommPortNumber));
    // The run's own open tells whether the port really came back; if not, the watch goes on
    // (the open has said why), unless the user has taken the port in hand meanwhile.
    const auto failed = std::make_shared<bool>(false);
    const auto firstOpen = std::make_shared<QMetaObject::Connection>();
    *firstOpen = QObject::connect(&serial, &SerialLink::PortStateShown, &replug,
                                  [failed, firstOpen](bool open) {
                                    *failed = !open;
                                    QObject::disconnect(*firstOpen);
                                  });
    loop.StartClicked();
    QObject::disconnect(*firstOpen);
    if (*failed && !replug.Watching()) {
      log(QStringLiteral("The meter on COM%1 could not be opened; Kestrova goes on watching.")
              .arg(context.state.CommPortNumber));
      replug.Start(replug.Device());
    }
  });
  // Doing anything else with the port ends the watching: connected before the handlers of
  // these, so that it ends before they run.
  MainWindow& window = *window_;
  for (QPushButton* button : {window.cmdContinuous, window.cmdStop}) {
    QObject::connect(button, &QPushButton::clicked, &replug, &ReplugWatch::Stop);
  }
  for (QAction* item : {window.mnuCalibrate, window.mnuFullCalibrate}) {
    QObject::connect(item, &QAction::triggered, &replug, &ReplugWatch::Stop);
  }
  for (int n = 1; n <= kPortCount; ++n) {
    QObject::connect(window.mnuCOM[n], &QAction::triggered, &replug, &ReplugWatch::Stop);
  }
}

void Program::ConnectMeasurement() {
  MainWindow& window = *window_;
  QObject::connect(window.cmdContinuous, &QPushButton::clicked, loop_.get(),
                   &MeasurementLoop::StartClicked);
  QObject::connect(window.cmdStop, &QPushButton::clicked, loop_.get(),
                   &MeasurementLoop::StopClicked);

  RangeSelection& ranges = *ranges_;
  for (int r = 1; r <= kRangeCount; ++r) {
    QObject::connect(window.cmdRange[r], &QPushButton::clicked, &window,
                     [&ranges, r] { ranges.SelectRange(r); });
  }
  // Runs on every change of the box's state, by a click or by start-up's restore.
  QObject::connect(window.chkFullCalibration, &QCheckBox::stateChanged, &window,
                   [&ranges, &window] { ranges.ChooseCalibration(window.FullCalibrationValue()); });

  MeasurementLoop& loop = *loop_;
  Publication& publication = *publication_;
  AppContext& context = context_;
  RecordingControl& recording = *recording_;
  MqttPublisher& mqtt = *mqtt_;
  QObject::connect(&window, &MainWindow::Closing, &window,
                   [&publication, &loop, &context, &recording, &mqtt] {
                     // The program ends without running destructors: the recording's last lines go
                     // to the disk first.
                     recording.Stop();
                     // The broker hears "N", then "offline" and a clean leave, during the
                     // shut-down's wait rather than only as the last will.
                     mqtt.PublishActive("N");
                     mqtt.Leave();
                     UnloadMainWindow(publication, loop, context);
                   });
}

void Program::ConnectMenus() {
  MainWindow& window = *window_;
  ComPortMenu& comPorts = *comPorts_;
  for (int n = 1; n <= kPortCount; ++n) {
    // Qt toggles a checkable item itself before the handler runs; the handler then sets every
    // tick, so the chosen item ends ticked even when it was ticked already.
    QObject::connect(window.mnuCOM[n], &QAction::triggered, &window,
                     [&comPorts, n] { comPorts.ChoosePort(n); });
  }
  QObject::connect(window.mnuComPort, &QMenu::aboutToShow, &window,
                   [&comPorts] { comPorts.ShowDeviceTips(); });

  QObject::connect(window.mnuCalibrate, &QAction::triggered, &window,
                   [this] { ShowQuickCalibration(context_, Tools(), window_.get()); });
  QObject::connect(window.mnuFullCalibrate, &QAction::triggered, &window, [this] {
    ShowFullCalibration(context_, Tools(), window_.get());
    // The editor may have saved or loaded another file.
    window_->ShowCalFileName(ToQString(context_.state.CalFileName));
  });

  // Recording: the item asks for the file, or stops; its tick follows the recording.
  RecordingControl& recording = *recording_;
  QObject::connect(window.mnuRecord, &QAction::triggered, &window,
                   [&recording] { recording.Toggle(); });
  QObject::connect(&recording, &RecordingControl::RecordingChanged, window.mnuRecord,
                   &QAction::setChecked);
  QObject::connect(
      &recording, &RecordingControl::RecordingChanged, &window, [&window, &recording](bool on) {
        window.ShowRecording(on ? QFileInfo(recording.FilePath()).fileName() : QString());
      });
  QObject::connect(window.mnuTrend, &QAction::triggered, &window, [this] { ShowTrend(); });
  QObject::connect(window.mnuMessageLog, &QAction::triggered, &window,
                   [this] { ShowMessageLog(context_); });
  QObject::connect(window.mnuMqtt, &QAction::triggered, &window, [this] {
    ShowMqttDialog(context_.store, kProgramApplication, context_.prompter, *mqttConnection_,
                   window_.get());
  });
}

void Program::ConnectFollowers() {
  // Whatever is published also goes to the recording, the trend and the broker.
  Publication& publication = *publication_;
  RecordingControl& recording = *recording_;
  MqttPublisher& mqtt = *mqtt_;
  TrendHistory& trendHistory = *trendHistory_;
  ReadoutMonitor& readout = *readout_;
  QObject::connect(
      &publication, &Publication::ReadingPublished, &recording,
      [&recording, &mqtt, &trendHistory, &readout, this](const PublishedReading& published) {
        // The warm-up's levels and those of a count that never came are the
        // store's alone.
        if (!published.real) return;
        const PublishedReading reading = readout.Follow(published);
        recording.Record(reading);
        AddToTrend(trendHistory, reading);
        if (trend_ != nullptr) trend_->Follow();
        mqtt.PublishReading(reading.levelText);
      });
  QObject::connect(&publication, &Publication::ActivePublished, &recording,
                   [&mqtt, this](bool active) {
                     mqtt.PublishActive(active ? "Y" : "N");
                     measuring_ = active;
                     if (trend_ != nullptr) trend_->SetMeasuring(active);
                   });
}

void Program::ConnectReadout() {
  ReadoutMonitor& readout = *readout_;
  AppContext& context = context_;
  readout.logMessage = [&context](const QString& line) { AddTimedMessage(context, line); };
  readout.beep = [] { QApplication::beep(); };
  MainWindow& window = *window_;
  // The caption names the active range's offset whenever it is not 0.
  const auto showOffset = [&window, &readout] { window.ShowOffsetNote(readout.OffsetNote()); };
  QObject::connect(&readout, &ReadoutMonitor::OffsetsChanged, &window, showOffset);
  QObject::connect(&window, &MainWindow::ActiveRangeShown, &window, [this, showOffset] {
    showOffset();
    if (readoutWindow_ != nullptr) readoutWindow_->ShowSettings();
  });
  // Entries changed in the store while the program was idle count from the next Start on
  // (published before the loop's first pass).
  QObject::connect(publication_.get(), &Publication::ActivePublished, &readout,
                   [&readout](bool active) {
                     if (active) readout.Reload();
                   });
  QObject::connect(window.mnuReadout, &QAction::triggered, &window, [this] { ShowReadout(); });
  MqttPublisher& mqtt = *mqtt_;
  QObject::connect(&readout, &ReadoutMonitor::LimitChanged, &readout,
                   [&mqtt](const QString& word) { mqtt.PublishLimit(ToStdString(word)); });
}

void Program::ShowReadout() {
  if (readoutWindow_ == nullptr) {
    MainWindow& window = *window_;
    readoutWindow_ = new ReadoutWindow(
        context_, *readout_,
        [&window](int range) {
          if (range < 1 || range > kRangeCount) return QString();
          return window.cmdRange[range]->text();
        },
        window_.get());
  }
  readoutWindow_->show();
  readoutWindow_->raise();
  readoutWindow_->activateWindow();
}

void Program::ShowTrend() {
  if (trend_ == nullptr) {
    trend_ = new TrendWindow(context_.store, std::string(kProgramApplication),
                             context_.decimalSeparator, window_.get(), trendHistory_.get());
    trend_->SetMeasuring(measuring_);
  }
  trend_->show();
  trend_->raise();
  trend_->activateWindow();
}

void Program::ConnectHelp() {
  MainWindow& window = *window_;
  QObject::connect(window.mnuGuide, &QAction::triggered, &window, [this] { ShowGuide(); });
  QObject::connect(window.mnuAbout, &QAction::triggered, &window,
                   [this] { ShowAboutBox(window_.get()); });
}

void Program::ShowGuide() {
  if (guide_ == nullptr) guide_ = new GuideWindow(window_.get());
  guide_->show();
  guide_->raise();
  guide_->activateWindow();
}

void Program::Load() {
  // Connected (or not) before start-up publishes "Active" = "N", so a broker hears it too; a
  // password from the keychain follows when it comes, without a wait here.
  mqttConnection_->Start();
  MainWindow& window = *window_;
  InitialiseMeter(context_,
                  StartupSteps{*publication_, *ranges_, *comPorts_,
                               [&window](int value) { window.SetFullCalibrationValue(value); },
                               *calibrationFile_});
  readout_->Reload();
  window.ShowVersionCaption();
  window.ShowOffsetNote(readout_->OffsetNote());
}

void Program::Show() { window_->ShowCentred(); }

}  // namespace kestrova
