#include "platform/linux/XTestKeyStrokeSink.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "platform/VirtualKeys.h"
#include "platform/linux/LinuxKeys.h"

namespace {
// X keycodes are evdev codes plus 8 on the servers of today (Xorg with evdev or libinput,
// Xwayland, Xvfb with the evdev rules).
constexpr int kEvdevOffset = 8;

// Whether SHIFT alone gives `level` of the key in `group`.
bool ShiftGivesLevel(XkbDescPtr keyboard, int keycode, int group, int level) {
  const XkbKeyTypePtr type = XkbKeyKeyType(keyboard, keycode, group);
  for (int i = 0; i < type->map_count; ++i) {
    const XkbKTMapEntryRec& entry = type->map[i];
    if (entry.active && entry.level == level && entry.mods.mask == ShiftMask) return true;
  }
  return false;
}

// The key that types `keysym` in the layout group in force now, unshifted; for a character key
// with SHIFT when no key types it unshifted. The map is asked for at each press: the user may
// switch layouts (us to fr) while the program runs, and on AZERTY the m is where QWERTY has the
// semicolon and the digits need SHIFT. A key the layout lacks goes out on its US place.
XTestKeyStrokeSink::Stroke KeyInForce(Display* display, uint8_t virtualKey) {
  const KeySym keysym = KeysymForVirtualKey(virtualKey);
  const XTestKeyStrokeSink::Stroke place{
      static_cast<unsigned char>(EvdevKeyForVirtualKey(virtualKey) + kEvdevOffset), false};
  XkbDescPtr keyboard = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
  XkbStateRec state{};
  if (!keyboard || XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
    if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
    return place;
  }
  const int levels = TypesCharacter(virtualKey) ? 2 : 1;
  XTestKeyStrokeSink::Stroke found{};
  for (int level = 0; level < levels && !found.keycode; ++level) {
    for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code; ++keycode) {
      const int groups = XkbKeyNumGroups(keyboard, keycode);
      if (groups == 0) continue;
      const int group = state.group < groups ? state.group : 0;
      if (level >= XkbKeyGroupWidth(keyboard, keycode, group)) continue;
      if (XkbKeySymEntry(keyboard, keycode, level, group) != keysym) continue;
      if (level > 0 && !ShiftGivesLevel(keyboard, keycode, group, level)) continue;
      found = {static_cast<unsigned char>(keycode), level > 0};
      break;
    }
  }
  XkbFreeKeyboard(keyboard, 0, True);
  return found.keycode ? found : place;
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
  if (EvdevKeyForVirtualKey(virtualKey) < 0) return;
  // A held key repeats and goes up on the keycode it went down on, even if the layout changed in
  // between.
  Stroke stroke = pressed_[virtualKey];
  if (action == KeyAction::Press || stroke.keycode == 0)
    stroke = KeyInForce(display_.get(), virtualKey);
  if (stroke.keycode == 0) return;
  pressed_[virtualKey] = action == KeyAction::Release ? Stroke{} : stroke;
  if (action == KeyAction::Press && stroke.shift && !AnyShiftDown() &&
      addedShift_.Press(virtualKey)) {
    shiftKeycode_ = KeyInForce(display_.get(), vk::RShift).keycode;
    XTestFakeKeyEvent(display_.get(), shiftKeycode_, True, CurrentTime);
  }
  XTestFakeKeyEvent(display_.get(), stroke.keycode, action == KeyAction::Release ? False : True,
                    CurrentTime);
  if (action == KeyAction::Release && addedShift_.Release(virtualKey))
    XTestFakeKeyEvent(display_.get(), shiftKeycode_, False, CurrentTime);
  XFlush(display_.get());
}
