// INI-file back-end of the settings store: finding each application's folder and file without
// regard to case, and reading and writing one entry of it.
#include "app/ini_settings_store.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "app/ini_text.h"
#include "app/settings_file_io.h"

namespace kestrova {
namespace {

// The name becomes one folder name below the root, so whatever would change the path's depth is
// refused: "." would mean the root itself, ".." its parent, and "a/b" two levels. A NUL would end
// the path early in system calls.
bool IsValidApplication(std::string_view application) {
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

// The slash is added only where it is missing: "/r/App" and "/r/App/" both give "/r/App/App.ini".
// An empty folder gives the bare name.
std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path += name;
  return path;
}

// The entry of `folder` named `name` without regard to case, preferring the exact spelling. On
// Windows the file system folds case itself, so the listing comes first for the spelling on disk.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name,
                                                 bool wantFolder) {
  const std::filesystem::path exact = std::filesystem::path(folder) / std::string(name);
  const auto exactExists = [&] {
    std::error_code error;
    auto status = std::filesystem::status(exact, error);
    return !error && (wantFolder ? std::filesystem::is_directory(status)
                                 : std::filesystem::exists(status));
  };
#ifndef _WIN32
  // Trying the exact name first saves the listing, and settles the choice where two entries differ
  // only in case.
  if (exactExists()) return exact.string();
#endif
  std::error_code error;
  // A missing or unreadable folder sets the error instead of throwing, so the loop is skipped and
  // the search ends as not found. Among several spellings that match, the first one listed wins,
  // and the listing has no fixed order.
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    if (!EqualsIgnoringAsciiCase(entry.path().filename().string(), name)) continue;
    std::error_code kindError;
    bool isFolder = entry.is_directory(kindError);
    // An entry of the wrong kind, or one whose kind cannot be told, is passed over and the search
    // goes on.
    if (!kindError && isFolder == wantFolder) return entry.path().string();
  }
#ifdef _WIN32
  if (exactExists()) return exact.string();
#endif
  return std::nullopt;
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::filesystem::path root,
                                   std::vector<std::string> unflushedApplications)
    : root_(std::move(root)), unflushedApplications_(std::move(unflushedApplications)) {}

// An application is durable unless it was listed at construction. Case is ignored because
// differently cased names can lead to the same file.
bool IniSettingsStore::IsDurable(std::string_view application) const {
  return std::none_of(unflushedApplications_.begin(), unflushedApplications_.end(),
                      [&](const std::string& name) { return EqualsIgnoringAsciiCase(name, application); });
}

// The match is exact, so "App" and "app" are remembered separately even when they share a file.
// The pointer leads into locations_ and is good only until the next Remember or Forget; callers
// hold mutex_.
const IniSettingsStore::Location* IniSettingsStore::Remembered(
    std::string_view application) const {
  for (const Location& location : locations_) {
    if (location.application == application) return &location;
  }
  return nullptr;
}

// Forgetting first keeps at most one location per application. The argument must not be an element
// of locations_, since Forget would erase it before it is copied.
void IniSettingsStore::Remember(const Location& location) const {
  Forget(location.application);
  locations_.push_back(location);
}

void IniSettingsStore::Forget(std::string_view application) const {
  std::erase_if(locations_, [&](const Location& location) {
    return location.application == application;
  });
}

// Finds the folder, then the file in it. Without create, nothing on disk changes and a missing
// folder gives nullopt; with it, the root and the folder are made as needed, but never the file.
std::optional<IniSettingsStore::Location> IniSettingsStore::Resolve(std::string_view application,
                                                                    bool create,
                                                                    bool durable) const {
  if (!IsValidApplication(application)) return std::nullopt;
  const std::filesystem::path rootFolder = root_.empty() ? std::filesystem::path(".") : root_;
  const std::string root = rootFolder.string();
  std::optional<std::string> folder = FindEntryIgnoringCase(root, application, true);
  if (!folder) {
    if (!create) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(rootFolder, error);
    if (error) return std::nullopt;
    std::filesystem::path made = rootFolder / std::string(application);
    // create_directory also returns false when the folder is already there, for instance just made
    // by another process, so only a path that is still no folder counts as failure.
    if (!std::filesystem::create_directory(made, error) &&
        !std::filesystem::is_directory(made, error)) {
      return std::nullopt;
    }
    // The new folder's name is an entry of the root, so it is the root that is synced.
    if (durable) SyncFolder(root);
    folder = made.string();
  }
  std::string fileName = IniFileName(application);
  std::optional<std::string> file = FindEntryIgnoringCase(*folder, fileName, false);
  // A missing file is no failure: the location then names where it would be created, and the read
  // that follows reports it missing.
  return Location{std::string(application), *folder, file ? *file : Join(*folder, fileName)};
}

