#pragma once
// What the tests of the StatusNotifierItem tray run against: a private X server for Qt's X11
// platform (no XEmbed tray host on it), and a watcher with a registered host on a private
// session bus. main() makes them before the application object, which reads both addresses.
class StatusNotifierDesktop;
class XDesktop;

struct SniDesktop {
  StatusNotifierDesktop* tray = nullptr;
  XDesktop* x = nullptr;
};

extern SniDesktop g_sni;
