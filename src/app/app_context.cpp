// Everything one run of the program shares, and the settings access that goes with it.
#include "app/app_context.h"

#include <cstdlib>

namespace kestrova {

AppContext::AppContext(SettingsStore& settingsStore, Prompter& messagePrompter)
    : store(settingsStore), prompter(messagePrompter), endProgram([] { std::_Exit(0); }) {}

std::string AppContext::ReadSetting(std::string_view key, std::string_view defaultText) const {
  return store.ReadSetting(state.AppName, kSettingsSection, key, defaultText);
}

void AppContext::WriteSetting(std::string_view key, std::string_view text) {
  if (!store.WriteSetting(state.AppName, kSettingsSection, key, text)) ReportStoreFailure();
}

void AppContext::Publish(std::string_view key, std::string_view text) {
  if (!store.WriteSetting(kPublishedApplication, kSettingsSection, key, text)) {
    ReportStoreFailure();
  }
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
