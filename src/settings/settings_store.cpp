// Chooses the settings store of the platform: the registry on Windows, INI files under the
// user's configuration folder elsewhere.
#include "settings/settings_store.h"

#ifdef _WIN32
#include "settings/registry_settings_store.h"
#else
#include "settings/ini_settings_store.h"
#endif

namespace kestrova {

std::unique_ptr<SettingsStore> CreatePlatformSettingsStore() {
#ifdef _WIN32
  // The companion program reads the published reading from the registry, so Windows keeps it there.
  return std::make_unique<RegistrySettingsStore>();
#else
  return std::make_unique<IniSettingsStore>(DefaultSettingsRoot());
#endif
}

}  // namespace kestrova
