#include "platform/linux/XTestKeyStrokeSink.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/LinuxKeys.h"

std::unique_ptr<XTestKeyStrokeSink> XTestKeyStrokeSink::Open(const std::string& displayName,
                                                             std::string& error) {
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display) {
    error = "XOpenDisplay(\"" + displayName + "\"): cannot connect to the X server";
    return nullptr;
  }
  int eventBase, errorBase, major, minor;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    error = "XTestQueryExtension(\"" + std::string(DisplayString(display)) +
            "\"): the X server has no XTEST extension";
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<XTestKeyStrokeSink>(new XTestKeyStrokeSink(display));
}

XTestKeyStrokeSink::XTestKeyStrokeSink(Display* display) : display_(display) {}

XTestKeyStrokeSink::~XTestKeyStrokeSink() {
  ReleaseHeldKeys();
  XSync(display_, False);
  XCloseDisplay(display_);
}

void XTestKeyStrokeSink::SendStroke(uint8_t virtualKey, KeyDirection direction) {
  const KeySym keysym = KeysymForVirtualKey(virtualKey);
  if (keysym == NoSymbol) return;
  const KeyCode keycode = XKeysymToKeycode(display_, keysym);
  if (keycode == 0) return;
  XTestFakeKeyEvent(display_, keycode, direction == KeyDirection::Down ? True : False, CurrentTime);
  XFlush(display_);
  held_.Record(virtualKey, direction);
}

void XTestKeyStrokeSink::ReleaseHeldKeys() {
  held_.ForEachDown([this](uint8_t virtualKey) { SendStroke(virtualKey, KeyDirection::Up); });
}
