// The process environment on Windows, as the COM port overrides read it: UTF-8 text, whatever
// the ANSI code page.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "meter/port_names.h"

namespace kestrova {
namespace {

TEST(ProcessEnvironmentTest, ReadsValuesAsUtf8) {
  const struct {
    const wchar_t* assignment;
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {L"KESTROVA_COM7=\\\\.\\COM7", "KESTROVA_COM7", "\\\\.\\COM7"},
      // "\\.\Zähler Ω": letters from two code pages at once.
      {L"KESTROVA_COM8=\\\\.\\Z\u00E4hler \u03A9", "KESTROVA_COM8",
       "\\\\.\\Z\xC3\xA4hler \xCE\xA9"},
      {L"KESTROVA_COM9=", "KESTROVA_COM9", std::nullopt},  // removed, as Windows does
  };
  const EnvironmentLookup environment = ProcessEnvironment();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(_wputenv(c.assignment), 0);
    EXPECT_EQ(environment(c.name), c.expected);
  }
}

}  // namespace
}  // namespace kestrova
