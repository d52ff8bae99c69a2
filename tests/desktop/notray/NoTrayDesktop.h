#pragma once
#include <memory>
#include <stdexcept>

#include "XServer.h"
#include "XWindows.h"

// A private X server with a real window manager (openbox, which keeps WM_STATE and
// _NET_CLIENT_LIST as every ICCCM and EWMH one does) and no notification area.
struct NoTrayDesktop {
  NoTrayDesktop() {
    if (!WaitFor([&] { return desktop.WindowManagerRunning(); }, 10000))
      throw std::runtime_error("openbox did not take the display (is the openbox package there?)");
  }
  PrivateXServer server;
  ChildProcess windowManager{{"openbox", "--sm-disable"}, server.name()};
  XDesktop desktop{server.name()};
};

extern std::unique_ptr<NoTrayDesktop> g_desktop;
