// The text rules of the INI store: lines, groups and entries of a file's text, and the quoting
// of values that INI cannot hold plainly.
#include "settings/ini_text.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

// Finds and sets entries by walking the text line by line, without building a model of the file.
// LineReader cuts the text into offsets and ParseLine sorts each line into group, entry or other;
// FindIniValue stops at the first match, while SetIniValue notes offsets in one pass and then
// splices the new value between pieces of the old text. EncodeIniValue and DecodeIniValue are the
// two directions of the value form. Lines and parsed names are offsets and views into the caller's
// text, which must stay alive and unchanged meanwhile.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The cast matters where char is signed: bytes of UTF-8 letters would be negative and count as
// control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of the file. `end` stops before its line end (CR LF, LF or a lone CR, as other
// programs write them), `next` is where the next line begins.
struct Line {
  // In "a=1\r\nb=2" the first line has begin 0, end 3 and next 5; the second has begin 5 and both
  // others 8. Equal `end` and `next` mean that the line has no line end.
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

// kOther covers blank lines, comments and lines without '='. Lookups pass over them and
// SetIniValue copies them.
enum class LineKind { kOther, kGroup, kEntry };

struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;       // group or key name, trimmed
  std::size_t valueBegin = 0;  // entries: offset in the file of the value after '=' and blanks
  std::string_view rawValue;   // entries: the value text, trimmed
};

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {
    // Left in place, the mark would stand before the '[' of a header on the first line, which
    // would then not be seen as a group.
    if (text_.substr(0, kBom.size()) == kBom) position_ = kBom.size();
  }

  bool Next(Line& line) {
    // A final line end does not open another line: "a\n" is one line.
    if (position_ >= text_.size()) return false;
    line.begin = position_;
    std::size_t lineEnd = text_.find_first_of("\r\n", position_);
    if (lineEnd == std::string_view::npos) {
      line.end = line.next = text_.size();
    } else {
      line.end = lineEnd;
      line.next = lineEnd + 1;
      // CR LF is taken as one line end; a CR followed by anything else ends the line alone.
      if (text_[lineEnd] == '\r' && line.next < text_.size() && text_[line.next] == '\n') {
        ++line.next;
      }
    }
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
    // "[ Main ] ; note" gives "Main". Without a ']' the find yields npos and the rest of the line
    // is the name.
    name = name.substr(0, name.find(']'));
    parsed.kind = LineKind::kGroup;
    parsed.name = TrimBlanks(name);
    return parsed;
  }
  // The first '=' divides the line, so "a=b=c" is key "a" with the value "b=c".
  std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return parsed;
  std::size_t valueBegin = equals + 1;
  while (valueBegin < content.size() && IsBlank(content[valueBegin])) ++valueBegin;
  parsed.kind = LineKind::kEntry;
  parsed.name = TrimBlanks(content.substr(0, equals));
  // Made relative to the whole text for SetIniValue. In "key = 5" beginning at offset 10, '=' is
  // at 4 and the value at 6, so this is 16.
  parsed.valueBegin = line.begin + valueBegin;
  parsed.rawValue = TrimBlanks(content.substr(valueBegin));
  return parsed;
}

