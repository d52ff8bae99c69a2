#pragma once
// Looking at a real X server from outside, as a user's desktop would: windows by title, their
// size and whether they are shown, the notification area, mouse clicks, and other programs
// started on that display.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

class ChildProcess {
 public:
  // Starts `argv` with DISPLAY set to `display`, in `workingDirectory` when not empty.
  ChildProcess(const std::vector<std::string>& argv, const std::string& display,
               const std::string& workingDirectory = "");
  ~ChildProcess();  // ends it if it still runs
  bool Running();
  int Wait();  // exit status, or -1 when it did not exit normally
  void Signal(int signalNumber);

 private:
  pid_t pid_;
  int status_ = -1;
  bool reaped_ = false;
};

class XDesktop {
 public:
  explicit XDesktop(const std::string& displayName);
  ~XDesktop();

  // The shown window whose title is `title`, or 0; waits up to `timeoutMs` for it.
  unsigned long FindWindow(const std::string& title, int timeoutMs = 5000);
  // Whether the window's title is `title`, whichever of its title properties says so.
  bool HasTitle(unsigned long window, const std::string& title);
  bool IsShown(unsigned long window);
  void Size(unsigned long window, int& width, int& height);
  // The window that owns the notification area, or 0 when no tray host runs.
  unsigned long TrayOwner(int timeoutMs = 5000);
  // Windows embedded in the tray host (the icons it shows).
  std::vector<unsigned long> TrayIcons();
  void DoubleClick(unsigned long window) { Click(window, 2); }
  void Click(unsigned long window, int times = 1);
  // Gives `window` the keyboard focus and taps a key on it, by its keysym name ("space").
  void TapKey(unsigned long window, const char* keysymName);
  // Asks the window to close, as a window manager's close box does.
  void Close(unsigned long window);

  // What a window manager says of the window: its ICCCM WM_STATE (1 normal, 3 iconic, 0
  // withdrawn; -1 when it has none, as with no window manager), the client windows it manages
  // (_NET_CLIENT_LIST), and whether one runs at all (_NET_SUPPORTING_WM_CHECK).
  int WmState(unsigned long window);
  std::vector<unsigned long> ManagedWindows();
  // The shown managed window whose WM_CLASS instance is `instance` ("marble-qt"), or 0.
  unsigned long ManagedWindowOfClass(const std::string& instance);
  // Whether the window manager says the window is in `state` (_NET_WM_STATE_FULLSCREEN...).
  bool HasNetWmState(unsigned long window, const char* state);
  bool WindowManagerRunning();
  std::string Title(unsigned long window);
  // Asks the window manager to activate the window, as a task bar does when its entry is clicked
  // (_NET_ACTIVE_WINDOW from a pager); an iconic window is brought back.
  void Activate(unsigned long window);
  // Gives the keyboard focus to the window, as a click into it would.
  void Focus(unsigned long window);
  // Whether the keyboard focus is on the window or inside it.
  bool HasFocus(unsigned long window);

 private:
  Display* display_;
};

// While one lives, an X error lets the request fail instead of ending the process, as Xlib's own
// handler does: for looking at another program's windows, which it may destroy between two requests
// (Marble makes its main window anew as it starts).
class TolerateXErrors {
 public:
  TolerateXErrors();
  ~TolerateXErrors();
  TolerateXErrors(const TolerateXErrors&) = delete;
  TolerateXErrors& operator=(const TolerateXErrors&) = delete;

 private:
  void* previous_;  // the handler before, an XErrorHandler
};

// Waits until `condition` holds or `timeoutMs` pass, without an event loop.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);
