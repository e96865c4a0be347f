// The per-user settings store: text entries addressed by application, section and key.
// Names match without regard to case; nothing is cached, every read goes to the store.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrova {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The stored text, or `defaultText` when the entry does not exist. Never creates an entry.
  virtual std::string ReadSetting(std::string_view application, std::string_view section,
                                  std::string_view key, std::string_view defaultText) const = 0;

  // Stores the text, creating application, section and entry as needed. Returns false when the
  // store could not be written; the caller decides whether and how to tell the user.
  virtual bool WriteSetting(std::string_view application, std::string_view section,
                            std::string_view key, std::string_view text) = 0;
};

// The application under which the companion plotting program reads the live reading.
inline constexpr std::string_view kPublishedApplication = "QelMeter";
inline constexpr std::string_view kSettingsSection = "Settings";

// The store of this platform: the registry on Windows, INI files under the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) elsewhere.
std::unique_ptr<SettingsStore> CreatePlatformSettingsStore();

}  // namespace kestrova
