#pragma once
// Recording stand-ins for the seams that the input core uses; no toolkit needed.
#include <string>
#include <vector>

#include "platform/KeyStrokes.h"
#include "platform/Launcher.h"
#include "platform/Notifications.h"
#include "platform/Pause.h"

// Records each stroke as "+NAME" (down or repeat) or "-NAME" (up). The names come from the
// Windows virtual-key codes themselves, not from the program's key table, so a wrong code in the
// table shows as a wrong name.
class RecordingKeyStrokeSink final : public KeyStrokeSink {
 public:
  explicit RecordingKeyStrokeSink(std::vector<std::string>* strokes) : strokes_(strokes) {}

 protected:
  void Emit(uint8_t virtualKey, KeyAction action) override;

 private:
  std::vector<std::string>* strokes_;
};

class RecordingLauncher final : public ProgramLauncher {
 public:
  explicit RecordingLauncher(std::vector<std::string>* launches) : launches_(launches) {}
  void Launch(const std::string& path) override { launches_->push_back(path); }
  void OpenAddress(const std::string& address) override {
    launches_->push_back("address: " + address);
  }

 private:
  std::vector<std::string>* launches_;
};

class RecordingPause final : public Pause {
 public:
  explicit RecordingPause(std::vector<int>* pauses) : pauses_(pauses) {}
  void Sleep(int milliseconds) override { pauses_->push_back(milliseconds); }

 private:
  std::vector<int>* pauses_;
};

// Records every notice shown, in order.
class RecordingNotifications final : public DesktopNotifications {
 public:
  explicit RecordingNotifications(std::vector<Notice>* notices) : notices_(notices) {}
  void Show(const Notice& notice) override { notices_->push_back(notice); }

 private:
  std::vector<Notice>* notices_;
};
