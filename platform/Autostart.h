#pragma once
// Starting with the desktop: an XDG autostart entry that starts the program into the tray.
#include <string>

class AutostartEntry {
 public:
  // `folder` is the autostart folder ($XDG_CONFIG_HOME/autostart); `program` the program file.
  AutostartEntry(std::string folder, std::string program)
      : folder_(std::move(folder)), program_(std::move(program)) {}

  bool Enabled() const;
  // Writes or removes the entry; throws a SystemFailure with the call on the file and the
  // system's code when it cannot, and a std::runtime_error naming the program when its path
  // holds "%" or a control character such as a line break, which no entry that every desktop
  // reads can carry.
  void SetEnabled(bool enabled) const;
  std::string FilePath() const;
  // The entry's text: the program started with --tray, its path quoted for the Exec key.
  std::string Content() const;

 private:
  std::string folder_;
  std::string program_;
};

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
std::string UserAutostartFolder();
