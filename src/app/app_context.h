// Everything one run of the program shares: the state record, the settings store, the prompter
// and the main window. Created in main() (or by a test) and passed to every window by reference.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QString>

#include "app/meter_state.h"
#include "app/prompter.h"
#include "app/settings_store.h"

namespace kestrova {

class MainWindow;

class AppContext {
 public:
  AppContext(SettingsStore& store, Prompter& prompter);

  MeterState state;
  SettingsStore& store;
  Prompter& prompter;
  char decimalSeparator = '.';   // the user's locale separator, for the locale-aware rules
  MainWindow* form1 = nullptr;   // set once the main window exists

  // Ends the process at once, from wherever it is called (also from inside a nested event
  // loop). Tests replace it to observe the end instead of exiting.
  std::function<void()> endProgram;

  // The program's own settings (application AppName, section "Settings").
  std::string ReadSetting(std::string_view key, std::string_view defaultText) const;
  void WriteSetting(std::string_view key, std::string_view text);
  // The entries the companion program reads (application "QelMeter", section "Settings").
  void Publish(std::string_view key, std::string_view text);

  // A store that cannot be written is reported once per run; the program keeps going.
  bool StoreFailureReported() const { return storeFailureReported_; }

 private:
  void ReportStoreFailure();
  bool storeFailureReported_ = false;
  bool reportingStoreFailure_ = false;
};

}  // namespace kestrova
