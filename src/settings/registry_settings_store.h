// Windows back-end of the settings store: the current user's registry branch of application
// settings, one key per application and section, one REG_SZ value per entry.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

#include "settings/settings_store.h"

namespace kestrova {

// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section>, where the
// companion program reads the published entries. The registry matches names without regard to
// case by itself.
class RegistrySettingsStore final : public SettingsStore {
 public:
  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override;
  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override;
};

}  // namespace kestrova

#endif  // _WIN32
