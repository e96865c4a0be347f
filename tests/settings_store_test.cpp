// Tests of the INI settings store: names without regard to case, defaults, value round trips,
// hand-edited files, failures to write, and what another process sees while it is written.
// The cases that need fork, pipes or POSIX permissions run on POSIX only; the rest also under
// Windows.
#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "settings/ini_settings_store.h"
#include "settings/ini_text.h"
#include "settings/settings_file_io.h"
#include "settings/settings_store.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Binary mode hands back CR and LF exactly as they lie on disk, which the line-ending tests
// compare byte for byte. A file that cannot be opened gives an empty text, the same as an empty
// file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Missing parent folders are made first. An existing file is cut and refilled in place, so it
// stays the same file, unlike one swapped in by a rename. The unnamed stream closes at the end of
// its statement, so the text can be read back as soon as this returns.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A path as UTF-8 text on every platform.
std::string Text(const fs::path& path) {
  // In C++20 u8string() gives char8_t text, which does not convert to std::string, so the bytes
  // are copied over one by one, unchanged.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Every path below the folder with the contents of its files, to show that nothing changed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  // A plain file standing where the folder should be is recorded under its own path. A missing
  // folder and an empty one both give an empty map, so a caller that must tell them apart has to
  // check for existence itself.
  if (fs::is_regular_file(folder)) entries[Text(folder)] = ReadFile(folder);
  if (!fs::is_directory(folder)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Whatever is not a regular file gets the "<dir>" mark without being opened. That includes a
    // FIFO, which would block ReadFile until some writer came along.
    entries[Text(entry.path())] = entry.is_regular_file() ? ReadFile(entry.path()) : "<dir>";
  }
  return entries;
}

// Lists direct children only, files and folders alike. Comparing the result with a whole set
// therefore also shows up leftovers such as temporary files or a second folder that differs only
// in case.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(Text(entry.path().filename()));
  }
  return names;
}

// A new, empty folder of its own under the system temporary folder.
fs::path MakeTemporaryFolder() {
  // Seeded once per process, so later calls continue the same sequence instead of starting it
  // again.
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path folder = fs::temp_directory_path() / ("kestrova-store-" + std::to_string(random()));
    std::error_code error;
    // create_directory gives false both for an error and for a folder that is already there. A
    // folder left by another run is thus passed over and the next random number is tried, up to
    // 100 times.
    if (fs::create_directory(folder, error)) return folder;
  }
  throw std::runtime_error("no temporary folder");
}

// Whether this user is kept out of a folder or file by its permission bits: not so for root,
// nor on Windows, where a folder's read-only attribute does not stop files being made in it.
bool PermissionsApply() {
#ifdef _WIN32
  return false;
#else
  // The effective user id is what file access is judged by, and 0 is root. Cases that depend on
  // permission bits are skipped when this returns false.
  return ::geteuid() != 0;
#endif
}

// Runs `change` as another program would: in a child process where there is fork(), with plain
// file calls, past any store.
void AsAnotherProgram(const std::function<void()>& change) {
#ifdef _WIN32
  // Without fork() the change runs in this process, and an exception from it reaches the test
  // directly.
  change();
#else
  const pid_t child = ::fork();
  // The child leaves through _exit on both paths, so it neither unwinds into the test framework's
  // copy of the run nor flushes output buffers inherited from the parent. Its exit status is not
  // looked at here: a caller has to check the file to know that the change took place.
  if (child == 0) {
    try {
      change();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
#endif
}

// Each test gets its own store root under the system temporary folder.
class IniStoreTest : public ::testing::Test {
 protected:
  // A test may have taken permissions away from the root, which would stop the removal, so the
  // owner's are added back first. The error_code overloads report failures without throwing, as an
  // exception leaving a destructor would end the whole test run.
  ~IniStoreTest() override {
    std::error_code error;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_, error);
  }

  // Must stay declared before store_: members are initialised in the order of their declaration,
  // and store_ is built from this path.
  const fs::path root_ = MakeTemporaryFolder();
  IniSettingsStore store_{root_};
};

// The first write fixes the spelling on disk. Writing "commPORT" under "SETTINGS" later changes
// the value from 5 to 7, but the file still says "[Settings]" and "CommPort", and no second folder
// appears beside "Kestrova".
TEST_F(IniStoreTest, NamesMatchWithoutRegardToCase) {
  ASSERT_TRUE(store_.WriteSetting("Kestrova", "Settings", "CommPort", "5"));
  EXPECT_EQ(store_.ReadSetting("Kestrova", "Settings", "Commport", "1"), "5");
  EXPECT_EQ(store_.ReadSetting("KESTROVA", "settings", "COMMPORT", "1"), "5");

  ASSERT_TRUE(store_.WriteSetting("kestrova", "SETTINGS", "commPORT", "7"));
  // A store built afresh on the same root has no earlier calls to remember, so the 7 has to come
  // from the file.
  EXPECT_EQ(IniSettingsStore(root_).ReadSetting("Kestrova", "Settings", "Commport", "1"), "7");
  EXPECT_EQ(Names(root_), std::set<std::string>{"Kestrova"});
  EXPECT_EQ(ReadFile(root_ / "Kestrova" / "Kestrova.ini"), "[Settings]\nCommPort=7\n");
}

// The counterpart of the test above: here the spelling comes from a file that was there first. On
// a file system that tells case apart, a store that built its path straight from the caller's name
// would make a second folder "Kestrova", which the Names checks would show.
TEST_F(IniStoreTest, ExistingFolderAndFileOfOtherCaseAreUsed) {
  WriteFile(root_ / "kestrova" / "kestrova.ini", "[settings]\ncommport=3\n");

  EXPECT_EQ(store_.ReadSetting("Kestrova", "Settings", "CommPort", "1"), "3");
  ASSERT_TRUE(store_.WriteSetting("Kestrova", "Settings", "CommPort", "4"));

  EXPECT_EQ(Names(root_), std::set<std::string>{"kestrova"});
  EXPECT_EQ(Names(root_ / "kestrova"), std::set<std::string>{"kestrova.ini"});
  EXPECT_EQ(ReadFile(root_ / "kestrova" / "kestrova.ini"), "[settings]\ncommport=4\n");
  EXPECT_EQ(store_.FileFor("Kestrova"), root_ / "kestrova" / "kestrova.ini");
}

TEST_F(IniStoreTest, MissingEntriesGiveTheDefaultAndCreateNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> setUp;
  };
  // The last two cases are near misses. "CommPort=9" stands once under another section and once
  // before any section header, and "CommPorts" merely starts with the wanted key. None of them may
  // be taken for Settings/CommPort.
  const std::vector<Case> cases = {
      {"no root folder", [](const fs::path& root) { fs::remove(root); }},
      {"empty root", [](const fs::path&) {}},
      {"empty application folder",
       [](const fs::path& root) { fs::create_directory(root / "Kestrova"); }},
      {"empty file",
       [](const fs::path& root) { WriteFile(root / "Kestrova" / "Kestrova.ini", ""); }},
      {"other section only",
       [](const fs::path& root) {
         WriteFile(root / "Kestrova" / "Kestrova.ini", "[Window]\nCommPort=9\n");
       }},
      {"other key only",
       [](const fs::path& root) {
         WriteFile(root / "Kestrova" / "Kestrova.ini", "CommPort=9\n[Settings]\nCommPorts=9\n");
       }},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // The tree is rebuilt for each case while the fixture's store_ lives on, so nothing it found
    // out in one case may show in the next.
    fs::remove_all(root_);
    fs::create_directory(root_);
    testCase.setUp(root_);
    auto before = Snapshot(root_);
    // Snapshot gives the same empty map for a missing root and an empty one, so whether the read
    // created the root is compared separately.
    bool rootExisted = fs::exists(root_);

    EXPECT_EQ(store_.ReadSetting("Kestrova", "Settings", "CommPort", "666"), "666");
    EXPECT_EQ(Snapshot(root_), before);
    EXPECT_EQ(fs::exists(root_), rootExisted);
  }
}

