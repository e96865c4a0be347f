// The registry back-end of the settings store on Windows: where and how entries are kept, case,
// defaults, non-ASCII text, and that another program reads a write at once.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_store.h"

namespace kestrova {
namespace {

// Writes entries through the platform's settings store and looks at them from three sides: through
// the store again, straight through the registry API, and through reg.exe as a separate process.
// The direct look matters because a store that garbled names or text the same way in both
// directions would still agree with itself. Each test goes through the fixture, which names an
// application key after the process id and clears it before and after the test.
const std::wstring kBranch = L"Software\\VB and VBA Program Settings\\";

// The raw value as the registry holds it: its type and its UTF-16 text.
struct RawValue {
  DWORD type = REG_NONE;
  std::wstring text;
};

// Gives nothing both when the key cannot be opened and when the value cannot be read, so a caller
// must check the result before using it. A value larger than the 1024-character buffer also counts
// as unreadable.
std::optional<RawValue> QueryRaw(const std::wstring& keyPath, const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  RawValue raw;
  std::vector<wchar_t> data(1024);
  // The size is in bytes, going in as the buffer's capacity and coming back as the length of the
  // data. "-12.3" stored with its terminator comes back as 12 bytes, so 6 characters, and 5 once
  // the null is dropped below.
  DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &raw.type,
                                       reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  raw.text.assign(data.data(), size / sizeof(wchar_t));
  while (!raw.text.empty() && raw.text.back() == L'\0') raw.text.pop_back();
  return raw;
}

bool KeyExists(const std::wstring& keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// What another program prints: runs the command line and returns its standard output.
std::string RunAndCapture(std::wstring commandLine) {
  // The pipe's handles must be inheritable for the child to write to it; the read end is then
  // taken out again, as only this process reads.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return "<no pipe>";
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line it is given, which is why the function takes
  // its own copy of the string.
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  // This process must let go of its write end before reading. While it held one, the pipe would
  // never report its end and the loop below would wait forever after the child had exited.
  CloseHandle(writeEnd);
  std::string output;
  if (started) {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      output.append(buffer, count);
    }
    // Waiting comes after the reading: a child that filled the pipe while nobody read it would
    // block and never exit.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    output = "<reg.exe did not start>";
  }
  CloseHandle(readEnd);
  return output;
}

// Each test works below an application of its own, removed afterwards.
class RegistrySettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string id = std::to_string(GetCurrentProcessId());
    application_ = "KestrovaStoreTest" + id;
    applicationKey_ = kBranch + L"KestrovaStoreTest" + std::to_wstring(GetCurrentProcessId());
    // Clears what an earlier run with the same process id may have left. The key is usually
    // absent, so the result is not checked.
    RegDeleteTreeW(HKEY_CURRENT_USER, applicationKey_.c_str());
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, applicationKey_.c_str()); }

  // The program's own store on this platform.
  std::unique_ptr<SettingsStore> storePointer_ = CreatePlatformSettingsStore();
  // Bound to the object storePointer_ owns, so it must stay declared after it: members are
  // initialised in the order of declaration.
  SettingsStore& store_ = *storePointer_;
  std::string application_;
  std::wstring applicationKey_;
};

TEST_F(RegistrySettingsStoreTest, EntriesAreRegSzUnderTheApplicationAndSection) {
  ASSERT_TRUE(store_.WriteSetting(application_, "Settings", "Reading", "-12.3"));
  const std::optional<RawValue> raw = QueryRaw(applicationKey_ + L"\\Settings", L"Reading");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(raw->text, L"-12.3");
}

TEST_F(RegistrySettingsStoreTest, NamesMatchWithoutRegardToCaseAtAllThreeLevels) {
  ASSERT_TRUE(store_.WriteSetting(application_, "Settings", "CommPort", "5"));
  std::string upperApplication = application_;
  // The cast to unsigned char comes first because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upperApplication) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string application;
    const char* section;
    const char* key;
  } reads[] = {
      {upperApplication, "Settings", "CommPort"},
      {application_, "SETTINGS", "CommPort"},
      {application_, "Settings", "Commport"},
      {upperApplication, "settings", "COMMPORT"},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.application + "\\" + read.section + "\\" + read.key);
    EXPECT_EQ(store_.ReadSetting(read.application, read.section, read.key, "none"), "5");
  }
  // A write under other spelling replaces the one entry rather than adding a second.
  ASSERT_TRUE(store_.WriteSetting(upperApplication, "settings", "COMMPORT", "7"));
  // Read under the first spelling, the new value shows that both spellings reach the same entry.
  EXPECT_EQ(store_.ReadSetting(application_, "Settings", "CommPort", "none"), "7");
}

TEST_F(RegistrySettingsStoreTest, MissingEntryGivesTheDefaultAndCreatesNothing) {
  // With this one entry in place, each read below misses at a single level: the application, the
  // section or the key.
  ASSERT_TRUE(store_.WriteSetting(application_, "Settings", "Present", "here"));
  const struct {
    std::string application;
    const char* section;
    const char* key;
  } reads[] = {
      {application_ + "Other", "Settings", "Present"},
      {application_, "Other", "Present"},
      {application_, "Settings", "Absent"},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.application + "\\" + read.section + "\\" + read.key);
    EXPECT_EQ(store_.ReadSetting(read.application, read.section, read.key, "fallback"), "fallback");
  }
  // A read that created keys on its way would leave these two behind, though it still returned the
  // default.
  EXPECT_FALSE(KeyExists(applicationKey_ + L"Other"));
  EXPECT_FALSE(KeyExists(applicationKey_ + L"\\Other"));
}

TEST_F(RegistrySettingsStoreTest, NonAsciiNamesAndValuesRoundTripAsUtf8) {
  const std::string section = "R\xC3\xA9glages";  // "Réglages"
  // The literal is split because a \x escape takes in every hex digit that follows, and the final
  // "e" is one.
  const std::string key =
      "Gr\xC3\xB6\xC3\x9F"
      "e";                                                                     // "Größe"
  const std::string value = "\xCE\xA9 5 \xC2\xB5W \xE2\x80\x93 \xE6\xB8\xAC";  // "Ω 5 µW – 測"
  ASSERT_TRUE(store_.WriteSetting(application_, section, key, value));
  EXPECT_EQ(store_.ReadSetting(application_, section, key, ""), value);
  // The registry holds the letters themselves, not their bytes in some code page.
  const std::optional<RawValue> raw =
      QueryRaw(applicationKey_ + L"\\R\u00E9glages", L"Gr\u00F6\u00DFe");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->text, L"\u03A9 5 \u00B5W \u2013 \u6E2C");
}

TEST_F(RegistrySettingsStoreTest, AnotherProgramReadsAWriteAtOnce) {
  const std::wstring query =
      L"reg.exe query \"HKEY_CURRENT_USER\\" + applicationKey_ + L"\\Settings\" /v Reading";
  // The second value shows that reg.exe sees the replacement too, and not just the first write.
  for (const char* reading : {"-12.3", "-7.0"}) {
    ASSERT_TRUE(store_.WriteSetting(application_, "Settings", "Reading", reading));
    const std::string output = RunAndCapture(query);
    // reg.exe puts four spaces between type and value, so matching both together ties the number
    // to the entry's own line.
    EXPECT_NE(output.find(std::string("REG_SZ    ") + reading), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace kestrova
