#pragma once
#include "XServer.h"
#include "XWindows.h"

// A private X server with trayer showing the notification area.
struct TrayDesktop {
  PrivateXServer server;
  ChildProcess trayHost{{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                         "--height", "24", "--SetDockType", "true"},
                        server.name()};
  XDesktop desktop{server.name()};
};

extern std::unique_ptr<TrayDesktop> g_desktop;
