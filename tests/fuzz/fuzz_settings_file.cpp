// Settings files of any content (a file carried over from Windows, edited by hand, or damaged),
// and values of any content (a launcher path with line breaks, '=' or NUL in it).
//
// Input layout:
//   byte 0   bits 0-1 which key is written (C1_00, C1_01, C2_01), bits 2-4 zero: also write
//            and read a real file
//   byte 1   length of the value
//   then     the value, then the file content
//   bytes 2-10 also give the two numbers and the reconnect choice written to the real file
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "shell/IniText.h"
#include "shell/SettingsFile.h"

namespace {

constexpr std::array<const char*, 3> kKeys = {kMotionSensorKey, kTwoButtonKey, kLauncherPathKey};

// The blanks a profile reader skips around names and values.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::string_view CutAtLineBreak(std::string_view value) {
  return value.substr(0, value.find_first_of("\r\n"));
}

// What a value written with WithValue must read back as: all of it up to its first line break.
std::string ReadBackOf(std::string_view value) {
  return std::string(CutAtLineBreak(value));
}

bool IsBlank(char c) {
  return kBlanks.find(c) != std::string_view::npos;
}

// The value as its line must hold it: in double quotes when the reader would otherwise skip
// blanks at its ends or take off quotes around it.
std::string EntryValueOf(std::string_view value) {
  const std::string cut(CutAtLineBreak(value));
  const bool blankAtAnEnd = !cut.empty() && (IsBlank(cut.front()) || IsBlank(cut.back()));
  const bool inQuotes =
      cut.size() >= 2 && (cut.front() == '"' || cut.front() == '\'') && cut.back() == cut.front();
  return blankAtAnEnd || inQuotes ? "\"" + cut + "\"" : cut;
}

// Lines as the bytes between '\n's; a '\r' before the '\n' stays part of the piece.
struct Pieces {
  std::vector<std::string> lines;
  bool lastUnterminated = false;
};

Pieces SplitAtLf(std::string_view text) {
  Pieces pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      pieces.lines.emplace_back(text.substr(start));
      pieces.lastUnterminated = true;
      break;
    }
    pieces.lines.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return pieces;
}

std::string WithoutTrailingCr(const std::string& line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (const unsigned char c : text.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// "0x"/"0X" and hex digits naming a 32-bit pattern, or an optionally signed decimal that fits
// an int; nothing else, not even surrounding blanks.
std::optional<int> ReferenceInteger(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string_view digits = text.substr(2);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
      return std::nullopt;
    uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size() || value > UINT32_MAX)
      return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative ? magnitude > 2147483648ull : magnitude > 2147483647ull) return std::nullopt;
  return static_cast<int>(negative ? -static_cast<int64_t>(magnitude)
                                   : static_cast<int64_t>(magnitude));
}