TEST_F(IniStoreTest, AwkwardValuesRoundTrip) {
  // The neighbours are chosen to collide: another key in the same section, and the same key in
  // another section. They are read again after each write to show that the value did not spill
  // over into them.
  WriteFile(root_ / "Kestrova" / "Kestrova.ini",
            "[Settings]\nActive=Y\nLastOpened=keep\n[Window]\nLastOpened=other\n");
  // Two literals need care when edited. The text with a NUL passes its length of 8, since a plain
  // C string would end at the NUL. The UTF-8 text is split before its "e" because a hex escape
  // swallows every hex digit that follows, and "e" is one.
  const std::vector<std::string> values = {
      "a=b",
      "==",
      "x;y",
      ";leading",
      "#hash",
      "mid#hash",
      "\"quoted\"",
      "\"",
      "\"unterminated",
      "say \"hi\"",
      "C:\\cal\\bench.cal",
      "\\",
      "\\x41\\n",
      " leading",
      "trailing ",
      "\t",
      " ",
      "line1\nline2",
      "cr\r",
      "\r\n",
      "\n[Settings]\nActive=N",
      std::string("nul\0byte", 8),
      "\x01\x1F\x7F",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x80\x93 \xE6\xB8\xA9\xE5\xBA\xA6",
      "\xFF\xFE",
      "[Settings]",
      "",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(::testing::PrintToString(value));
    // All values go to the same entry, each replacing the one before. A value with a line break
    // must therefore be stored so that its whole old form can be replaced, or remains of it would
    // pile up in the file.
    ASSERT_TRUE(store_.WriteSetting("Kestrova", "Settings", "LastOpened", value));
    EXPECT_EQ(store_.ReadSetting("Kestrova", "Settings", "LastOpened", "<none>"), value);
    EXPECT_EQ(IniSettingsStore(root_).ReadSetting("Kestrova", "Settings", "lastopened", "<none>"),
              value);
    // This is what catches a value such as "\n[Settings]\nActive=N" being written raw: its second
    // line would open a new section and its third would pass for an entry.
    EXPECT_EQ(store_.ReadSetting("Kestrova", "Settings", "Active", "<none>"), "Y");
    EXPECT_EQ(store_.ReadSetting("Kestrova", "Window", "LastOpened", "<none>"), "other");
  }
}

TEST_F(IniStoreTest, PlainValuesArePlainOnDisk) {
  struct Case {
    const char* key;
    std::string value;
    std::string line;
  };
  // Quotes appear only where the plain form would lose something. A leading blank is kept by them,
  // a backslash is doubled inside them and a line break becomes the two characters \n. In
  // "Formula=a=b" none are needed, as the first "=" ends the key.
  const std::vector<Case> cases = {
      {"Reading", "-23.5", "Reading=-23.5\n"},
      {"LastOpened", "/home/me/cal/bench.cal", "LastOpened=/home/me/cal/bench.cal\n"},
      {"Formula", "a=b", "Formula=a=b\n"},
      {"Name",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Name=Gr\xC3\xBC\xC3\x9F"
       "e\n"},
      {"Empty", "", "Empty=\n"},
      {"Blank", " x", "Blank=\" x\"\n"},
      {"Path", "C:\\cal", "Path=\"C:\\\\cal\"\n"},
      {"Lines", "a\nb", "Lines=\"a\\nb\"\n"},
  };
  for (const Case& testCase : cases) {
    ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", testCase.key, testCase.value));
  }
  std::string text = ReadFile(root_ / "QelMeter" / "QelMeter.ini");
  for (const Case& testCase : cases) {
    // Each expected line includes its line break, so the search also fails if anything follows the
    // value. The order of the entries is left open.
    EXPECT_NE(text.find(testCase.line), std::string::npos) << testCase.line << " in\n" << text;
  }
}