// Blanks at the ends would be trimmed on reading, a leading quote would be taken for the quoted
// form and a line end would split the entry. An empty value stays plain, as "key=".
bool NeedsQuoting(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '#') return true;
  return std::any_of(value.begin(), value.end(),
                     [](char c) { return IsControl(c) || c == '"' || c == '\\' || c == ';'; });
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
  // The caller has checked that raw[0] is the opening quote.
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
      case '\\':
        value.push_back('\\');
        break;
      case '"':
        value.push_back('"');
        break;
      case 'n':
        value.push_back('\n');
        break;
      case 'r':
        value.push_back('\r');
        break;
      case 't':
        value.push_back('\t');
        break;
      case 'x': {
        // Both digits must be present before they are read: \x1F becomes 1 * 16 + 15 = 31, while a
        // text ending in \x1 is malformed.
        if (i + 2 > raw.size()) return std::nullopt;
        int high = HexDigit(raw[i]);
        int low = HexDigit(raw[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        value.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // After the closing quote only a comment may follow.
  std::string_view rest = TrimBlanks(raw.substr(i));
  if (!rest.empty() && rest.front() != ';' && rest.front() != '#') return std::nullopt;
  return value;
}

// Ends an unterminated last line. A lone CR at the end of a file whose lines end otherwise is
// taken for a CR LF cut short and completed.
void EndLastLine(std::string& text, std::string_view lineEnding) {
  // A file with CR LF line ends stops here too, as its last character is LF.
  if (text.empty() || text.back() == '\n') return;
  if (text.back() != '\r') {
    text.append(lineEnding);
  } else if (lineEnding != "\r") {
    text.push_back('\n');
  }
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Undone by DecodeIniValue: a value of one blank, a and a quote is written as "\" a\\\"\"" would
// show it in C++ source.
std::string EncodeIniValue(std::string_view value) {
  if (!NeedsQuoting(value)) return std::string(value);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size() + 8);
  encoded.push_back('"');
  for (char c : value) {
    switch (c) {
      case '\\':
        encoded += "\\\\";
        break;
      case '"':
        encoded += "\\\"";
        break;
      case '\n':
        encoded += "\\n";
        break;
      case '\r':
        encoded += "\\r";
        break;
      case '\t':
        encoded += "\\t";
        break;
      default:
        // Only bytes below 0x20 and 0x7F get here, so 0x7F becomes \x7F; bytes of UTF-8 letters
        // are copied as they are.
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

// "a" ; note in quoted form gives a, but "a"b is malformed and comes back whole, quotes included.
std::string DecodeIniValue(std::string_view raw) {
  if (!raw.empty() && raw.front() == '"') {
    if (auto decoded = DecodeQuoted(raw)) return *std::move(decoded);
  }
  return std::string(raw);
}

// A ']' would end the name early in ParseLine, and blanks at the ends would be trimmed away.
bool IsValidIniSection(std::string_view section) {
  return !section.empty() && !IsBlank(section.front()) && !IsBlank(section.back()) &&
         std::none_of(section.begin(), section.end(),
                      [](char c) { return IsControl(c) || c == ']'; });
}

// A leading '[', ';' or '#' would turn the entry into a header or a comment, and '=' would cut the
// key short.
bool IsValidIniKey(std::string_view key) {
  return !key.empty() && !IsBlank(key.front()) && !IsBlank(key.back()) && key.front() != '[' &&
         key.front() != ';' && key.front() != '#' &&
         std::none_of(key.begin(), key.end(), [](char c) { return IsControl(c) || c == '='; });
}

// Groups of the same name are searched as if they were one, and the first matching entry wins, the
// same one that SetIniValue replaces. Entries before the first header are not found.
std::optional<std::string> FindIniValue(std::string_view fileText, std::string_view section,
                                        std::string_view key) {
  LineReader reader(fileText);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    ParsedLine parsed = ParseLine(fileText, line);
    if (parsed.kind == LineKind::kGroup) {
      inSection = EqualsIgnoringAsciiCase(parsed.name, section);
    } else if (inSection && parsed.kind == LineKind::kEntry &&
               EqualsIgnoringAsciiCase(parsed.name, key)) {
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
  // A new entry goes into the first matching group only, but an existing one is also replaced in a
  // later group of that name.
  bool inFirstSection = false;
  bool sectionSeen = false;
  std::size_t insertAt = 0;  // after the last entry (or the header) of the first matching group
  std::size_t replaceBegin = std::string_view::npos;
  std::size_t replaceEnd = 0;
  std::vector<std::pair<std::size_t, std::size_t>> duplicates;
  std::string_view lineEnding;  // the file's own: that of its first line
  while (reader.Next(line)) {
    // Set once, from the first line. If that line has no line end, it is the only line and the
    // default below applies.
    if (lineEnding.empty() && line.next > line.end) {
      lineEnding = fileText.substr(line.end, line.next - line.end);
    }
    ParsedLine parsed = ParseLine(fileText, line);
    if (parsed.kind == LineKind::kGroup) {
      inSection = EqualsIgnoringAsciiCase(parsed.name, section);
      inFirstSection = inSection && !sectionSeen;
      if (inFirstSection) {
        sectionSeen = true;
        insertAt = line.next;
      }
      continue;
    }
    if (parsed.kind != LineKind::kEntry) continue;
    // Only entries move the insertion point, so blank lines and comments that close the group stay
    // after the new entry. In "[A]\nx=1\n\n[B]\n" it is 8, before the blank line.
    if (inFirstSection) insertAt = line.next;
    if (!inSection || !EqualsIgnoringAsciiCase(parsed.name, key)) continue;
    if (replaceBegin == std::string_view::npos) {
      replaceBegin = parsed.valueBegin;
      // The replaced part runs to the end of the line, so a comment after the old value goes with
      // it.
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
    // Duplicates are in file order and lie after the replaced value, so copying the gaps is
    // enough. Setting k to 9 in "[A]\nk=1\nk=2\nz=3\n" replaces offset 6 to 7 and skips 8 to 12,
    // giving "[A]\nk=9\nz=3\n".
    for (const auto& [begin, end] : duplicates) {
      result.append(fileText.substr(position, begin - position));
      position = end;
    }
    result.append(fileText.substr(position));
    return result;
  }
  if (sectionSeen) {
    result.append(fileText.substr(0, insertAt));
    // The insertion point may be the end of an unterminated text: "[A]" must become "[A]\n" before
    // the entry is added.
    EndLastLine(result, lineEnding);
    result.append(key).append("=").append(encoded).append(lineEnding);
    result.append(fileText.substr(insertAt));
    return result;
  }
  result.append(fileText);
  // A byte order mark alone counts as empty, so the first group follows it directly.
  bool hasContent = !result.empty() && std::string_view(result) != kBom;
  if (hasContent) {
    EndLastLine(result, lineEnding);
    // Puts a blank line before the new group: "x=1" becomes "x=1\n\n[A]\nk=1\n".
    result.append(lineEnding);
  }
  result.append("[").append(section).append("]").append(lineEnding);
  result.append(key).append("=").append(encoded).append(lineEnding);
  return result;
}

}  // namespace kestrova
