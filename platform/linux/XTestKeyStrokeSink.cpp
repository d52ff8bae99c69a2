#include "platform/linux/XTestKeyStrokeSink.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/LinuxKeys.h"

void XTestKeyStrokeSink::DisplayCloser::operator()(Display* display) const {
  // Whatever is still queued (the last key-ups) reaches the server before the connection goes.
  XSync(display, False);
  XCloseDisplay(display);
}

std::unique_ptr<XTestKeyStrokeSink> XTestKeyStrokeSink::Open(const std::string& displayName,
                                                             std::string& error) {
  UniqueDisplay display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
  if (!display) {
    error = "XOpenDisplay(\"" + displayName + "\"): cannot connect to the X server";
    return nullptr;
  }
  int eventBase, errorBase, major, minor;
  if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor)) {
    error = "XTestQueryExtension(\"" + std::string(DisplayString(display.get())) +
            "\"): the X server has no XTEST extension";
    return nullptr;
  }
  return std::unique_ptr<XTestKeyStrokeSink>(new XTestKeyStrokeSink(std::move(display)));
}

XTestKeyStrokeSink::XTestKeyStrokeSink(UniqueDisplay display) : display_(std::move(display)) {}

XTestKeyStrokeSink::~XTestKeyStrokeSink() {
  ReleaseHeldKeys();
}

void XTestKeyStrokeSink::Emit(uint8_t virtualKey, KeyAction action) {
  const KeySym keysym = KeysymForVirtualKey(virtualKey);
  if (keysym == NoSymbol) return;
  const KeyCode keycode = XKeysymToKeycode(display_.get(), keysym);
  if (keycode == 0) return;
  XTestFakeKeyEvent(display_.get(), keycode, action == KeyAction::Release ? False : True,
                    CurrentTime);
  XFlush(display_.get());
}
