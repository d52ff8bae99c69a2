#pragma once
// A Windows-style INI text read and changed the way Windows' profile functions do it, on bytes
// already in memory: the settings file's rules without the file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ini {
// "0x"/"0X" followed by hex digits, or a decimal integer with an optional sign.
std::optional<int> ParseInteger(std::string_view text);
// The value of the first matching key in the first matching section, names matched without
// regard to case, blanks around it left out and then the quotes around it (single or double);
// nullopt when the key is absent.
std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key);
// `content` with the key set to `value`, which ends at its first line break so that it can
// never add a line of its own; in quotes where FindValue would otherwise read it otherwise (blanks
// at its ends, quotes around it).
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value);

// What a line of the file says, as FindValue reads it.
struct Line {
  enum class Kind { Section, Entry, Other } kind = Kind::Other;
  std::string name;    // the section's or the key's, blanks left out
  std::string value;   // an entry's, blanks and then quotes left out
  std::string text;    // the line's bytes without its line break
  bool blank = false;  // nothing but blanks, or a comment
};
// Every line of `content`, in order.
std::vector<Line> Lines(std::string_view content);
// `content` with lines [first, last) replaced by `lines`, each ended the way the file ends its
// lines; every other line keeps its bytes. first == last == the line count appends.
std::string ReplacingLines(std::string_view content, size_t first, size_t last,
                           const std::vector<std::string>& lines);
// `value` as WithValue writes it, in quotes where it would otherwise read otherwise.
std::string QuotedValue(std::string_view value);
}  // namespace ini
