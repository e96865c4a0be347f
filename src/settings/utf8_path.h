// Text to path and back as UTF-8 on every platform: a narrow string turned into a path directly
// goes through the ANSI code page on Windows, which cannot hold every name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace kestrova
