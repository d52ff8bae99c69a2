#pragma once
// The program's options. --help and --version are answered before the application object exists,
// so they work with no display; the toolkit then takes its own options (-session from a session
// manager, -platform, -style, -display) and --tray is read from what is left.
#include <functional>
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  bool tray = false;  // start into the notification area with the link running or waiting
  bool pair = false;  // open the window with a remote's pairing under way
  std::vector<std::string> unknown;  // ignored, each named once on standard error
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
// Turns a text written in Japanese into the user's language: (context, source) to UTF-8.
using TranslateText = std::function<std::string(const char* context, const char* source)>;
// What --help prints, in the language `translate` gives.
std::string UsageText(const std::string& programName, const TranslateText& translate);
