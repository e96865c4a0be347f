// One run of Kestrova put together: the main window and the parts behind it, created and
// connected here. This is the one place that knows them all; each part knows only the small
// interfaces it is given.
#pragma once

#include <memory>

#include "calibration/calibration_tools.h"

namespace kestrova {

class AppContext;
class CalibrationFileLoads;
class ComPortMenu;
class GuideWindow;
class MainWindow;
class MeasurementLoop;
class MeterInput;
class MqttConnection;
class MqttPublisher;
class Publication;
class RangeSelection;
class ReadoutMonitor;
class ReadoutWindow;
class RecordingControl;
class ReplugWatch;
class SerialLink;
class TrendHistory;
class TrendWindow;

class Program final {
 public:
  explicit Program(AppContext& context);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The main window's Load handler: InitialiseMeter, then the caption with the version. Runs
  // while the window is still hidden, so any start-up message comes before it shows.
  void Load();
  // Shows the main window centred on the screen.
  void Show();

  AppContext& Context() const { return context_; }
  MainWindow& Window() const { return *window_; }
  SerialLink& Serial() const { return *serial_; }
  MeterInput& Input() const { return *meterInput_; }
  MeasurementLoop& Loop() const { return *loop_; }
  Publication& Published() const { return *publication_; }
  RangeSelection& Ranges() const { return *ranges_; }
  ComPortMenu& ComPorts() const { return *comPorts_; }
  CalibrationFileLoads& CalibrationFile() const { return *calibrationFile_; }
  RecordingControl& Recording() const { return *recording_; }
  ReplugWatch& Replug() const { return *replug_; }
  MqttPublisher& Mqtt() const { return *mqtt_; }
  MqttConnection& MqttSettingsSource() const { return *mqttConnection_; }
  // The trend window, made when it is first shown; empty before.
  TrendWindow* Trend() const { return trend_; }
  // The levels the trend shows, kept from the start whether or not its window is open.
  const TrendHistory& TrendLevels() const { return *trendHistory_; }
  // Shows the trend window, making it the first time.
  void ShowTrend();
  ReadoutMonitor& Readout() const { return *readout_; }
  // The readout window, made when it is first shown; empty before.
  ReadoutWindow* ReadoutView() const { return readoutWindow_; }
  // Shows the readout window, making it the first time.
  void ShowReadout();
  // The guide's window, made when it is first shown; empty before.
  GuideWindow* Guide() const { return guide_; }
  // Shows the guide, making its window the first time.
  void ShowGuide();
  // What the calibration dialogs are given.
  CalibrationTools Tools() const;

 private:
  void ConnectMeterLink();
  void ConnectReplug();
  void ConnectMeasurement();
  void ConnectMenus();
  void ConnectFollowers();
  void ConnectReadout();
  void ConnectHelp();

  AppContext& context_;
  // The window goes first when the program is taken down (see ~Program).
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<SerialLink> serial_;
  std::unique_ptr<MeterInput> meterInput_;
  std::unique_ptr<Publication> publication_;
  std::unique_ptr<MeasurementLoop> loop_;
  std::unique_ptr<CalibrationFileLoads> calibrationFile_;
  std::unique_ptr<RangeSelection> ranges_;
  std::unique_ptr<ComPortMenu> comPorts_;
  std::unique_ptr<RecordingControl> recording_;
  std::unique_ptr<ReplugWatch> replug_;
  std::unique_ptr<MqttPublisher> mqtt_;
  std::unique_ptr<MqttConnection> mqttConnection_;  // the publisher's settings and password
  std::unique_ptr<TrendHistory> trendHistory_;
  std::unique_ptr<ReadoutMonitor> readout_;
  TrendWindow* trend_ = nullptr;            // a child of the window
  ReadoutWindow* readoutWindow_ = nullptr;  // a child of the window
  GuideWindow* guide_ = nullptr;            // a child of the window
  bool measuring_ = false;                  // between "Active" = "Y" and "N"
};

}  // namespace kestrova
