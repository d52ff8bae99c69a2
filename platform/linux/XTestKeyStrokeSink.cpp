#include "platform/linux/XTestKeyStrokeSink.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/linux/LinuxKeys.h"

namespace {
// The key that types `keysym` unshifted in the layout group in force now. The map is asked for
// at each stroke: the user may switch layouts (us to fr) while the program runs, and on AZERTY
// the m is where QWERTY has the semicolon.
KeyCode KeycodeInForce(Display* display, KeySym keysym) {
  XkbDescPtr keyboard = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
  XkbStateRec state{};
  if (!keyboard || XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
    if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
    return XKeysymToKeycode(display, keysym);
  }
  KeyCode found = 0;
  for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code && !found;
       ++keycode) {
    const int groups = XkbKeyNumGroups(keyboard, keycode);
    if (groups == 0) continue;
    const int group = state.group < groups ? state.group : 0;
    if (XkbKeySymEntry(keyboard, keycode, 0, group) == keysym)
      found = static_cast<KeyCode>(keycode);
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return found ? found : XKeysymToKeycode(display, keysym);
}
}  // namespace

void XTestKeyStrokeSink::DisplayCloser::operator()(Display* display) const {
  // Whatever is still queued (the last key-ups) reaches the server before the connection goes.
  XSync(display, False);
  XCloseDisplay(display);
}

OrError<std::unique_ptr<XTestKeyStrokeSink>> XTestKeyStrokeSink::Open(
    const std::string& displayName) {
  // Xlib says no more than that it failed: its words are the reason.
  UniqueDisplay display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
  if (!display)
    return {nullptr,
            SystemError{"XOpenDisplay", displayName, 0, {}, "cannot connect to the X server"}};
  int eventBase, errorBase, major, minor;
  if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
    return {nullptr, SystemError{"XTestQueryExtension",
                                 DisplayString(display.get()),
                                 0,
                                 {},
                                 "the X server has no XTEST extension"}};
  return {std::unique_ptr<XTestKeyStrokeSink>(new XTestKeyStrokeSink(std::move(display))),
          std::nullopt};
}

XTestKeyStrokeSink::XTestKeyStrokeSink(UniqueDisplay display) : display_(std::move(display)) {}

XTestKeyStrokeSink::~XTestKeyStrokeSink() {
  ReleaseHeldKeys();
}

void XTestKeyStrokeSink::Emit(uint8_t virtualKey, KeyAction action) {
  const KeySym keysym = KeysymForVirtualKey(virtualKey);
  if (keysym == NoSymbol) return;
  // A held key repeats and goes up on the keycode it went down on, even if the layout changed in
  // between.
  KeyCode keycode = pressedKeycodes_[virtualKey];
  if (action == KeyAction::Press || keycode == 0) keycode = KeycodeInForce(display_.get(), keysym);
  if (keycode == 0) return;
  pressedKeycodes_[virtualKey] = action == KeyAction::Release ? 0 : keycode;
  XTestFakeKeyEvent(display_.get(), keycode, action == KeyAction::Release ? False : True,
                    CurrentTime);
  XFlush(display_.get());
}
