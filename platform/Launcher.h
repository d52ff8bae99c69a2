#pragma once
#include <memory>
#include <string>

// Starts the program named by a path, or hands a document or address to the desktop's default
// handler. Never waits for what it starts and never reports a failure.
class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  virtual void Launch(const std::string& path) = 0;
  // Opens a web address with the desktop's default handler.
  virtual void OpenAddress(const std::string& address) = 0;
};

std::unique_ptr<ProgramLauncher> CreateDesktopLauncher();

// Where the globe program is usually installed on this platform; the launcher path's default.
const char* DefaultLauncherPath();
