#pragma once
// The settings window's three choices, kept in a Windows-style INI file and read the way Windows'
// profile functions read one, so a file carried over from Windows keeps working.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

inline constexpr char kSettingsFileName[] = "WiiTarvo_QZ.ini";
inline constexpr char kSettingsSection[] = "SET1";
inline constexpr char kMotionSensorKey[] = "C1_00";   // ComboBox0: 0 off, 1 on
inline constexpr char kTwoButtonKey[] = "C1_01";      // ComboBox1: 0 grid, 1 overview map
inline constexpr char kLauncherPathKey[] = "C2_01";   // Edit1: the globe program to start
inline constexpr char kAutoReconnectKey[] = "C3_00";  // the tray's reconnect check item: 0 off

struct StoredSettings {
  int motionSensor = -1;
  int twoButton = -1;
  std::string launcherPath;
  bool autoReconnect = true;

  bool operator==(const StoredSettings&) const = default;
};

// Carries "<full path> に書き込めません", the text the window shows as it is.
class SettingsWriteError : public std::runtime_error {
 public:
  explicit SettingsWriteError(const std::string& fullPath);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each key that is absent, or for the two numbers not a number, keeps its value from `defaults`.
// Reconnecting is off only for a stored 0; absent or any other value means on.
// A file that cannot be read gives `defaults` whole.
StoredSettings ReadSettings(const std::string& iniPath, const StoredSettings& defaults);

// Writes C1_00, C1_01, C2_01 and C3_00 in that order; every other byte of the file stays as it was.
// The old file is replaced in one step, so a crash or a full disk never leaves half a file.
// Throws SettingsWriteError when the file cannot be written.
void WriteSettings(const std::string& iniPath, const StoredSettings& values);

// Beside the program when its directory can be written, else in the user's configuration
// directory; always absolute, so the working directory never matters.
std::string SettingsFilePath(const std::string& programFilePath);

// Only 0 and 1 name an entry of the two lists; any other stored number selects nothing.
int ListIndexFromStored(int stored);

// The rules above on bytes already in memory, for the file functions and for tests.
namespace ini {
// "0x"/"0X" followed by hex digits, or a decimal integer with an optional sign.
std::optional<int> ParseInteger(std::string_view text);
// The value of the first matching key in the first matching section, names matched without
// regard to case; nullopt when the key is absent.
std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key);
// `content` with the key set to `value`, which ends at its first line break so that it can
// never add a line of its own.
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value);
}  // namespace ini
