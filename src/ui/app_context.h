// What every part of one run shares: the state record, the settings store, the prompter and the
// user's decimal separator. Created in the program's start-up (or by a test) and passed by
// reference; it knows no window.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/meter_state.h"
#include "settings/setting_keys.h"
#include "settings/settings_store.h"
#include "ui/prompter.h"

namespace kestrova {

class AppContext {
 public:
  AppContext(SettingsStore& store, Prompter& prompter);

  MeterState state;
  SettingsStore& store;
  Prompter& prompter;
  char decimalSeparator = '.';  // the user's locale separator, for the locale-aware rules

  // Ends the process at once, from wherever it is called (also from inside a nested event
  // loop). Tests replace it to observe the end instead of exiting.
  std::function<void()> endProgram;

  // An entry of the store, with the table's default or one worked out by the caller.
  std::string ReadSetting(const SettingKey& key) const;
  std::string ReadSetting(const SettingKey& key, std::string_view defaultText) const;
  // Writes an entry; a store that cannot be written is reported (once per run) and the program
  // keeps going. Returns whether the entry was written.
  bool WriteSetting(const SettingKey& key, std::string_view text);

  // The message for a store that could not be written, shown once per run.
  void ReportStoreFailure();

 private:
  bool storeFailureReported_ = false;
  bool reportingStoreFailure_ = false;
};

}  // namespace kestrova
