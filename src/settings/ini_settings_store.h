// INI-file back-end of the settings store: one file <root>/<Application>/<Application>.ini per
// application, one [group] per section. Each write replaces the file atomically; a write that
// would leave the file as it is replaces nothing. The text rules are in ini_text.h.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_file_io.h"
#include "settings/settings_store.h"

namespace kestrova {

class IniSettingsStore final : public SettingsStore {
 public:
  // Applications named in `unflushedApplications` are rewritten atomically but not forced to
  // disk on every write (the published live reading); all others are made durable. Application
  // names are UTF-8 text and become folder and file names as such (a root given as text is
  // turned into a path with PathFromUtf8).
  explicit IniSettingsStore(std::filesystem::path root,
                            std::vector<std::string> unflushedApplications = {
                                std::string(kPublishedApplication)});

  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override;
  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override;

  // The file that holds an application's entries.
  std::filesystem::path FileFor(std::string_view application) const;

 private:
  struct StampedText {
    std::string text;
    FileStamp stamp;
  };
  struct Location {
    std::string application;
    std::filesystem::path folder;
    std::filesystem::path file;
    // Whether this store has cleared the folder of temporaries that dead writers left.
    bool staleTemporariesRemoved = false;
    // The text last read for a write, kept only with a stamp that any later change to the file
    // alters: while the file's stamp is that one, it holds this text and a write spares the
    // read. Reads always read the file.
    std::optional<StampedText> lastRead;
  };

  // Finds the application's folder and file without regard to case; with `create`, makes the
  // folder when there is none. The file itself need not exist yet.
  std::optional<Location> Resolve(std::string_view application, bool create, bool durable) const;
  Location* Remembered(std::string_view application) const;
  void Remember(const Location& location) const;
  void Forget(std::string_view application) const;
  bool IsDurable(std::string_view application) const;

  std::filesystem::path root_;
  std::vector<std::string> unflushedApplications_;
  // Where the files are is remembered; what they hold only as `lastRead` says.
  mutable std::mutex mutex_;
  mutable std::vector<Location> locations_;
};

// Where the INI store lives: $XDG_CONFIG_HOME, else $HOME/.config, else the current folder.
std::filesystem::path DefaultSettingsRoot();

}  // namespace kestrova
