#include "platform/KeyStrokes.h"

#include "platform/VirtualKeys.h"

void KeyStrokeSink::SendStroke(uint8_t virtualKey, KeyDirection direction) {
  const bool wasDown = down_.test(virtualKey);
  KeyAction action = KeyAction::Release;
  if (direction == KeyDirection::Down) action = wasDown ? KeyAction::Repeat : KeyAction::Press;
  down_.set(virtualKey, direction == KeyDirection::Down);
  Emit(virtualKey, action);
}

void KeyStrokeSink::ReleaseHeldKeys() {
  for (unsigned virtualKey = 0; virtualKey < down_.size(); ++virtualKey)
    if (down_.test(virtualKey)) SendStroke(static_cast<uint8_t>(virtualKey), KeyDirection::Up);
}

bool KeyStrokeSink::AnyShiftDown() const {
  return down_.test(vk::Shift) || down_.test(vk::LShift) || down_.test(vk::RShift);
}
