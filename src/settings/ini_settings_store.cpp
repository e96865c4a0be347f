// INI-file back-end of the settings store: finding each application's folder and file without
// regard to case, and reading and writing one entry of it.
#include "settings/ini_settings_store.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "settings/ini_text.h"
#include "settings/settings_file_io.h"
#include "settings/utf8_path.h"

namespace kestrova {
namespace {

// Maps an application name to a folder and an INI file below the root, then reads or edits one
// entry of that file. ReadSetting and WriteSetting lock mutex_, try the location kept in
// locations_ and fall back to Resolve, which searches the disk. The text then goes through
// FindIniValue or SetIniValue, and a change replaces the whole file. Remembered, Remember and
// Forget do not lock, so their caller must hold mutex_. An exception ends as the default text,
// false or an empty path.
bool IsValidApplication(std::string_view application) {
  // An empty name or "." would put the file in the root itself, and ".." would climb to the root's
  // parent.
  if (application.empty() || application == "." || application == "..") return false;
  return std::none_of(application.begin(), application.end(), [](char c) {
    return c == '/' || c == '\0'
#ifdef _WIN32
           || c == '\\' || c == ':'
#endif
        ;
  });
}

std::string IniFileName(std::string_view application) {
  std::string name(application);
  name += ".ini";
  return name;
}

// The entry of `folder` named `name` without regard to case, preferring the exact spelling. On
// Windows the file system folds case itself, so the listing comes first for the spelling on disk.
std::optional<std::filesystem::path> FindEntryIgnoringCase(const std::filesystem::path& folder,
                                                           std::string_view name, bool wantFolder) {
  const std::filesystem::path exact = folder / PathFromUtf8(name);
  const auto exactExists = [&] {
    std::error_code error;
    auto status = std::filesystem::status(exact, error);
    return !error &&
           (wantFolder ? std::filesystem::is_directory(status) : std::filesystem::exists(status));
  };
#ifndef _WIN32
  // With both "App" and "app" on disk, a request for "app" must get "app" and not whichever the
  // listing yields first.
  if (exactExists()) return exact;
#endif
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // A folder that cannot be opened or listed further ends the loop through `error` instead of
  // throwing.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    if (!EqualsIgnoringAsciiCase(Utf8FromPath(entry.path().filename()), name)) continue;
    std::error_code kindError;
    bool isFolder = entry.is_directory(kindError);
    // The kind must match too, so a plain file named like the application is passed over and the
    // search goes on.
    if (!kindError && isFolder == wantFolder) return entry.path();
  }
#ifdef _WIN32
  // Catches names that the file system treats as equal but ASCII folding does not, such as two
  // cases of an accented letter.
  if (exactExists()) return exact;
#endif
  return std::nullopt;
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::filesystem::path root,
                                   std::vector<std::string> unflushedApplications)
    : root_(std::move(root)), unflushedApplications_(std::move(unflushedApplications)) {}

// Reads only unflushedApplications_, which is set in the constructor and not changed later, so
// WriteSetting can call it before taking the lock.
bool IniSettingsStore::IsDurable(std::string_view application) const {
  return std::none_of(
      unflushedApplications_.begin(), unflushedApplications_.end(),
      [&](const std::string& name) { return EqualsIgnoringAsciiCase(name, application); });
}

// Compares the exact spelling, so "App" and "app" get separate entries even when they lead to the
// same file. The pointer goes into locations_ and is void after Remember or Forget changes the
// list.
IniSettingsStore::Location* IniSettingsStore::Remembered(std::string_view application) const {
  for (Location& location : locations_) {
    if (location.application == application) return &location;
  }
  return nullptr;
}

// Forgetting first keeps at most one entry per spelling. `location` must not be an element of
// locations_, since Forget would remove it before it is copied.
void IniSettingsStore::Remember(const Location& location) const {
  Forget(location.application);
  locations_.push_back(location);
}

void IniSettingsStore::Forget(std::string_view application) const {
  std::erase_if(locations_,
                [&](const Location& location) { return location.application == application; });
}

// Builds a fresh Location with no kept text and does not store it: the caller decides whether to
// Remember it.
std::optional<IniSettingsStore::Location> IniSettingsStore::Resolve(std::string_view application,
                                                                    bool create,
                                                                    bool durable) const {
  if (!IsValidApplication(application)) return std::nullopt;
  // An empty path can be neither listed nor created, so an empty root is searched as the current
  // folder.
  const std::filesystem::path root = root_.empty() ? std::filesystem::path(".") : root_;
  std::optional<std::filesystem::path> folder = FindEntryIgnoringCase(root, application, true);
  if (!folder) {
    if (!create) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(root, error);
    if (error) return std::nullopt;
    std::filesystem::path made = root / PathFromUtf8(application);
    // create_directory also returns false when the folder exists already, so one made by another
    // process since the search is accepted here.
    if (!std::filesystem::create_directory(made, error) &&
        !std::filesystem::is_directory(made, error)) {
      return std::nullopt;
    }
    // The new folder is an entry of the root, so a durable write has to sync the root as well.
    if (durable) SyncFolder(root);
    folder = std::move(made);
  }
  const std::string fileName = IniFileName(application);
  std::optional<std::filesystem::path> file = FindEntryIgnoringCase(*folder, fileName, false);
  Location location;
  location.application = std::string(application);
  // A missing file takes the requested spelling inside the folder as found: "meter" with a folder
  // "Meter" gives Meter/meter.ini.
  location.file = file ? *std::move(file) : *folder / PathFromUtf8(fileName);
  // Moved last, because the line above still needs the folder.
  location.folder = *std::move(folder);
  return location;
}

// Creates and remembers nothing. When the folder is not found, the result is the path put together
// from the name as given.
std::filesystem::path IniSettingsStore::FileFor(std::string_view application) const {
  try {
    std::lock_guard lock(mutex_);
    if (const Location* location = Remembered(application)) return location->file;
    if (auto location = Resolve(application, false, false)) return location->file;
    return root_ / PathFromUtf8(application) / PathFromUtf8(IniFileName(application));
  } catch (...) {
    return {};
  }
}

std::string IniSettingsStore::ReadSetting(std::string_view application, std::string_view section,
                                          std::string_view key,
                                          std::string_view defaultText) const {
  try {
    std::lock_guard lock(mutex_);
    std::string text;
    unsigned mode = 0;
    // Starting as missing sends an application with no remembered location down the same path as
    // one whose file has vanished.
    FileReadResult result = FileReadResult::kMissing;
    if (const Location* location = Remembered(application)) {
      result = ReadWholeFile(location->file, text, mode);
    }
    if (result == FileReadResult::kMissing) {
      // Not found where it was: look again, as the folder or file may have been replaced.
      Forget(application);
      auto location = Resolve(application, false, false);
      if (!location) return std::string(defaultText);
      result = ReadWholeFile(location->file, text, mode);
      // Only a location whose file was really read is kept.
      if (result == FileReadResult::kRead) Remember(*location);
    }
    // A read failure other than a missing file ends here without a new search when the location
    // was remembered.
    if (result != FileReadResult::kRead) return std::string(defaultText);
    auto value = FindIniValue(text, section, key);
    return value ? *std::move(value) : std::string(defaultText);
  } catch (...) {
    return std::string(defaultText);
  }
}

bool IniSettingsStore::WriteSetting(std::string_view application, std::string_view section,
                                    std::string_view key, std::string_view text) {
  try {
    // Checked before Resolve, so a refused name does not leave a new folder behind.
    if (!IsValidIniSection(section) || !IsValidIniKey(key)) return false;
    bool durable = IsDurable(application);
    std::lock_guard lock(mutex_);
    std::string fileText;
    // The second pass runs only when a remembered location turned out to be stale, and it searches
    // the disk afresh.
    for (int attempt = 0; attempt < 2; ++attempt) {
      Location* remembered = attempt == 0 ? Remembered(application) : nullptr;
      std::optional<Location> resolved;
      if (!remembered) {
        Forget(application);
        resolved = Resolve(application, true, durable);
        if (!resolved) return false;
      }
      // Refers either to the element in locations_ or to the local result. Changes to the local
      // one last only if Remember copies it in.
      Location& location = remembered ? *remembered : *resolved;
      unsigned mode = NewFileMode();
      FileReadResult result = FileReadResult::kRead;
      const std::string* current = &fileText;  // what the file holds now
      if (location.lastRead && CurrentStamp(location.file) == location.lastRead->stamp) {
        current = &location.lastRead->text;
        mode = location.lastRead->stamp.mode;
      } else {
        // Dropped before reading, so that a failed read does not leave outdated text behind.
        location.lastRead.reset();
        std::optional<FileStamp> stamp;
        result = ReadWholeFile(location.file, fileText, mode, &stamp);
        // Never overwrite what could not be read.
        if (result == FileReadResult::kFailed) return false;
        // A remembered file that is gone may now exist under another spelling, so look again. For
        // a location just resolved, missing means the file is to be created.
        if (result == FileReadResult::kMissing && remembered) continue;
        if (stamp) location.lastRead = StampedText{fileText, *stamp};
      }
      // `current` may point into lastRead, so the new text is built and compared before lastRead
      // is reset below.
      std::string updated = SetIniValue(*current, section, key, text);
      // A file that holds this value already is left alone: a reader sees the same either way,
      // and the measurement loop publishes an unchanged level on most passes.
      if (result == FileReadResult::kRead && updated == *current) {
        if (!remembered) Remember(location);
        return true;
      }
      // A stamp of this store's own write would not show a change made in the same clock tick:
      // the next write reads the file again.
      location.lastRead.reset();
      // Done once per kept location. A location that was forgotten and resolved again starts with
      // the flag unset.
      if (!location.staleTemporariesRemoved) {
        RemoveStaleTemporaries(location.folder, location.file);
        location.staleTemporariesRemoved = true;
      }
      bool folderMissing = false;
      if (ReplaceFileAtomically(location.folder, location.file, updated, mode, durable,
                                folderMissing)) {
        if (!remembered) Remember(location);
        return true;
      }
      // Only a remembered folder that has disappeared is worth a second pass; it will be searched
      // for again and created if needed.
      if (!folderMissing || !remembered) return false;
    }
    return false;
  } catch (...) {
    return false;
  }
}

std::filesystem::path DefaultSettingsRoot() {
#ifdef _WIN32
  // The wide environment: the narrow one is in the ANSI code page.
  const wchar_t* configHome = ::_wgetenv(L"XDG_CONFIG_HOME");
  const wchar_t* home = ::_wgetenv(L"HOME");
#else
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
#endif
  // A relative XDG_CONFIG_HOME is to be ignored, like an empty one.
  if (configHome != nullptr && std::filesystem::path(configHome).is_absolute()) return configHome;
  // HOME need only be non-empty: /home/user gives /home/user/.config.
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".config";
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : current;
}

}  // namespace kestrova
