#include "shell/IniText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One line of the file with the exact bytes that ended it ("", "\n" or "\r\n"), so that a line
// nobody touches goes back out exactly as it came in.
struct RawLine {
  std::string text;
  std::string ending;
};

enum class LineKind { Section, Entry, Other };

struct LineMeaning {
  LineKind kind = LineKind::Other;
  std::string_view name;
  std::string_view value;
};

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::vector<RawLine> SplitLines(std::string_view content) {
  std::vector<RawLine> lines;
  size_t start = 0;
  while (start < content.size()) {
    const auto newline = content.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back({std::string(content.substr(start)), ""});
      break;
    }
    const bool crlf = newline > start && content[newline - 1] == '\r';
    const size_t textEnd = crlf ? newline - 1 : newline;
    lines.push_back({std::string(content.substr(start, textEnd - start)), crlf ? "\r\n" : "\n"});
    start = newline + 1;
  }
  return lines;
}

std::string JoinLines(const std::vector<RawLine>& lines) {
  std::string content;
  for (const auto& line : lines) content += line.text + line.ending;
  return content;
}

// A file keeps the line ending it already uses; a file without one gets the Linux ending.
std::string LineEndingOf(std::string_view content) {
  const auto newline = content.find('\n');
  if (newline != std::string_view::npos && newline > 0 && content[newline - 1] == '\r') {
    return "\r\n";
  }
  return "\n";
}

// Read the way Windows' profile functions read: blanks around names and values do not count,
// ';' and '#' start comments, and only the first '=' separates the key from its value.
LineMeaning MeaningOf(std::string_view text, bool isFirstLine) {
  if (isFirstLine && text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(3);
  const std::string_view line = Trim(text);
  if (line.empty() || line.front() == ';' || line.front() == '#') return {};
  const auto closing = line.find(']');
  if (line.front() == '[' && closing != std::string_view::npos) {
    return {LineKind::Section, Trim(line.substr(1, closing - 1)), {}};
  }
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  return {LineKind::Entry, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// A value in quotes, single or double, is the text between them: how blanks at a value's ends
// are kept, since those outside quotes do not count.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The way to write `value` so that it reads back as it is: in quotes when blanks at its ends
// would not count, or when quotes around it would be taken off.
std::string Quoted(std::string_view value) {
  const bool blankAtAnEnd =
      !value.empty() && (kBlanks.find(value.front()) != std::string_view::npos ||
                         kBlanks.find(value.back()) != std::string_view::npos);
  if (!blankAtAnEnd && Unquoted(value).size() == value.size()) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

LineMeaning MeaningAt(const std::vector<RawLine>& lines, size_t index) {
  return MeaningOf(lines[index].text, index == 0);
}

std::optional<size_t> FindSection(const std::vector<RawLine>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const LineMeaning meaning = MeaningAt(lines, i);
    if (meaning.kind == LineKind::Section && SameName(meaning.name, section)) return i;
  }
  return std::nullopt;
}

// The line after the section's last one: the next section header, or the end of the file.
size_t SectionEnd(const std::vector<RawLine>& lines, size_t header) {
  size_t end = header + 1;
  while (end < lines.size() && MeaningAt(lines, end).kind != LineKind::Section) ++end;
  return end;
}

std::optional<size_t> FindEntry(const std::vector<RawLine>& lines, size_t header,
                                std::string_view key) {
  const size_t end = SectionEnd(lines, header);
  for (size_t i = header + 1; i < end; ++i) {
    const LineMeaning meaning = MeaningAt(lines, i);
    if (meaning.kind == LineKind::Entry && SameName(meaning.name, key)) return i;
  }
  return std::nullopt;
}

// New keys go right after the section's last key, ahead of the blank lines and comments that
// usually lead into the next section.
size_t InsertionPoint(const std::vector<RawLine>& lines, size_t header) {
  size_t afterLastEntry = header + 1;
  const size_t end = SectionEnd(lines, header);
  for (size_t i = header + 1; i < end; ++i) {
    if (MeaningAt(lines, i).kind == LineKind::Entry) afterLastEntry = i + 1;
  }
  return afterLastEntry;
}

void InsertLine(std::vector<RawLine>& lines, size_t position, std::string text,
                const std::string& ending) {
  // A last line without a line break gets one, so that the new line does not join it.
  if (position > 0 && lines[position - 1].ending.empty()) lines[position - 1].ending = ending;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), {std::move(text), ending});
}

// A line break in a value would start a line of its own, which could read back as another key
// or section; the value ends where the first line break begins.
std::string_view UpToFirstLineBreak(std::string_view value) {
  return value.substr(0, value.find_first_of("\r\n"));
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  const char lower = AsciiLower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// Hex names a 32-bit pattern, so "0xFFFFFFFF" reads as -1.
std::optional<int> ParseHex(std::string_view digits) {
  uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

std::optional<int> ParseDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t magnitude = 0;
  for (const char c : text) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

namespace ini {

std::optional<int> ParseInteger(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2));
  }
  return ParseDecimal(text);
}

std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key) {
  const std::vector<RawLine> lines = SplitLines(content);
  const auto header = FindSection(lines, section);
  if (!header) return std::nullopt;
  const auto entry = FindEntry(lines, *header, key);
  if (!entry) return std::nullopt;
  return std::string(Unquoted(MeaningAt(lines, *entry).value));
}

std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value) {
  std::vector<RawLine> lines = SplitLines(content);
  const std::string ending = LineEndingOf(content);
  std::string entryLine = std::string(key) + "=" + Quoted(UpToFirstLineBreak(value));
  const auto header = FindSection(lines, section);
  if (!header) {
    InsertLine(lines, lines.size(), "[" + std::string(section) + "]", ending);
    InsertLine(lines, lines.size(), std::move(entryLine), ending);
  } else if (const auto entry = FindEntry(lines, *header, key)) {
    lines[*entry].text = std::move(entryLine);
  } else {
    InsertLine(lines, InsertionPoint(lines, *header), std::move(entryLine), ending);
  }
  return JoinLines(lines);
}

std::vector<Line> Lines(std::string_view content) {
  const std::vector<RawLine> raw = SplitLines(content);
  std::vector<Line> lines;
  lines.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const LineMeaning meaning = MeaningAt(raw, i);
    Line line;
    line.text = raw[i].text;
    line.name = std::string(meaning.name);
    switch (meaning.kind) {
      case LineKind::Section:
        line.kind = Line::Kind::Section;
        break;
      case LineKind::Entry:
        line.kind = Line::Kind::Entry;
        line.value = std::string(Unquoted(meaning.value));
        break;
      case LineKind::Other: {
        std::string_view text = raw[i].text;
        if (i == 0 && text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(3);
        text = Trim(text);
        line.blank = text.empty() || text.front() == ';' || text.front() == '#';
        break;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string ReplacingLines(std::string_view content, size_t first, size_t last,
                           const std::vector<std::string>& lines) {
  std::vector<RawLine> raw = SplitLines(content);
  const std::string ending = LineEndingOf(content);
  last = std::min(last, raw.size());
  first = std::min(first, last);
  raw.erase(raw.begin() + static_cast<std::ptrdiff_t>(first),
            raw.begin() + static_cast<std::ptrdiff_t>(last));
  size_t at = first;
  for (const std::string& text : lines) InsertLine(raw, at++, text, ending);
  return JoinLines(raw);
}

std::string QuotedValue(std::string_view value) {
  return Quoted(UpToFirstLineBreak(value));
}

}  // namespace ini