TEST_F(IniStoreTest, LinesEndingInCarriageReturnsAreReadAndKept) {
  // As another program left it: every line ended by a lone CR.
  const fs::path file = root_ / "QelMeter" / "QelMeter.ini";
  // Both sections hold a "Reading". If a lone CR did not count as a line end, the whole text would
  // be one line and neither section could be found.
  WriteFile(file, "[Other]\rReading=1\r[Settings]\rReading=-3.0\rActive=Y\r");

  EXPECT_EQ(store_.ReadSetting("QelMeter", "Settings", "Reading", "none"), "-3.0");
  EXPECT_EQ(store_.ReadSetting("QelMeter", "Settings", "Active", "none"), "Y");
  EXPECT_EQ(store_.ReadSetting("QelMeter", "Other", "Reading", "none"), "1");
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Reading", "-2.0"));
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Added", "1"));
  // The replaced line keeps its CR and the added entry takes the same ending, so the file does not
  // end up with mixed line ends.
  EXPECT_EQ(ReadFile(file), "[Other]\rReading=1\r[Settings]\rReading=-2.0\rActive=Y\rAdded=1\r");
}

TEST_F(IniStoreTest, NonAsciiFolderAndFileNamesAreUtf8) {
  // The root does not exist yet; the first write has to create it along with the application
  // folder.
  const fs::path root = root_ / u8"Einstellungen f\u00FCr Gr\u00FC\u00DFe \u2013 \u6E29\u5EA6";
  IniSettingsStore store(root);
  ASSERT_TRUE(store.WriteSetting("Kestrova", "Settings", "CommPort", "3"));
  EXPECT_EQ(ReadFile(root / "Kestrova" / "Kestrova.ini"), "[Settings]\nCommPort=3\n");

  // Callers pass names as UTF-8 bytes in a std::string, while the paths checked below are built
  // from u8 literals. They agree only if the store converts the name as UTF-8 and not by the local
  // code page.
  const std::string application =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  ASSERT_TRUE(store.WriteSetting(application, "Settings", "Reading", "-1.5"));
  EXPECT_EQ(store.FileFor(application), root / u8"Gr\u00FC\u00DFe" / u8"Gr\u00FC\u00DFe.ini");
  EXPECT_EQ(ReadFile(root / u8"Gr\u00FC\u00DFe" / u8"Gr\u00FC\u00DFe.ini"),
            "[Settings]\nReading=-1.5\n");

  // Found in another spelling: ASCII letters of other case around the same other letters.
  WriteFile(root / u8"M\u00EBTER" / u8"m\u00EBter.INI", "[Settings]\nActive=Y\n");
  EXPECT_EQ(store.ReadSetting("M\xC3\xABter", "Settings", "Active", "N"), "Y");
  ASSERT_TRUE(store.WriteSetting("M\xC3\xABter", "Settings", "Active", "N"));
  EXPECT_EQ(ReadFile(root / u8"M\u00EBTER" / u8"m\u00EBter.INI"), "[Settings]\nActive=N\n");
  // Had the lookup missed the folder with the capital letters, the write for the lower-case name
  // would have left a fourth entry here.
  EXPECT_EQ(Names(root), (std::set<std::string>{"Gr\xC3\xBC\xC3\x9F"
                                                "e",
                                                "Kestrova", "M\xC3\xABTER"}));
}

