#pragma once
// The settings window's choices, kept in a Windows-style INI file and read the way Windows'
// profile functions read one, so a file carried over from Windows keeps working.
#include <stdexcept>
#include <string>

#include "platform/SettingsFolder.h"  // kSettingsFileName
#include "platform/SystemError.h"

inline constexpr char kSettingsSection[] = "SET1";
inline constexpr char kMotionSensorKey[] = "C1_00";   // ComboBox0: 0 off, 1 on
inline constexpr char kTwoButtonKey[] = "C1_01";      // ComboBox1: 0 grid, 1 overview map
inline constexpr char kLauncherPathKey[] = "C2_01";   // Edit1: the globe program to start
inline constexpr char kAutoReconnectKey[] = "C3_00";  // the tray's reconnect check item: 0 off
inline constexpr char kLayoutKey[] = "C4_00";         // the globe program the keys are for
inline constexpr char kGoogleEarthLayoutValue[] = "GoogleEarth";
inline constexpr char kMarbleLayoutValue[] = "Marble";

struct StoredSettings {
  int motionSensor = -1;
  int twoButton = -1;
  std::string launcherPath;
  bool autoReconnect = true;
  // As stored, whatever it says; empty when the file has none (Google Earth).
  std::string layout = {};

  bool operator==(const StoredSettings&) const = default;
};

// What WriteSettings throws: the failed call on `fullPath` with the system's code, and
// "<full path> に書き込めません" for the window to show before the reason.
SystemFailure SettingsWriteFailure(const std::string& fullPath, SystemError error);

// Each key that is absent, or for the two numbers not a number, keeps its value from `defaults`.
// Reconnecting is off only for a stored 0; absent or any other value means on.
// A file that cannot be read gives `defaults` whole.
StoredSettings ReadSettings(const std::string& iniPath, const StoredSettings& defaults);

// Writes C1_00, C1_01, C2_01, C3_00 and then C4_00 unless the layout is empty; every other byte of
// the file stays as it was, and so does the line of a C2_01 that already reads as the path (its
// bytes go in as they are, whatever their encoding) and of a C4_00 that reads as the layout.
// The old file is replaced in one step, so a crash or a full disk never leaves half a file.
// Throws SettingsWriteFailure's SystemFailure when the file cannot be written.
void WriteSettings(const std::string& iniPath, const StoredSettings& values);

// Only 0 and 1 name an entry of the two lists; any other stored number selects nothing.
int ListIndexFromStored(int stored);
