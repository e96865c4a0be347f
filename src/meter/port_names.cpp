// Which device a COM port number opens: an override from the environment or the settings,
// else the platform's own name for it.
#include "meter/port_names.h"

#include <cstdlib>

#ifdef _WIN32
#include <filesystem>
#endif

#include "settings/setting_keys.h"

namespace kestrova {

EnvironmentLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
#ifdef _WIN32
    // The narrow environment is in the ANSI code page; a device path is UTF-8 text here.
    try {
      const wchar_t* value =
          _wgetenv(std::filesystem::path(std::u8string(name.begin(), name.end())).c_str());
      if (value == nullptr) return std::nullopt;
      const std::u8string text = std::filesystem::path(value).u8string();
      return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
      return std::nullopt;  // not UTF-16 at all: no usable device path
    }
#else
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
  };
}

std::string ResolveComPortDevice(int portNumber, const SettingsStore& store,
                                 const EnvironmentLookup& environment) {
  // There is no COM0 or below; an empty name makes the open fail cleanly.
  if (portNumber <= 0) return {};
  const std::string number = std::to_string(portNumber);

  if (environment) {
    const std::optional<std::string> fromEnvironment = environment("KESTROVA_COM" + number);
    if (fromEnvironment && !fromEnvironment->empty()) return *fromEnvironment;
  }

  std::string fromSettings = store.ReadSetting(
      kProgramApplication, kSettingsSection, std::string(setting::kPortDevicePrefix) + number, "");
  if (!fromSettings.empty()) return fromSettings;

#ifdef _WIN32
  return "COM" + number;
#else
  return "/dev/ttyS" + std::to_string(portNumber - 1);
#endif
}

}  // namespace kestrova
