#include "shell/StartPlace.h"

WindowSystem WindowSystemFromPlatformName(std::string_view platformName) {
  if (platformName == "xcb") return WindowSystem::X11;
  // Qt names its Wayland plugins "wayland", "wayland-egl", "wayland-brcm" and so on.
  if (platformName.substr(0, 7) == "wayland") return WindowSystem::Wayland;
  return WindowSystem::Other;
}

StartPlan PlanStart(bool trayAvailable, StartKind kind, WindowSystem system) {
  if (trayAvailable) return {};
  if (kind == StartKind::AtLogin) return {.place = StartPlace::WaitForTray};
  const bool wayland = system == WindowSystem::Wayland;
  return {
      .place = StartPlace::MinimisedWindow,
      // After the button the window is on screen already; an X11 window manager maps a window
      // that asks to start minimised straight into the task bar.
      .showFirst = wayland && kind == StartKind::AtLoginWaitOver,
      .titleShowsLink = true,
      .iconShowsLink = system == WindowSystem::X11,
      .restoreBy =
          wayland ? RestoreSign::ActivationAfterDeactivation : RestoreSign::WindowStateChange,
  };
}

void RestoreWatch::Minimised(RestoreSign sign, bool wasActive, bool wasShown) {
  sign_ = sign;
  // A window that had no focus to lose will not be told that it lost it: the next activation
  // already is the user's pick.
  deactivated_ = !wasActive;
  minimisedBySystem_ = !wasShown;
}

bool RestoreWatch::StateChanged(bool wasMinimised, bool isMinimised) {
  if (sign_ != RestoreSign::WindowStateChange) return false;
  if (!wasMinimised && isMinimised) minimisedBySystem_ = true;
  if (wasMinimised && !isMinimised && minimisedBySystem_) return Restored();
  return false;
}

bool RestoreWatch::ActivationChanged(bool active) {
  if (sign_ != RestoreSign::ActivationAfterDeactivation) return false;
  if (!active) {
    deactivated_ = true;
    return false;
  }
  if (deactivated_) return Restored();
  return false;
}
