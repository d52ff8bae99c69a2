#pragma once
// The program's options. They are read before the application object exists, so --help and
// --version work with no display.
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  bool tray = false;  // start into the notification area with the link running or waiting
  bool pair = false;  // open the window with a remote's pairing under way
  std::string error;  // an option the program does not know
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText(const std::string& programName);