void CheckInteger(std::string_view text) {
  const std::optional<int> got = ini::ParseInteger(text);
  const std::optional<int> expected = ReferenceInteger(text);
  FUZZ_CHECK(got == expected, "ParseInteger(\"%s\") = %s%d, expected %s%d", Printable(text).c_str(),
             got ? "" : "none/", got.value_or(0), expected ? "" : "none/", expected.value_or(0));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void CheckWithValue(std::string_view content, const char* key, std::string_view value) {
  const std::string entry = std::string(key) + "=" + EntryValueOf(value);
  std::array<std::optional<std::string>, 3> before;
  for (size_t k = 0; k < kKeys.size(); ++k)
    before[k] = ini::FindValue(content, kSettingsSection, kKeys[k]);
  const bool existed = ini::FindValue(content, kSettingsSection, key).has_value();

  const std::string out = ini::WithValue(content, kSettingsSection, key, value);

  const std::optional<std::string> readBack = ini::FindValue(out, kSettingsSection, key);
  FUZZ_CHECK(readBack == ReadBackOf(value), "wrote \"%s\", read back \"%s\"\n  file: \"%s\"",
             Printable(value).c_str(), readBack ? Printable(*readBack).c_str() : "<absent>",
             Printable(out).c_str());
  for (size_t k = 0; k < kKeys.size(); ++k) {
    if (std::string_view(kKeys[k]) == key) continue;
    FUZZ_CHECK(ini::FindValue(out, kSettingsSection, kKeys[k]) == before[k],
               "writing %s changed %s\n  file: \"%s\"", key, kKeys[k], Printable(out).c_str());
  }

  // Every other line comes through byte for byte and in order.
  const Pieces original = SplitAtLf(content);
  const Pieces written = SplitAtLf(out);
  const auto isEntryLine = [&](const std::string& line) {
    return WithoutTrailingCr(line) == entry;
  };
  if (existed) {
    FUZZ_CHECK(written.lines.size() == original.lines.size() &&
                   written.lastUnterminated == original.lastUnterminated,
               "replacing a key changed the line count\n  before: \"%s\"\n  after:  \"%s\"",
               Printable(content).c_str(), Printable(out).c_str());
    size_t changed = 0;
    for (size_t i = 0; i < original.lines.size(); ++i) {
      if (written.lines[i] == original.lines[i]) continue;
      ++changed;
      FUZZ_CHECK(isEntryLine(written.lines[i]), "line %zu became \"%s\", not the entry", i,
                 Printable(written.lines[i]).c_str());
    }
    FUZZ_CHECK(changed <= 1, "%zu lines changed", changed);
  } else {
    size_t next = 0;  // the next original line to find
    std::vector<std::string> added;
    for (const std::string& line : written.lines) {
      const bool lastOriginal = next + 1 == original.lines.size() && original.lastUnterminated;
      if (next < original.lines.size() &&
          (line == original.lines[next] || (lastOriginal && line == original.lines[next] + "\r"))) {
        ++next;
      } else {
        added.push_back(WithoutTrailingCr(line));
      }
    }
    FUZZ_CHECK(next == original.lines.size(), "original line %zu \"%s\" is gone\n  after: \"%s\"",
               next, Printable(original.lines[next]).c_str(), Printable(out).c_str());
    const bool oneEntry = added.size() == 1 && added[0] == entry;
    const bool sectionAndEntry = added.size() == 2 &&
                                 added[0] == "[" + std::string(kSettingsSection) + "]" &&
                                 added[1] == entry;
    FUZZ_CHECK(oneEntry || sectionAndEntry, "%zu lines added, first \"%s\"\n  after: \"%s\"",
               added.size(), added.empty() ? "" : Printable(added[0]).c_str(),
               Printable(out).c_str());
    // A new line always ends with a line break; only an original last line may lack one.
    FUZZ_CHECK(!written.lastUnterminated ||
                   (original.lastUnterminated && written.lines.back() == original.lines.back()),
               "a new line was left without a line break\n  after: \"%s\"", Printable(out).c_str());
  }

  // Writing the same value again is a no-op.
  FUZZ_CHECK(ini::WithValue(out, kSettingsSection, key, value) == out,
             "second write changed the file");
}

const QTemporaryDir& Scratch() {
  static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz_settings_file-XXXXXX"));
  return dir;
}

void CheckRealFile(const std::string& content, std::string_view value, const uint8_t* data,
                   size_t size) {
  const std::string path = Scratch().filePath(QStringLiteral("WiiTarvo_QZ.ini")).toStdString();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  int32_t motion = 0, two = 0;
  std::memcpy(&motion, data + std::min<size_t>(2, size),
              std::min<size_t>(4, size > 2 ? size - 2 : 0));
  std::memcpy(&two, data + std::min<size_t>(6, size), std::min<size_t>(4, size > 6 ? size - 6 : 0));
  const bool reconnect = size > 10 && (data[10] & 1) != 0;
  const StoredSettings values{motion, two, std::string(value), reconnect};

  WriteSettings(path, values);

  std::string expectedFile =
      ini::WithValue(content, kSettingsSection, kMotionSensorKey, std::to_string(motion));
  expectedFile = ini::WithValue(expectedFile, kSettingsSection, kTwoButtonKey, std::to_string(two));
  // A path that already reads as the one written keeps its line.
  if (ini::FindValue(expectedFile, kSettingsSection, kLauncherPathKey) != value)
    expectedFile = ini::WithValue(expectedFile, kSettingsSection, kLauncherPathKey, value);
  expectedFile =
      ini::WithValue(expectedFile, kSettingsSection, kAutoReconnectKey, reconnect ? "1" : "0");
  FUZZ_CHECK(ReadFile(path) == expectedFile, "the file on disk is not the edited content");

  const StoredSettings defaults{-7, -8, "default"};
  const StoredSettings read = ReadSettings(path, defaults);
  FUZZ_CHECK(read.motionSensor == motion && read.twoButton == two &&
                 read.launcherPath == ReadBackOf(value) && read.autoReconnect == reconnect,
             "read back (%d, %d, \"%s\"), wrote (%d, %d, \"%s\")", read.motionSensor,
             read.twoButton, Printable(read.launcherPath).c_str(), motion, two,
             Printable(value).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const size_t valueLength = std::min<size_t>(data[1], size - 2);
  const std::string_view value(reinterpret_cast<const char*>(data + 2), valueLength);
  const std::string content(reinterpret_cast<const char*>(data + 2 + valueLength),
                            size - 2 - valueLength);
  const char* key = kKeys[(control & 3) % kKeys.size()];

  // Reading: names match without regard to case, and whatever each key holds parses the
  // documented way, or not at all.
  for (const char* k : kKeys) {
    const auto text = ini::FindValue(content, kSettingsSection, k);
    std::string lowerKey = k;
    for (char& c : lowerKey) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_CHECK(ini::FindValue(content, "set1", lowerKey) == text &&
                   ini::FindValue(content, "sEt1", k) == text,
               "%s reads differently under another letter case", k);
    if (text) {
      // Blanks at a value's ends count only inside quotes.
      FUZZ_CHECK(*text == Trimmed(*text) || content.find('"' + *text + '"') != std::string::npos ||
                     content.find('\'' + *text + '\'') != std::string::npos,
                 "value \"%s\" of %s has blanks at its ends outside quotes",
                 Printable(*text).c_str(), k);
      FUZZ_CHECK(text->find('\n') == std::string::npos, "value of %s spans lines", k);
      CheckInteger(*text);
    }
  }
  CheckInteger(value);
  if (valueLength >= 4) {
    int32_t number;
    std::memcpy(&number, value.data(), 4);
    FUZZ_CHECK(ini::ParseInteger(std::to_string(number)) == number, "%d does not read back",
               number);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<uint32_t>(number));
    FUZZ_CHECK(ini::ParseInteger(hex) == number, "%s does not read back as %d", hex, number);
  }

  CheckWithValue(content, key, value);
  if (((control >> 2) & 7) == 0) CheckRealFile(content, value, data, size);
  return 0;
}
