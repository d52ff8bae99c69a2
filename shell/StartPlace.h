#pragma once
// Where the settings window goes when the link starts, and how a window that waits minimised
// learns that the user brought it back. Plain values in, plain values out: the window calls these
// rules and acts on what they say.
#include <string_view>

// How the link was started.
enum class StartKind {
  Button,          // the start button in the settings window
  AtLogin,         // --tray, while it still gives a late panel time to come up
  AtLoginWaitOver  // --tray, once that time has run out
};

// The desktop's window system, as far as the start and the restore care.
enum class WindowSystem { X11, Wayland, Other };

// Qt's name of its platform plugin ("xcb", "wayland", "wayland-egl", "offscreen", ...).
WindowSystem WindowSystemFromPlatformName(std::string_view platformName);

// How the user brings a minimised window back, as the program can see it.
enum class RestoreSign {
  None,  // the window is not waiting minimised (it is in the tray, or the start is not over)
  // X11: the window manager changes the window's state from minimised to shown. Only once it has
  // said that the window is minimised: Qt reports the window as shown for a moment between the
  // program's request and the window manager's iconify.
  WindowStateChange,
  // Wayland: a compositor never tells a client that it was minimised or restored; what the
  // client sees is its window losing the keyboard focus and, once the user picks it in the dock,
  // getting it back.
  ActivationAfterDeactivation,
};

enum class StartPlace {
  Tray,            // an icon in the notification area; the window hidden
  WaitForTray,     // no notification area yet: ask again shortly
  MinimisedWindow  // no notification area: the window waits minimised in the task bar or dash
};

struct StartPlan {
  StartPlace place = StartPlace::Tray;
  // Map the window before minimising it: a Wayland client cannot show a window minimised, and
  // after --tray the window was never shown.
  bool showFirst = false;
  // The window's title says whether the remote is linked or awaited, as the icon's tooltip does.
  bool titleShowsLink = false;
  // The window's icon too: X11 task bars show it, Wayland docks take the icon of the desktop
  // entry instead.
  bool iconShowsLink = false;
  RestoreSign restoreBy = RestoreSign::None;

  bool operator==(const StartPlan&) const = default;
};

// What a start does once the link runs or waits: decided anew at each start, so a notification
// area that appears later (an extension enabled) is used by the next start.
StartPlan PlanStart(bool trayAvailable, StartKind kind, WindowSystem system);

// Watches a minimised window for the user's restore. Fed the window's own events; each feeding
// answers whether this event is the restore.
class RestoreWatch {
 public:
  // The program has just asked for its window to be minimised (the state change of the request
  // itself is over); `wasActive` is whether the window had the keyboard focus when it asked, and
  // `wasShown` whether it was on screen (a window mapped straight into the task bar is never
  // reported shown in passing).
  void Minimised(RestoreSign sign, bool wasActive, bool wasShown);
  // The window's state changed between minimised and not.
  bool StateChanged(bool wasMinimised, bool isMinimised);
  // The window system took the window off the screen (an X11 window manager unmaps the windows
  // that it iconifies): as good a sign as a report of the minimised state.
  void Hidden() { minimisedBySystem_ = true; }
  // The window gained (`active`) or lost the keyboard focus.
  bool ActivationChanged(bool active);
  bool Watching() const { return sign_ != RestoreSign::None; }
  void Stop() { sign_ = RestoreSign::None; }

 private:
  bool Restored() {
    Stop();
    return true;
  }

  RestoreSign sign_ = RestoreSign::None;
  bool deactivated_ = false;
  bool minimisedBySystem_ = false;
};
