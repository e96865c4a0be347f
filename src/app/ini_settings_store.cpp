// INI-file back-end of the settings store: parsing and rewriting of the file text, and the
// lookup, read and atomic replacement of the files themselves.
#include "app/ini_settings_store.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fstream>
#include <iterator>
#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrova {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the file. `end` stops before "\r\n" or "\n", `next` is where the next line begins.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

enum class LineKind { kOther, kGroup, kEntry };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;        // group or key name, trimmed
  std::size_t valueBegin = 0;   // entries: offset in the file of the value after '=' and blanks
  std::string_view rawValue;    // entries: the value text, trimmed
};

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kBom.size()) == kBom) position_ = kBom.size();
  }

  bool Next(Line& line) {
    if (position_ >= text_.size()) return false;
    line.begin = position_;
    std::size_t newline = text_.find('\n', position_);
    if (newline == std::string_view::npos) {
      line.end = line.next = text_.size();
    } else {
      line.end = newline;
      line.next = newline + 1;
    }
    if (line.end > line.begin && text_[line.end - 1] == '\r') --line.end;
    position_ = line.next;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

ParsedLine ParseLine(std::string_view text, const Line& line) {
  ParsedLine parsed;
  std::string_view content = text.substr(line.begin, line.end - line.begin);
  std::string_view trimmed = TrimBlanks(content);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return parsed;
  if (trimmed.front() == '[') {
    std::string_view name = trimmed.substr(1);
    name = name.substr(0, name.find(']'));
    parsed.kind = LineKind::kGroup;
    parsed.name = TrimBlanks(name);
    return parsed;
  }
  std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return parsed;
  std::size_t valueBegin = equals + 1;
  while (valueBegin < content.size() && IsBlank(content[valueBegin])) ++valueBegin;
  parsed.kind = LineKind::kEntry;
  parsed.name = TrimBlanks(content.substr(0, equals));
  parsed.valueBegin = line.begin + valueBegin;
  parsed.rawValue = TrimBlanks(content.substr(valueBegin));
  return parsed;
}

bool NeedsQuoting(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '#') return true;
  return std::any_of(value.begin(), value.end(), [](char c) {
    return IsControl(c) || c == '"' || c == '\\' || c == ';';
  });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  char lower = LowerAscii(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// The quoted form decoded, or nothing when it is not well formed.
std::optional<std::string> DecodeQuoted(std::string_view raw) {
  std::string value;
  value.reserve(raw.size());
  std::size_t i = 1;
  for (;;) {
    if (i >= raw.size()) return std::nullopt;
    char c = raw[i++];
    if (c == '"') break;
    if (c != '\\') {
      value.push_back(c);
      continue;
    }
    if (i >= raw.size()) return std::nullopt;
    char escape = raw[i++];
    switch (escape) {
      case '\\': value.push_back('\\'); break;
      case '"': value.push_back('"'); break;
      case 'n': value.push_back('\n'); break;
      case 'r': value.push_back('\r'); break;
      case 't': value.push_back('\t'); break;
      case 'x': {
        if (i + 2 > raw.size()) return std::nullopt;
        int high = HexDigit(raw[i]);
        int low = HexDigit(raw[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        value.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  // After the closing quote only a comment may follow.
  std::string_view rest = TrimBlanks(raw.substr(i));
  if (!rest.empty() && rest.front() != ';' && rest.front() != '#') return std::nullopt;
  return value;
}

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

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path += name;
  return path;
}

// The entry of `folder` named `name` without regard to case, preferring the exact spelling.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name,
                                                 bool wantFolder) {
  std::error_code error;
  std::filesystem::path exact = std::filesystem::path(folder) / std::string(name);
  auto status = std::filesystem::status(exact, error);
  if (!error && (wantFolder ? std::filesystem::is_directory(status)
                            : std::filesystem::exists(status))) {
    return exact.string();
  }
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    if (!EqualsIgnoringCase(entry.path().filename().string(), name)) continue;
    std::error_code kindError;
    bool isFolder = entry.is_directory(kindError);
    if (!kindError && isFolder == wantFolder) return entry.path().string();
  }
  return std::nullopt;
}

// Ends an unterminated last line; a lone CR already there becomes CR LF rather than part of it.
void EndLastLine(std::string& text, std::string_view lineEnding) {
  if (text.empty() || text.back() == '\n') return;
  text.append(text.back() == '\r' ? std::string_view("\n") : lineEnding);
}

// ---- The files themselves. POSIX calls on the hot path; the standard library elsewhere. ----

enum class ReadResult { kRead, kMissing, kFailed };

#ifndef _WIN32

ReadResult ReadFileText(const std::string& path, std::string& text, unsigned& mode) {
  text.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::kMissing
                                                           : ReadResult::kFailed;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return ReadResult::kFailed;
  }
  mode = static_cast<unsigned>(info.st_mode & 0777);
  // One byte more than the size: a read that stops short exactly at the size is the whole
  // file (it is only ever replaced, never written in place), which spares a read to see the end.
  const auto size = static_cast<std::size_t>(info.st_size);
  text.resize(size + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(text.size() * 2);
    ssize_t count = ::read(fd, text.data() + filled, text.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return ReadResult::kFailed;
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
    if (filled == size && text.size() == size + 1) break;
  }
  ::close(fd);
  text.resize(filled);
  return ReadResult::kRead;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

bool SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Writes a new file beside the old one and renames it over, so that a reader sees either the
// old text or the new, never a part or an empty file.
bool ReplaceFile(const std::string& folder, const std::string& path, std::string_view bytes,
                 unsigned mode, bool durable, bool& folderMissing) {
  folderMissing = false;
  std::string temporary = Join(folder, ".");
  temporary += std::string_view(path).substr(path.rfind('/') + 1);
  temporary += '.';
  temporary += std::to_string(::getpid());
  temporary += ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                  static_cast<mode_t>(mode));
  if (fd < 0) {
    folderMissing = errno == ENOENT || errno == ENOTDIR;
    return false;
  }
  bool written = WriteAll(fd, bytes) && (!durable || ::fsync(fd) == 0);
  written = (::close(fd) == 0) && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return !durable || SyncFolder(folder);
}

unsigned NewFileMode() { return 0666; }

#else

ReadResult ReadFileText(const std::string& path, std::string& text, unsigned& mode) {
  text.clear();
  mode = 0;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return error ? ReadResult::kFailed : ReadResult::kMissing;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return ReadResult::kFailed;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? ReadResult::kFailed : ReadResult::kRead;
}

bool ReplaceFile(const std::string& folder, const std::string& path, std::string_view bytes,
                 unsigned, bool, bool& folderMissing) {
  static const unsigned long long tag = std::random_device{}();
  std::error_code error;
  folderMissing = !std::filesystem::is_directory(std::filesystem::path(folder), error);
  if (folderMissing) return false;
  std::filesystem::path temporary(path + "." + std::to_string(tag) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, std::filesystem::path(path), error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

bool SyncFolder(const std::string&) { return true; }
unsigned NewFileMode() { return 0; }

#endif

}  // namespace

// ---- Text ----

std::string EncodeIniValue(std::string_view value) {
  if (!NeedsQuoting(value)) return std::string(value);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size() + 8);
  encoded.push_back('"');
  for (char c : value) {
    switch (c) {
      case '\\': encoded += "\\\\"; break;
      case '"': encoded += "\\\""; break;
      case '\n': encoded += "\\n"; break;
      case '\r': encoded += "\\r"; break;
      case '\t': encoded += "\\t"; break;
      default:
        if (IsControl(c)) {
          auto byte = static_cast<unsigned char>(c);
          encoded += "\\x";
          encoded.push_back(kHex[byte >> 4]);
          encoded.push_back(kHex[byte & 0xF]);
        } else {
          encoded.push_back(c);
        }
    }
  }
  encoded.push_back('"');
  return encoded;
}

std::string DecodeIniValue(std::string_view raw) {
  if (!raw.empty() && raw.front() == '"') {
    if (auto decoded = DecodeQuoted(raw)) return *std::move(decoded);
  }
  return std::string(raw);
}

bool IsValidIniSection(std::string_view section) {
  return !section.empty() && !IsBlank(section.front()) && !IsBlank(section.back()) &&
         std::none_of(section.begin(), section.end(),
                      [](char c) { return IsControl(c) || c == ']'; });
}

bool IsValidIniKey(std::string_view key) {
  return !key.empty() && !IsBlank(key.front()) && !IsBlank(key.back()) && key.front() != '[' &&
         key.front() != ';' && key.front() != '#' &&
         std::none_of(key.begin(), key.end(), [](char c) { return IsControl(c) || c == '='; });
}

std::optional<std::string> FindIniValue(std::string_view fileText, std::string_view section,
                                        std::string_view key) {
  LineReader reader(fileText);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    ParsedLine parsed = ParseLine(fileText, line);
    if (parsed.kind == LineKind::kGroup) {
      inSection = EqualsIgnoringCase(parsed.name, section);
    } else if (inSection && parsed.kind == LineKind::kEntry &&
               EqualsIgnoringCase(parsed.name, key)) {
      return DecodeIniValue(parsed.rawValue);
    }
  }
  return std::nullopt;
}

std::string SetIniValue(std::string_view fileText, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::string encoded = EncodeIniValue(value);
  LineReader reader(fileText);
  Line line;
  bool inSection = false;
  bool inFirstSection = false;
  bool sectionSeen = false;
  std::size_t insertAt = 0;  // after the last entry (or the header) of the first matching group
  std::size_t replaceBegin = std::string_view::npos;
  std::size_t replaceEnd = 0;
  std::vector<std::pair<std::size_t, std::size_t>> duplicates;
  std::string_view lineEnding;
  while (reader.Next(line)) {
    if (lineEnding.empty() && line.next > line.end) {
      lineEnding = fileText.substr(line.end, line.next - line.end);
      if (lineEnding != "\r\n") lineEnding = "\n";
    }
    ParsedLine parsed = ParseLine(fileText, line);
    if (parsed.kind == LineKind::kGroup) {
      inSection = EqualsIgnoringCase(parsed.name, section);
      inFirstSection = inSection && !sectionSeen;
      if (inFirstSection) {
        sectionSeen = true;
        insertAt = line.next;
      }
      continue;
    }
    if (parsed.kind != LineKind::kEntry) continue;
    if (inFirstSection) insertAt = line.next;
    if (!inSection || !EqualsIgnoringCase(parsed.name, key)) continue;
    if (replaceBegin == std::string_view::npos) {
      replaceBegin = parsed.valueBegin;
      replaceEnd = line.end;
    } else {
      duplicates.emplace_back(line.begin, line.next);
    }
  }
  if (lineEnding.empty()) lineEnding = "\n";

  std::string result;
  result.reserve(fileText.size() + key.size() + encoded.size() + section.size() + 8);
  if (replaceBegin != std::string_view::npos) {
    result.append(fileText.substr(0, replaceBegin));
    result.append(encoded);
    std::size_t position = replaceEnd;
    for (const auto& [begin, end] : duplicates) {
      result.append(fileText.substr(position, begin - position));
      position = end;
    }
    result.append(fileText.substr(position));
    return result;
  }
  if (sectionSeen) {
    result.append(fileText.substr(0, insertAt));
    EndLastLine(result, lineEnding);
    result.append(key).append("=").append(encoded).append(lineEnding);
    result.append(fileText.substr(insertAt));
    return result;
  }
  result.append(fileText);
  bool hasContent = !result.empty() && std::string_view(result) != kBom;
  if (hasContent) {
    EndLastLine(result, lineEnding);
    result.append(lineEnding);
  }
  result.append("[").append(section).append("]").append(lineEnding);
  result.append(key).append("=").append(encoded).append(lineEnding);
  return result;
}

// ---- Files ----

IniSettingsStore::IniSettingsStore(std::filesystem::path root,
                                   std::vector<std::string> unflushedApplications)
    : root_(std::move(root)), unflushedApplications_(std::move(unflushedApplications)) {}

bool IniSettingsStore::IsDurable(std::string_view application) const {
  return std::none_of(unflushedApplications_.begin(), unflushedApplications_.end(),
                      [&](const std::string& name) { return EqualsIgnoringCase(name, application); });
}

const IniSettingsStore::Location* IniSettingsStore::Remembered(
    std::string_view application) const {
  for (const Location& location : locations_) {
    if (location.application == application) return &location;
  }
  return nullptr;
}

void IniSettingsStore::Remember(const Location& location) const {
  Forget(location.application);
  locations_.push_back(location);
}

void IniSettingsStore::Forget(std::string_view application) const {
  std::erase_if(locations_, [&](const Location& location) {
    return location.application == application;
  });
}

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
    if (!std::filesystem::create_directory(made, error) &&
        !std::filesystem::is_directory(made, error)) {
      return std::nullopt;
    }
    if (durable) SyncFolder(root);
    folder = made.string();
  }
  std::string fileName = IniFileName(application);
  std::optional<std::string> file = FindEntryIgnoringCase(*folder, fileName, false);
  return Location{std::string(application), *folder, file ? *file : Join(*folder, fileName)};
}

std::filesystem::path IniSettingsStore::FileFor(std::string_view application) const {
  try {
    std::lock_guard lock(mutex_);
    if (const Location* location = Remembered(application)) return location->file;
    if (auto location = Resolve(application, false, false)) return location->file;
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
    ReadResult result = ReadResult::kMissing;
    if (const Location* location = Remembered(application)) {
      result = ReadFileText(location->file, text, mode);
    }
    if (result == ReadResult::kMissing) {
      // Not found where it was: look again, as the folder or file may have been replaced.
      Forget(application);
      auto location = Resolve(application, false, false);
      if (!location) return std::string(defaultText);
      result = ReadFileText(location->file, text, mode);
      if (result == ReadResult::kRead) Remember(*location);
    }
    if (result != ReadResult::kRead) return std::string(defaultText);
    auto value = FindIniValue(text, section, key);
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
    std::lock_guard lock(mutex_);
    std::string fileText;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const Location* remembered = attempt == 0 ? Remembered(application) : nullptr;
      std::optional<Location> resolved;
      if (!remembered) {
        Forget(application);
        resolved = Resolve(application, true, durable);
        if (!resolved) return false;
      }
      const Location& location = remembered ? *remembered : *resolved;
      unsigned mode = NewFileMode();
      ReadResult result = ReadFileText(location.file, fileText, mode);
      if (result == ReadResult::kFailed) return false;  // never overwrite what could not be read
      if (result == ReadResult::kMissing && remembered) continue;
      std::string updated = SetIniValue(fileText, section, key, text);
      // A file that holds this value already is left alone: a reader sees the same either way,
      // and the measurement loop publishes an unchanged level on most passes.
      const bool holdsItAlready = result == ReadResult::kRead && updated == fileText;
      bool folderMissing = false;
      if (holdsItAlready ||
          ReplaceFile(location.folder, location.file, updated, mode, durable, folderMissing)) {
        if (!remembered) Remember(location);
        return true;
      }
      if (!folderMissing || !remembered) return false;
    }
    return false;
  } catch (...) {
    return false;
  }
}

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
