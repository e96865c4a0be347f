// Which device a COM port number opens: an override from the environment or the settings,
// else the platform's own name for it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kestrova {

class SettingsStore;

// Looks up an environment variable; empty optional when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvironmentLookup ProcessEnvironment();

// KESTROVA_COM<n> from the environment, then the program's own setting PortCOM<n>, else
// /dev/ttyS<n-1> (COM<n> on Windows).
std::string ResolveComPortDevice(int portNumber, const SettingsStore& store,
                                 const EnvironmentLookup& environment);

}  // namespace kestrova
