// Windows back-end of the settings store: reads and writes REG_SZ values below the current
// user's application-settings branch, converting between UTF-8 and UTF-16.
#ifdef _WIN32

#include "settings/registry_settings_store.h"

#include <windows.h>

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrova {
namespace {

// Serves each read or write with its own registry key, opened for that call and closed by
// KeyHandle, so no state is kept between calls. KeyPath checks and joins the names, Widen and
// Narrow convert between the callers' UTF-8 and the registry's UTF-16, and QueryString fetches the
// data. Failures and exceptions become the default text on reading and false on writing.
constexpr wchar_t kBranch[] = L"Software\\VB and VBA Program Settings\\";

// Nothing means that the conversion failed, while an empty text gives an empty string.
std::optional<std::wstring> Widen(std::string_view text) {
  // Answered here because MultiByteToWideChar treats a length of 0 as an error.
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int length = static_cast<int>(text.size());
  // The first call only measures. With an explicit length no terminator is counted: the two bytes
  // of "é" give 1.
  int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (wideLength <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), wideLength) != wideLength) {
    return std::nullopt;
  }
  return wide;
}

// Measures and then converts, as Widen does; one UTF-16 unit can become up to three bytes, as "€"
// does.
std::optional<std::string> Narrow(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int length = static_cast<int>(wide.size());
  int narrowLength =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (narrowLength <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(narrowLength), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), narrowLength, nullptr,
                          nullptr) != narrowLength) {
    return std::nullopt;
  }
  return text;
}

// A backslash would make a deeper key, so application and section must be single names.
bool IsKeyName(std::string_view name) {
  // The path is passed on as a C string, so a NUL would cut it short and address another key.
  return !name.empty() && name.find('\\') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// An empty value name would address the key's default value.
bool IsValueName(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos;
}

std::optional<std::wstring> KeyPath(std::string_view application, std::string_view section) {
  // Checking the UTF-8 bytes is enough, since neither character occurs inside a multi-byte
  // sequence.
  if (!IsKeyName(application) || !IsKeyName(section)) return std::nullopt;
  auto wideApplication = Widen(application);
  auto wideSection = Widen(section);
  if (!wideApplication || !wideSection) return std::nullopt;
  std::wstring path(kBranch);
  path += *wideApplication;
  path += L'\\';
  path += *wideSection;
  return path;
}

class KeyHandle {
 public:
  KeyHandle() = default;
  // A copy would close the same key a second time.
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // For one open or create call per handle: a second would overwrite the first key without closing
  // it.
  HKEY* Receive() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

std::optional<std::string> QueryString(HKEY key, const std::wstring& name) {
  // Short values fit at once: 256 bytes hold 128 UTF-16 units, terminator included.
  std::vector<BYTE> data(256);
  // Another program may keep enlarging the value, so the retries are limited.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0;
    // Set on each pass, because the call replaces the buffer size with the data size.
    DWORD size = static_cast<DWORD>(data.size());
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      // The value grew between calls, or the buffer was too small: take the size it asks for.
      data.resize(static_cast<std::size_t>(size) + sizeof(wchar_t));
      continue;
    }
    // REG_EXPAND_SZ text is returned as stored, with names such as %PATH% not expanded.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // The stored data need not end in a terminator, and may end in several.
    std::size_t count = static_cast<std::size_t>(size) / sizeof(wchar_t);
    // Whole units only: 5 bytes of data give 2 units and the odd byte is dropped.
    std::wstring wide(count, L'\0');
    std::memcpy(wide.data(), data.data(), count * sizeof(wchar_t));
    while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
    return Narrow(wide);
  }
  return std::nullopt;
}

}  // namespace

std::string RegistrySettingsStore::ReadSetting(std::string_view application,
                                               std::string_view section, std::string_view key,
                                               std::string_view defaultText) const {
  try {
    auto path = KeyPath(application, section);
    auto name = Widen(key);
    if (!path || !name || !IsValueName(key)) return std::string(defaultText);
    KeyHandle handle;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, KEY_QUERY_VALUE, handle.Receive()) !=
        ERROR_SUCCESS) {
      return std::string(defaultText);
    }
    auto value = QueryString(handle.Get(), *name);
    // A stored empty value is returned as empty; the default stands only for a value that could
    // not be had.
    return value ? *value : std::string(defaultText);
  } catch (...) {
    return std::string(defaultText);
  }
}

bool RegistrySettingsStore::WriteSetting(std::string_view application, std::string_view section,
                                         std::string_view key, std::string_view text) {
  try {
    auto path = KeyPath(application, section);
    auto name = Widen(key);
    auto value = Widen(text);
    // Checked before the key is created, so a refused entry leaves no empty key behind.
    if (!path || !name || !value || !IsValueName(key)) return false;
    // REG_SZ data is counted in bytes and includes the terminator.
    std::size_t bytes = (value->size() + 1) * sizeof(wchar_t);
    // The API takes the size as a DWORD. For "abc" it is (3 + 1) * 2 = 8 bytes.
    if (bytes > static_cast<std::size_t>(MAXDWORD)) return false;
    KeyHandle handle;
    // Opens the key or creates it along with any missing parents, so a first write needs no
    // preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, handle.Receive(), nullptr) != ERROR_SUCCESS) {
      return false;
    }
    return RegSetValueExW(handle.Get(), name->c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value->c_str()),
                          static_cast<DWORD>(bytes)) == ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

}  // namespace kestrova

#endif  // _WIN32
