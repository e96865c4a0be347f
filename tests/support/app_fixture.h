// A fixture for window tests: a QApplication, a temporary settings store and working folder,
// a scripted prompter and the program's shared context, with the main window on demand.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "app/main_window.h"
#include "app/program.h"
#include "measure/measurement_loop.h"
#include "meter/serial_link.h"
#include "settings/ini_settings_store.h"
#include "support/scripted_prompter.h"
#include "ui/app_context.h"

namespace kestrova::testing {

// The one QApplication of a test process (offscreen), created on first use.
void EnsureApplication();

// The colour a button's face is painted in, read from the picture of the button (beside its
// caption), not from what it was told.
QColor PaintedFill(QWidget* button);

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program's parts, put together as the program does it, and loaded (InitialiseMeter has
  // run) unless told otherwise; the main window and the parts most tests use.
  Program& TheProgram(bool load = true);
  MainWindow& Window(bool load = true) { return TheProgram(load).Window(); }
  SerialLink& Serial() { return TheProgram().Serial(); }
  MeasurementLoop& Loop() { return TheProgram().Loop(); }

  // The program's own settings and the published entries, read straight from the store.
  std::string Setting(const std::string& key, const std::string& fallback = "<missing>") const;
  std::string Published(const std::string& key, const std::string& fallback = "<missing>") const;
  void StoreSetting(const std::string& key, const std::string& text);

  // Points COM<n> at a device (a pseudo-terminal) for this test; TearDown takes it back.
  static void PointComAt(int n, const std::string& device);
  // A good Default.cal in the working folder, so start-up has nothing to report.
  void WriteDefaultCalFile() const;

  // Files in the working folder.
  QString WorkPath(const QString& name) const;
  void WriteWorkFile(const QString& name, const QByteArray& bytes) const;
  QByteArray ReadWorkFile(const QString& name) const;

  // Serves pending events for a while, as the idle program would.
  static void ServeEventsFor(int milliseconds);

  // A measurement that runs longer than this (a fault: nothing stops it) is stopped and fails
  // the test, instead of running until ctest gives up on the whole suite.
  std::chrono::seconds longestMeasurement_{20};

  QTemporaryDir root_;
  QString configDir_;
  QString workDir_;
  QString previousDir_;
  QByteArray previousConfigHome_;
  std::unique_ptr<IniSettingsStore> store_;
  ScriptedPrompter prompter_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<Program> program_;
  int endProgramCalls_ = 0;

 private:
  void BoundMeasurement();

  QTimer* measurementBound_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> measuringSince_;
};

}  // namespace kestrova::testing
