// A settings store for tests that passes every call to a real one, keeps the published entries
// in the order they were written ("Key=value"), and can refuse writes as a full disk would.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_store.h"

namespace kestrova::testing {

class WatchedStore final : public SettingsStore {
 public:
  explicit WatchedStore(SettingsStore& inner) : inner_(inner) {}

  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override {
    return inner_.ReadSetting(application, section, key, defaultText);
  }
  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override {
    if (refuseAll) return false;
    if (application == kPublishedApplication) {
      if (refusePublished) return false;
      published.push_back(std::string(key) + "=" + std::string(text));
    }
    return inner_.WriteSetting(application, section, key, text);
  }

  // The published values of one key, oldest first.
  std::vector<std::string> Values(const std::string& key) const {
    std::vector<std::string> values;
    for (const std::string& entry : published) {
      if (entry.starts_with(key + "=")) values.push_back(entry.substr(key.size() + 1));
    }
    return values;
  }
  // The last `count` published entries.
  std::vector<std::string> Tail(std::size_t count) const {
    const std::size_t from = published.size() > count ? published.size() - count : 0;
    return {published.begin() + static_cast<std::ptrdiff_t>(from), published.end()};
  }

  std::vector<std::string> published;
  bool refusePublished = false;  // the published entries cannot be written
  bool refuseAll = false;        // nothing can be written

 private:
  SettingsStore& inner_;
};

}  // namespace kestrova::testing
