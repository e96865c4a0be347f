// The text rules of the INI store: finding and setting one entry in a file's text, the encoding
// of values, and which group and key names the file can hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Group, key, folder and file names compare without regard to ASCII case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The decoded value of the entry, or nothing when the text has no such entry.
std::optional<std::string> FindIniValue(std::string_view fileText, std::string_view section,
                                        std::string_view key);
// The file text with the one entry set: an existing entry keeps its place and spelling (later
// duplicates are dropped), a new one goes to the end of its group, a new group to the end of the
// file. Every other line is kept byte for byte. Lines end in CR LF, LF or a lone CR; new lines
// end as the file's first line does (LF in an empty file).
std::string SetIniValue(std::string_view fileText, std::string_view section, std::string_view key,
                        std::string_view value);

// A value as written after '=': plain when INI holds it plainly, else double-quoted with
// backslash escapes (\\ \" \n \r \t \xHH).
std::string EncodeIniValue(std::string_view value);
// The text after '=' (blanks already trimmed) back to the value; malformed quoting is taken as
// plain text.
std::string DecodeIniValue(std::string_view raw);

// Whether a name can stand as a group or key name in the file and read back the same.
bool IsValidIniSection(std::string_view section);
bool IsValidIniKey(std::string_view key);

}  // namespace kestrova
