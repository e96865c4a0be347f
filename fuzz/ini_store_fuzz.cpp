// Fuzzes the INI settings store with arbitrary file contents: reads must not fail, and a write
// must read back exactly while leaving every other entry as it was.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "settings/ini_settings_store.h"
#include "settings/ini_text.h"

namespace {

constexpr std::string_view kApplication = "Fuzzed";
constexpr std::string_view kAbsent =
    "\x01"
    "absent";

struct Probe {
  std::string_view section;
  std::string_view key;
};
constexpr Probe kProbes[] = {
    {"Settings", "Reading"}, {"Settings", "Active"}, {"settings", "COMMPORT"},
    {"Window", "Reading"},   {"Settings", "x"},      {"Other", "Active"},
};

// Made afresh for each input and removed after it, so that nothing is left behind.
const std::filesystem::path& Root() {
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kestrova-ini-fuzz-" + std::to_string(::getpid()));
  return root;
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

void WriteRaw(const std::filesystem::path& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte picks the entry to write; the value is the input's tail, any bytes at all.
  std::size_t choice = input.empty() ? 0 : static_cast<unsigned char>(input.front());
  const Probe& target = kProbes[choice % std::size(kProbes)];
  std::string_view value = input.substr(input.size() - std::min<std::size_t>(input.size(), 24));

  // The pure text functions first.
  std::string updated = kestrova::SetIniValue(input, target.section, target.key, value);
  if (kestrova::FindIniValue(updated, target.section, target.key) != std::string(value)) {
    std::abort();
  }
  for (const Probe& probe : kProbes) {
    if (Folded(probe.section) == Folded(target.section) &&
        Folded(probe.key) == Folded(target.key)) {
      continue;
    }
    if (kestrova::FindIniValue(input, probe.section, probe.key) !=
        kestrova::FindIniValue(updated, probe.section, probe.key)) {
      std::abort();
    }
  }
  if (kestrova::DecodeIniValue(kestrova::EncodeIniValue(value)) != value) std::abort();

  // Then the store on a real file holding the input.
  kestrova::IniSettingsStore store(Root(), {std::string(kApplication)});
  std::filesystem::path file = Root() / kApplication / (std::string(kApplication) + ".ini");
  std::filesystem::create_directories(file.parent_path());
  WriteRaw(file, input);
  for (const Probe& probe : kProbes) {
    std::string read = store.ReadSetting(kApplication, probe.section, probe.key, kAbsent);
    auto expected = kestrova::FindIniValue(input, probe.section, probe.key);
    if (read != expected.value_or(std::string(kAbsent))) std::abort();
  }
  if (!store.WriteSetting(kApplication, target.section, target.key, value)) std::abort();
  if (store.ReadSetting(kApplication, target.section, target.key, "") != value) std::abort();
  std::filesystem::remove_all(Root());
  return 0;
}
