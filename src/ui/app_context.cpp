// What every part of one run shares, and the settings access that goes with it.
#include "ui/app_context.h"

#include <cstdlib>

namespace kestrova {

AppContext::AppContext(SettingsStore& settingsStore, Prompter& messagePrompter)
    : store(settingsStore), prompter(messagePrompter), endProgram([] { std::_Exit(0); }) {}

std::string AppContext::ReadSetting(const SettingKey& key) const {
  return ReadSetting(key, key.defaultText);
}

std::string AppContext::ReadSetting(const SettingKey& key, std::string_view defaultText) const {
  return store.ReadSetting(key.application, kSettingsSection, key.name, defaultText);
}

bool AppContext::WriteSetting(const SettingKey& key, std::string_view text) {
  if (store.WriteSetting(key.application, kSettingsSection, key.name, text)) return true;
  ReportStoreFailure();
  return false;
}

void AppContext::ReportStoreFailure() {
  // Once per run: a read-only configuration folder would otherwise bring a message on every
  // pass of the measurement loop.
  if (storeFailureReported_ || reportingStoreFailure_) return;
  reportingStoreFailure_ = true;
  prompter.ShowMessage(
      QStringLiteral("Kestrova cannot save its settings: the settings store could not be "
                     "written.\r\nKestrova keeps running, but changed settings will not be "
                     "remembered and the live reading is not published."),
      PromptButtons::Ok, PromptIcon::Exclamation);
  reportingStoreFailure_ = false;
  storeFailureReported_ = true;
}

}  // namespace kestrova