std::filesystem::path IniSettingsStore::FileFor(std::string_view application) const {
  try {
    std::lock_guard lock(mutex_);
    if (const Location* location = Remembered(application)) return location->file;
    if (auto location = Resolve(application, false, false)) return location->file;
    // With nothing found, the path the file would have is returned, so the result need not exist.
    return root_ / std::string(application) / IniFileName(application);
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
    // Starting as missing sends a first read, with no location remembered, down the same path as a
    // file that has vanished.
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
      // Only a file that was really read is remembered, so one that appears later, in whatever
      // case, is still searched for.
      if (result == FileReadResult::kRead) Remember(*location);
    }
    if (result != FileReadResult::kRead) return std::string(defaultText);
    auto value = FindIniValue(text, section, key);
    // The default stands in only for an absent entry; an entry holding an empty string is returned
    // as empty.
    return value ? *std::move(value) : std::string(defaultText);
  } catch (...) {
    return std::string(defaultText);
  }
}

bool IniSettingsStore::WriteSetting(std::string_view application, std::string_view section,
                                    std::string_view key, std::string_view text) {
  try {
    if (!IsValidIniSection(section) || !IsValidIniKey(key)) return false;
    bool durable = IsDurable(application);
    // The lock spans the read, the change and the replacement, so two threads using this store
    // cannot drop each other's entries.
    std::lock_guard lock(mutex_);
    std::string fileText;
    // The first pass trusts a remembered location. If its file or folder has gone, the second
    // resolves afresh and creates what is needed. With nothing remembered, the first pass does
    // that already and its result is final.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Location* remembered = attempt == 0 ? Remembered(application) : nullptr;
      std::optional<Location> resolved;
      if (!remembered) {
        Forget(application);
        resolved = Resolve(application, true, durable);
        if (!resolved) return false;
      }
      // The reference may point into locations_, so that list must not change before the write is
      // done; Remember runs only when the location is the local one.
      const Location& location = remembered ? *remembered : *resolved;
      unsigned mode = NewFileMode();
      FileReadResult result = ReadWholeFile(location.file, fileText, mode);
      if (result == FileReadResult::kFailed) return false;  // never overwrite what could not be read
      if (result == FileReadResult::kMissing && remembered) continue;
      std::string updated = SetIniValue(fileText, section, key, text);
      // A file that holds this value already is left alone: a reader sees the same either way,
      // and the measurement loop publishes an unchanged level on most passes.
      const bool holdsItAlready = result == FileReadResult::kRead && updated == fileText;
      bool folderMissing = false;
      if (holdsItAlready || ReplaceFileAtomically(location.folder, location.file, updated, mode,
                                                  durable, folderMissing)) {
        if (!remembered) Remember(location);
        return true;
      }
      // Another pass helps only when a remembered folder has vanished; any other failure, or one
      // at a location just resolved, is final.
      if (!folderMissing || !remembered) return false;
    }
    return false;
  } catch (...) {
    return false;
  }
}

// The order is XDG_CONFIG_HOME, then .config under HOME, then the current folder, then ".". With
// XDG_CONFIG_HOME set to "conf" and HOME to /home/u, the result is /home/u/.config.
std::filesystem::path DefaultSettingsRoot() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored, like an empty one.
  if (configHome != nullptr && configHome[0] == '/') return configHome;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::filesystem::path(home) / ".config";
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::filesystem::path(".") : current;
}

}  // namespace kestrova