// Sets an environment variable to a path for the scope, then puts back what was there.
class ScopedEnvironment {
 public:
  // The old value is copied into a string at once, because the memory that getenv points to may be
  // overwritten or freed when the variable is set.
  ScopedEnvironment(const char* name, const fs::path& value) : name_(name) {
#ifdef _WIN32
    const std::wstring wide(name_.begin(), name_.end());
    if (const wchar_t* old = ::_wgetenv(wide.c_str())) saved_ = std::wstring(old);
    ::_wputenv_s(wide.c_str(), value.c_str());
#else
    if (const char* old = std::getenv(name)) saved_ = std::string(old);
    ::setenv(name, value.c_str(), 1);
#endif
  }
  ~ScopedEnvironment() {
#ifdef _WIN32
    const std::wstring wide(name_.begin(), name_.end());
    ::_wputenv_s(wide.c_str(), saved_ ? saved_->c_str() : L"");
#else
    if (saved_) {
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }
  // A copy would put the old value back a second time, at the end of its own scope, and could undo
  // a change made in between.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  // Empty when the variable was not set, so the destructor can tell "remove it" from "put this
  // text back". path::string_type is wide on Windows and narrow on POSIX, matching the two sets of
  // environment calls.
  std::optional<fs::path::string_type> saved_;
};

TEST(DefaultSettingsRoot, IsTheConfigurationFolderWhateverItsLetters) {
  const fs::path base = MakeTemporaryFolder();
  const fs::path configHome = base / u8"Konfiguration f\u00FCr \u6E29\u5EA6";
  {
    // The inner scope puts the variable back before the folder it points to is removed.
    ScopedEnvironment environment("XDG_CONFIG_HOME", configHome);
    EXPECT_EQ(DefaultSettingsRoot(), configHome);
    IniSettingsStore store(DefaultSettingsRoot());
    // Only the base folder exists so far, so the store must also make the configuration folder
    // itself.
    EXPECT_TRUE(store.WriteSetting("Kestrova", "Settings", "CommPort", "2"));
    EXPECT_EQ(ReadFile(configHome / "Kestrova" / "Kestrova.ini"), "[Settings]\nCommPort=2\n");
  }
  fs::remove_all(base);
}

TEST(IniText, FindsValuesInHandEditedText) {
  struct Case {
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // Quotes are undone only when the quoted part is well formed and nothing but a comment follows.
  // So "a;b" with a note behind it gives a;b, while an unclosed quote, text right after the
  // closing quote or an unknown escape like \q leaves the raw text, quotes included. In an
  // unquoted value a ";" is part of the value. Of two equal keys the first counts.
  const std::vector<Case> cases = {
      {"[Settings]\nCommPort=3\n", "Settings", "CommPort", "3"},
      {"[ Settings ]\r\n  CommPort =  3  \r\n", "settings", "commport", "3"},
      {"\xEF\xBB\xBF[Settings]\nCommPort=3", "Settings", "CommPort", "3"},
      {"; comment\n# comment\n\n[Settings]\n;CommPort=1\nCommPort=3\n", "Settings", "CommPort",
       "3"},
      {"[Settings]\nCommPort=\"a;b\" ; note\n", "Settings", "CommPort", "a;b"},
      {"[Settings]\nCommPort=\"open\n", "Settings", "CommPort", "\"open"},
      {"[Settings]\nCommPort=\"a\"b\n", "Settings", "CommPort", "\"a\"b"},
      {"[Settings]\nCommPort=\"\\q\"\n", "Settings", "CommPort", "\"\\q\""},
      {"[Settings]\nCommPort=a=b;c\n", "Settings", "CommPort", "a=b;c"},
      {"[Settings]\nCommPort=1\nCommPort=2\n", "Settings", "CommPort", "1"},
      {"[Window]\nCommPort=1\n[settings]\nCommPort=2\n", "Settings", "CommPort", "2"},
      {"[Settings]\n[Window]\nCommPort=1\n", "Settings", "CommPort", std::nullopt},
      {"CommPort=1\n[Settings]\n", "Settings", "CommPort", std::nullopt},
      {"[Settings]\nCommPort\n", "Settings", "CommPort", std::nullopt},
      {"", "Settings", "CommPort", std::nullopt},
      // Lines ended by a lone CR, as some programs write them.
      {"[Other]\rCommPort=1\r[Settings]\rCommPort=3\r", "Settings", "CommPort", "3"},
      {"[Settings]\rCommPort=3", "Settings", "CommPort", "3"},
      {"[Settings]\nA=1\rCommPort=3\r\nB=2\n", "Settings", "CommPort", "3"},
      {"[Settings]\r\rCommPort=3\r\n", "Settings", "CommPort", "3"},
      {"[Settings]\rA=1\r[Other]\rCommPort=3\r", "Settings", "CommPort", std::nullopt},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(testCase.text));
    EXPECT_EQ(FindIniValue(testCase.text, testCase.section, testCase.key), testCase.value);
  }
}

TEST(IniText, SettingOneEntryKeepsEverythingElse) {
  struct Case {
    std::string text;
    const char* key;
    std::string expected;
  };
  // A replaced line keeps its indent, the blanks around "=" and its line end, but drops a trailing
  // comment: "  commport = 3 ; old" becomes "  commport = 5". A new key goes behind the section's
  // last entry, ahead of the blank line and comment that lead to the next section. A new section
  // is set off by a blank line. When the section occurs twice, the first entry gets the value and
  // the later duplicate is removed.
  const std::vector<Case> cases = {
      {"", "CommPort", "[Settings]\nCommPort=5\n"},
      {"; mine\r\n[Other]\r\nA = 1\r\n", "CommPort",
       "; mine\r\n[Other]\r\nA = 1\r\n\r\n[Settings]\r\nCommPort=5\r\n"},
      {"[Other]\nA=1", "CommPort", "[Other]\nA=1\n\n[Settings]\nCommPort=5\n"},
      {"; top\n[settings]\n  commport = 3 ; old\r\n# keep\nB=2\n[Other]\nCommPort=9\n", "CommPort",
       "; top\n[settings]\n  commport = 5\r\n# keep\nB=2\n[Other]\nCommPort=9\n"},
      {"[Settings]\nA=1\n\n; next group\n[Other]\nB=2\n", "CommPort",
       "[Settings]\nA=1\nCommPort=5\n\n; next group\n[Other]\nB=2\n"},
      {"[Settings]", "CommPort", "[Settings]\nCommPort=5\n"},
      {"[Settings]\nA=1\r", "CommPort", "[Settings]\nA=1\r\nCommPort=5\n"},
      {"[Settings]\nCommPort=1\nA=1\n[Other]\n[SETTINGS]\nCOMMPORT=2\nB=2\n", "Commport",
       "[Settings]\nCommPort=5\nA=1\n[Other]\n[SETTINGS]\nB=2\n"},
      {"\xEF\xBB\xBF", "CommPort", "\xEF\xBB\xBF[Settings]\nCommPort=5\n"},
      // A file whose lines end in a lone CR keeps them.
      {"[Other]\rA=1\r", "CommPort", "[Other]\rA=1\r\r[Settings]\rCommPort=5\r"},
      {"[Settings]\rA=1\r[Other]\rB=2\r", "CommPort",
       "[Settings]\rA=1\rCommPort=5\r[Other]\rB=2\r"},
      {"[Settings]\rCommPort=1\rA=1", "CommPort", "[Settings]\rCommPort=5\rA=1"},
      {"[Settings]\rA=1", "CommPort", "[Settings]\rA=1\rCommPort=5\r"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(::testing::PrintToString(testCase.text));
    EXPECT_EQ(SetIniValue(testCase.text, "Settings", testCase.key, "5"), testCase.expected);
  }
}

TEST_F(IniStoreTest, RemembersWhereTheFileIsButNeverWhatItHolds) {
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Reading", "-1.0"));
  // The store has just used "QelMeter", so any location it remembers is now stale. On a file
  // system that tells case apart it must look again, or it would miss the file and make a second
  // folder.
  fs::rename(root_ / "QelMeter", root_ / "qelmeter");
#ifdef _WIN32
  // Wine ignores a rename that changes only the case.
  const bool caseChanged = Names(root_) == std::set<std::string>{"qelmeter"};
#else
  const bool caseChanged = true;
#endif
  WriteFile(root_ / "qelmeter" / "QelMeter.ini", "[Settings]\nReading=-2.0\n");
  EXPECT_EQ(store_.ReadSetting("QelMeter", "Settings", "Reading", "gone"), "-2.0");
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Reading", "-3.0"));
  if (caseChanged) {
    EXPECT_EQ(Names(root_), std::set<std::string>{"qelmeter"});
  }
  EXPECT_EQ(ReadFile(root_ / "qelmeter" / "QelMeter.ini"), "[Settings]\nReading=-3.0\n");

  // With the whole root gone, the next write starts from nothing and takes the caller's spelling,
  // "QelMeter", not the "qelmeter" it used last.
  fs::remove_all(root_);
  EXPECT_EQ(store_.ReadSetting("QelMeter", "Settings", "Reading", "gone"), "gone");
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Reading", "-4.0"));
  EXPECT_EQ(ReadFile(root_ / "QelMeter" / "QelMeter.ini"), "[Settings]\nReading=-4.0\n");
}

TEST_F(IniStoreTest, WritingTheValueAlreadyHeldLeavesTheFileAlone) {
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Reading", "-23.5"));
  const fs::path file = root_ / "QelMeter" / "QelMeter.ini";
  // A second name for the file as it is: a replaced file is no longer the same file as it.
  const fs::path before = root_ / "before.ini";
  // Works because both names share one file: replacing the file by a rename would give its name to
  // a different file, while the link would still hold the old one. fs::equivalent compares the
  // files themselves, not their contents.
  fs::create_hard_link(file, before);

  EXPECT_TRUE(store_.WriteSetting("QelMeter", "Settings", "reading", "-23.5"));
  EXPECT_TRUE(fs::equivalent(file, before)) << "the file was replaced";

  // What counts is the file as it is now, not what this process wrote last.
  WriteFile(file, "[Settings]\nReading=-40.0\n");
  EXPECT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Reading", "-23.5"));
  EXPECT_EQ(ReadFile(file), "[Settings]\nReading=-23.5\n");
}

// Runs 3 ways of changing the file at 3 moments with 2 following values, 18 rounds in all. In each
// the other program sets Active to N, and the store must keep that when it next writes Reading,
// whatever it remembers of the file.
TEST_F(IniStoreTest, AnotherProgramsChangeMadeAfterAStoreWriteIsKept) {
  enum class How { kInPlace, kInPlaceWithOldTime, kByRename };
  enum class When { kRightAfterItsWrite, kRightAfterItsRead, kWellAfterItsWrite };
  const std::vector<std::pair<How, const char*>> hows = {
      {How::kInPlace, "in place"},
      {How::kInPlaceWithOldTime, "in place, modification time put back"},
      {How::kByRename, "by rename"}};
  const std::vector<std::pair<When, const char*>> whens = {
      {When::kRightAfterItsWrite, "right after the store's write"},
      {When::kRightAfterItsRead, "right after the store read the file"},
      {When::kWellAfterItsWrite, "once the store trusts the file's stamp"}};
  const fs::path file = root_ / "QelMeter" / "QelMeter.ini";
  // Both texts are 33 bytes long, so the file's size cannot give the change away.
  const std::string before = "[Settings]\nActive=Y\nReading=-1.0\n";
  const std::string changed = "[Settings]\nActive=N\nReading=-9.0\n";  // the same size
  for (const auto& [how, howName] : hows) {
    for (const auto& [when, whenName] : whens) {
      // Then the store publishes the value it wrote last, or a new one.
      for (const std::string next : {"-1.0", "-2.0"}) {
        SCOPED_TRACE(std::string(howName) + ", " + whenName + ", then " + next);
        // A fresh folder and a fresh store for each round, so no memory of an earlier round can
        // help or hinder.
        fs::remove_all(root_ / "QelMeter");
        IniSettingsStore store(root_);
        ASSERT_TRUE(store.WriteSetting("QelMeter", "Settings", "Active", "Y"));
        ASSERT_TRUE(store.WriteSetting("QelMeter", "Settings", "Reading", "-1.0"));
        ASSERT_EQ(ReadFile(file), before);
        // A publication of the value the file holds reads it: at once, while the file's stamp
        // is too recent to prove anything, or once it is old enough to be trusted.
        if (when == When::kWellAfterItsWrite) {
          // The same 100 ms that the FileStamps test below accepts as old enough for a stamp to be
          // relied on.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (when != When::kRightAfterItsWrite) {
          // The file already holds -1.0, so this call reads it without replacing it. The store has
          // then seen the file, and its stamp, after its own last write.
          ASSERT_TRUE(store.WriteSetting("QelMeter", "Settings", "Reading", "-1.0"));
        }

        // how is a structured binding; the init capture gives the lambda an ordinary copy of its
        // own.
        AsAnotherProgram([&, how = how] {
          const fs::file_time_type oldTime = fs::last_write_time(file);
          if (how == How::kByRename) {
            // Written beside the application folder, on the same file system, so that the rename
            // can swap it in as a new file.
            WriteFile(root_ / "other.tmp", changed);
            fs::rename(root_ / "other.tmp", file);
            return;
          }
          // Opening for both reading and writing does not cut the file, so the bytes are
          // overwritten in the same file and its identity gives no hint of the change.
          std::fstream inPlace(file, std::ios::in | std::ios::out | std::ios::binary);
          inPlace.write(changed.data(), static_cast<std::streamsize>(changed.size()));
          inPlace.close();
          // Comes after close(), since writing out buffered bytes later would move the time
          // forward again. On POSIX this puts back the modification time only; the file's change
          // time still moves on.
          if (how == How::kInPlaceWithOldTime) fs::last_write_time(file, oldTime);
        });
        ASSERT_EQ(ReadFile(file), changed);

        ASSERT_TRUE(store.WriteSetting("QelMeter", "Settings", "Reading", next));
        // When next is "-1.0" the store is asked for the value it wrote itself. Comparing with its
        // own memory it would skip the write and leave -9.0; writing out a remembered text would
        // bring back Active=Y. Both must fail here.
        EXPECT_EQ(ReadFile(file), "[Settings]\nActive=N\nReading=" + next + "\n");
      }
    }
  }
}

#ifndef _WIN32

// Runs `body` in a forked child and returns its exit status.
int RunInChild(const std::function<int()>& body) {
  // The child does nothing but the body and reports through its exit status, since a test failure
  // recorded there would be lost with it.
  pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  // 128 stands for a child that did not exit by itself, for example one ended by a signal. Bodies
  // should return small codes of their own so the two stay apart.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(IniStoreTest, AnotherProcessWriteIsSeenByTheNextRead) {
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Active", "N"));
  ASSERT_EQ(store_.ReadSetting("QelMeter", "Settings", "Active", "?"), "N");
  // The store has now also looked for a Kestrova file that does not exist. The last check of the
  // test shows that it does not hold on to that absence once another process creates the file.
  ASSERT_EQ(store_.ReadSetting("Kestrova", "Settings", "CommPort", "1"), "1");

  int status = RunInChild([this] {
    IniSettingsStore other(root_);
    bool written = other.WriteSetting("QelMeter", "Settings", "Active", "Y") &&
                   other.WriteSetting("Kestrova", "Settings", "CommPort", "4");
    return written ? 0 : 1;
  });
  ASSERT_EQ(status, 0);

  EXPECT_EQ(store_.ReadSetting("QelMeter", "Settings", "Active", "?"), "Y");
  EXPECT_EQ(store_.ReadSetting("Kestrova", "Settings", "CommPort", "1"), "4");
}

TEST_F(IniStoreTest, ReaderInAnotherProcessOnlySeesWholeValues) {
  // Entries after "Reading" show a cut file; the doubled number shows a cut value.
  std::string padding;
  // Adds 2670 bytes between "Reading" and "Last", so a reader that caught a half-written file
  // would find the end entry missing.
  for (int i = 0; i < 40; ++i)
    padding += "Pad" + std::to_string(i) + "=" + std::string(60, 'p') + "\n";
  WriteFile(root_ / "QelMeter" / "QelMeter.ini",
            "[Settings]\nActive=Y\nReading=0|0\n" + padding + "Last=end\n");
  constexpr int kWrites = 3000;

  // ready tells the parent that the reader is at work; stop tells the child that the writes are
  // over. Each side closes the ends it does not use, because an end of file shows only when the
  // last copy of the writing end is closed.
  int ready[2];
  int stop[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(stop[1]);
    IniSettingsStore reader(root_);
    std::set<std::string> seen;
    int result = 0;
    bool signalled = false;
    for (;;) {
      std::string reading = reader.ReadSetting("QelMeter", "Settings", "Reading", "missing");
      std::size_t bar = reading.find('|');
      // A whole value has equal halves, such as "17|17"; a cut one like "17|1" does not. The
      // default "missing" has no bar, so a moment without a file counts as a failure too.
      if (bar == std::string::npos || reading.substr(0, bar) != reading.substr(bar + 1) ||
          reader.ReadSetting("QelMeter", "Settings", "Last", "missing") != "end" ||
          reader.ReadSetting("QelMeter", "Settings", "Active", "missing") != "Y") {
        result = 1;
        break;
      }
      seen.insert(reading);
      if (!signalled) {
        // Sent after the first good read, so the parent's writes start only when the reader is
        // already looping.
        signalled = ::write(ready[1], "r", 1) == 1;
      }
      pollfd done{stop[0], POLLIN, 0};
      // No byte is ever sent through stop. The parent closes its end after the last write, and
      // poll reports that hang-up as an event. Until then it waits 1 ms per round and the loop
      // goes on.
      if (::poll(&done, 1, 0) > 0) break;
    }
    // Without at least two different values the reader may not have overlapped the writes at all,
    // and the test would prove nothing.
    if (result == 0 && seen.size() < 2) result = 2;
    ::_exit(result);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  char signal = 0;
  // Blocks until the child is ready. If the child ends before that, read returns 0 instead of
  // hanging, as the parent has closed its own copy of the writing end.
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);

  int failedWrites = 0;
  for (int i = 1; i <= kWrites; ++i) {
    std::string value = std::to_string(i) + "|" + std::to_string(i);
    if (!store_.WriteSetting("QelMeter", "Settings", "Reading", value)) ++failedWrites;
  }
  ::close(stop[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);

  EXPECT_EQ(failedWrites, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: torn or missing file seen, 2: no write seen";
  EXPECT_EQ(Names(root_ / "QelMeter"), std::set<std::string>{"QelMeter.ini"});
}

TEST(FileStamps, ProveNothingUntilSafelyOlderThanTheRead) {
  constexpr std::int64_t kMillisecond = 1'000'000;
  constexpr std::int64_t kSecond = 1000 * kMillisecond;
  // Times are in nanoseconds. The extra 500 ms give this moment a fraction of a second, so stamps
  // derived from it by short steps do not look like whole seconds.
  const std::int64_t readAt = 1'800'000'000 * kSecond + 500 * kMillisecond;
  // Integer division drops the fraction, which puts this 500 ms before readAt. "One before" is
  // thus 1.5 s older than the read and still not trusted, while a stamp with a fraction is trusted
  // at 100 ms. "Three before" is 3.5 s older and passes.
  const std::int64_t wholeSecond = readAt / kSecond * kSecond;
  struct Case {
    const char* name;
    std::int64_t modified;
    std::int64_t changed;
    bool trusted;
  };
  // The case with the time set back shows that the modification time alone is not enough: it is an
  // hour old, but the change time is 1 ms before the read, so the stamp proves nothing.
  const std::vector<Case> cases = {
      {"changed a second before the read", readAt - kSecond, readAt - kSecond, true},
      {"changed 100 ms before", readAt - 100 * kMillisecond, readAt - 100 * kMillisecond, true},
      {"changed within the clock's tick", readAt - kMillisecond, readAt - kMillisecond, false},
      {"changed 10 ms before", readAt - 10 * kMillisecond, readAt - 10 * kMillisecond, false},
      {"modification time set back, changed just now", readAt - 3600 * kSecond,
       readAt - kMillisecond, false},
      {"stamped after the read", readAt + kSecond, readAt + kSecond, false},
      {"whole seconds, one before", wholeSecond - kSecond, wholeSecond - kSecond, false},
      {"whole seconds, three before", wholeSecond - 3 * kSecond, wholeSecond - 3 * kSecond, true},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    FileStamp stamp;
    stamp.size = 100;
    stamp.modified = testCase.modified;
    stamp.changed = testCase.changed;
    EXPECT_EQ(StampShowsLaterChanges(stamp, readAt), testCase.trusted);
  }
}

TEST_F(IniStoreTest, FifoInPlaceOfTheFileNeitherBlocksNorIsReplaced) {
  for (const std::string application : {"QelMeter", "Kestrova"}) {
    SCOPED_TRACE(application);
    const fs::path file = root_ / application / (application + ".ini");
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const auto before = Snapshot(root_);

    // In a child under an alarm: a store that waits in open() for a writer would hang here.
    const int status = RunInChild([this, application] {
      ::alarm(30);
      // The store is built inside the child, so the alarm covers everything it does. SIGALRM is
      // not handled, so it ends a blocked child, and RunInChild turns that into 128.
      IniSettingsStore store(root_);
      const bool asExpected =
          store.ReadSetting(application, "Settings", "Active", "default") == "default" &&
          !store.WriteSetting(application, "Settings", "Active", "Y") &&
          store.ReadSetting(application, "Settings", "Active", "default") == "default";
      return asExpected ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: read a value or wrote, 128: blocked until the alarm";
    // A write that renamed a new file over this name would have turned it into a regular file.
    EXPECT_TRUE(fs::is_fifo(file));
    EXPECT_EQ(Snapshot(root_), before);
  }
}

// Whether the text is the whole file the writers below write: every entry there, and the
// reading one value written in one piece.
bool IsWholeText(const std::string& text) {
  // Parses the text directly instead of going through a store, so the check sees the file as the
  // killed writer left it.
  const std::optional<std::string> reading = FindIniValue(text, "Settings", "Reading");
  if (!reading) return false;
  const std::size_t bar = reading->find('|');
  return bar != std::string::npos && reading->substr(0, bar) == reading->substr(bar + 1) &&
         FindIniValue(text, "Settings", "Active") == "Y" &&
         FindIniValue(text, "Settings", "Last") == "end";
}

TEST_F(IniStoreTest, WritersKilledMidWriteLeaveAtMostOneTemporary) {
  std::string text = "[Settings]\nActive=Y\nReading=0|0\n";
  for (int i = 0; i < 40; ++i) {
    text += "Pad" + std::to_string(i) + "=" + std::string(60, 'p') + "\n";
  }
  text += "Last=end\n";
  const fs::path folder = root_ / "QelMeter";
  WriteFile(folder / "QelMeter.ini", text);
  constexpr int kWriters = 1000;
  // Part of the trace, so a failing run can be repeated with the same delays, though the
  // scheduling of the processes still varies.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, 400);

  int wholeTexts = 0;
  for (int writer = 0; writer < kWriters; ++writer) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(started[0]);
      IniSettingsStore store(root_);
      // Has no end of its own: the child writes until it is killed. Each value is new, for example
      // "3-17|3-17", so no write can be skipped as already held.
      for (long i = 0;; ++i) {
        const std::string value = std::to_string(writer) + "-" + std::to_string(i);
        store.WriteSetting("QelMeter", "Settings", "Reading", value + "|" + value);
        // Sent only once the first write is complete, so the random delay of 0 to 400 microseconds
        // falls into the writes after it and not into the start of the process.
        if (i == 0 && ::write(started[1], "s", 1) != 1) ::_exit(1);
      }
    }
    ::close(started[1]);
    char signal = 0;
    const bool childStarted = ::read(started[0], &signal, 1) == 1;
    ::close(started[0]);
    // Killed at a random moment of its writing, most likely in the middle of one write.
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked only after the child has been killed and reaped, so a failure here leaves no endless
    // writer behind.
    ASSERT_TRUE(childStarted);
    if (IsWholeText(ReadFile(folder / "QelMeter.ini"))) ++wholeTexts;
  }

  EXPECT_EQ(wholeTexts, kWriters);
  std::set<std::string> names = Names(folder);
  names.erase("QelMeter.ini");
  // With 1000 writers killed, a temporary name of its own for each would let leftovers pile up. At
  // most one may remain besides the settings file.
  EXPECT_LE(names.size(), 1U) << ::testing::PrintToString(names);
  // The next writer clears what a dead one left.
  ASSERT_TRUE(store_.WriteSetting("QelMeter", "Settings", "Reading", "1|1"));
  EXPECT_EQ(Names(folder), std::set<std::string>{"QelMeter.ini"});
}

#endif  // !_WIN32

TEST_F(IniStoreTest, WriteReturnsFalseWhenTheStoreCannotBeWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> setUp;
    // The defaults let a case list only its name and setup, and override just the fields it is
    // about.
    std::string application = "Kestrova";
    std::string section = "Settings";
    std::string key = "CommPort";
    bool needsPermissions = false;
  };
  const std::vector<Case> cases = {
      {"file where the application folder belongs",
       [](const fs::path& root) { WriteFile(root / "Kestrova", "not a folder"); }},
      {"file where the root belongs",
       [](const fs::path& root) {
         // The root is still an empty folder at this point, so a plain remove is enough to make
         // room for the file.
         fs::remove(root);
         WriteFile(root, "not a folder");
       }},
      {"folder where the file belongs",
       [](const fs::path& root) { fs::create_directories(root / "Kestrova" / "Kestrova.ini"); }},
      {"read-only application folder",
       [](const fs::path& root) {
         WriteFile(root / "Kestrova" / "Kestrova.ini", "[Settings]\nCommPort=2\n");
         // Read and execute still allow the folder to be listed and the file to be read, but no
         // file can be made or renamed in it.
         fs::permissions(root / "Kestrova", fs::perms::owner_read | fs::perms::owner_exec);
       },
       "Kestrova", "Settings", "CommPort", true},
      {"unreadable file",
       [](const fs::path& root) {
         WriteFile(root / "Kestrova" / "Kestrova.ini", "[Settings]\nCommPort=2\n");
         // The file could be written but not read. The store could not carry over the entries
         // already there, so the write has to fail rather than lose them.
         fs::permissions(root / "Kestrova" / "Kestrova.ini", fs::perms::owner_write);
       },
       "Kestrova", "Settings", "CommPort", true},
      {"application name with a slash", [](const fs::path&) {}, "Kes/trova"},
      {"key with '='", [](const fs::path&) {}, "Kestrova", "Settings", "Comm=Port"},
      {"key with a line break", [](const fs::path&) {}, "Kestrova", "Settings", "Comm\nPort"},
      {"empty key", [](const fs::path&) {}, "Kestrova", "Settings", ""},
      {"section with ']'", [](const fs::path&) {}, "Kestrova", "Set]tings"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    if (testCase.needsPermissions && !PermissionsApply()) continue;
    std::error_code error;
    // An earlier case may have left the folder read-only, and remove_all could not empty it then.
    // Where the folder does not exist, the error is ignored.
    fs::permissions(root_ / "Kestrova", fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_);
    fs::create_directory(root_);
    testCase.setUp(root_);
    auto before = Snapshot(root_);

    IniSettingsStore store(root_);
    EXPECT_FALSE(store.WriteSetting(testCase.application, testCase.section, testCase.key, "3"));
    // Not compared with one value because the cases differ: the read-only folder still gives its
    // 2, others give the default 1. What matters is that the refused 3 is nowhere to be seen, not
    // even in the store's memory.
    EXPECT_NE(store.ReadSetting(testCase.application, testCase.section, testCase.key, "1"), "3");
    fs::permissions(root_ / "Kestrova", fs::perms::owner_all, fs::perm_options::add, error);
    EXPECT_EQ(Snapshot(root_), before);
  }
  fs::remove_all(root_);
  fs::create_directory(root_);
}

#ifndef _WIN32

// On Windows the platform's store is the registry.
TEST(PlatformStore, LivesUnderTheConfigurationFolder) {
  const fs::path base = MakeTemporaryFolder();
  // Returns a copy, as the text behind getenv may change once the variables are set below. An
  // unset variable is kept apart as nullopt, so set() can remove it again afterwards.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  std::optional<std::string> savedConfig = saved("XDG_CONFIG_HOME");
  std::optional<std::string> savedHome = saved("HOME");
  fs::path savedFolder = fs::current_path();
  auto set = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };

  struct Case {
    std::optional<std::string> configHome;
    std::optional<std::string> home;
    fs::path expectedRoot;
  };
  // An absolute XDG_CONFIG_HOME is used as it stands. A relative one is passed over in favour of
  // .config under HOME, and with neither variable set the current folder serves as the root.
  const std::vector<Case> cases = {
      {(base / "xdg").string(), (base / "home").string(), base / "xdg"},
      {"", (base / "home").string(), base / "home" / ".config"},
      {"relative/xdg", (base / "home").string(), base / "home" / ".config"},
      {std::nullopt, (base / "home").string(), base / "home" / ".config"},
      {std::nullopt, std::nullopt, base / "cwd"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.expectedRoot.string());
    fs::create_directories(base / "cwd");
    fs::current_path(base / "cwd");
    set("XDG_CONFIG_HOME", testCase.configHome);
    set("HOME", testCase.home);
    auto store = CreatePlatformSettingsStore();
    // Done before the first write on purpose: in the last case the file must still land in "cwd",
    // so the store has to fix its root when it is created and not resolve it again at each write.
    fs::current_path(savedFolder);

    EXPECT_TRUE(store->WriteSetting("Kestrova", "Settings", "CommPort", "2"));
    EXPECT_TRUE(fs::exists(testCase.expectedRoot / "Kestrova" / "Kestrova.ini"));
    // Several cases expect the same root, and a file left by one would let the next pass without
    // having written anything.
    fs::remove_all(testCase.expectedRoot / "Kestrova");
  }
  set("XDG_CONFIG_HOME", savedConfig);
  set("HOME", savedHome);
  fs::remove_all(base);
}

#endif  // !_WIN32

}  // namespace
}  // namespace kestrova
