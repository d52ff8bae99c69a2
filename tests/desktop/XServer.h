#pragma once
// A private Xvfb for one test, and a real X client window on it that has the keyboard focus and
// records every key event it receives.
#include <sys/types.h>

#include <string>
#include <vector>

typedef struct _XDisplay Display;

class PrivateXServer {
 public:
  // Starts Xvfb on a free display, with `extraArguments` (such as "-extension", "XTEST" to go
  // without that extension); throws when it cannot.
  explicit PrivateXServer(const std::vector<std::string>& extraArguments = {});
  ~PrivateXServer();
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class FocusedRecordingWindow {
 public:
  explicit FocusedRecordingWindow(const std::string& displayName);
  ~FocusedRecordingWindow();

  // Key events received so far, as "+Up" / "-Control_L"; a "^" suffix marks CONTROL in the state.
  std::vector<std::string> TakeKeyEvents();
  // What the key presses received so far typed, as an application reads them: the keysym that the
  // modifiers in force at each press give its key ("plus" for SHIFT and = on a US layout).
  std::vector<std::string> TakeTypedKeysyms();
  // Keys that the server holds down right now, as keysym names.
  std::vector<std::string> KeysDown();
  unsigned long id() const { return window_; }

 private:
  Display* display_;
  unsigned long window_;  // an X Window id
};
