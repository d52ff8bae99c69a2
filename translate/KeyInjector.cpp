#include "translate/KeyInjector.h"

void KeyInjector::PressKey(std::string_view keyName) {
  if (sink_) Press(ParseKeyCombination(keyName).combination);
}

void KeyInjector::ReleaseKey(std::string_view keyName) {
  if (sink_) Release(ParseKeyCombination(keyName).combination);
}

void KeyInjector::TapKey(std::string_view keyName) {
  PressKey(keyName);
  ReleaseKey(keyName);
}

void KeyInjector::Press(const KeyCombination& keys) {
  if (!sink_) return;
  for (uint8_t key : keys.Keys()) sink_->SendStroke(key, KeyDirection::Down);
}

void KeyInjector::Release(const KeyCombination& keys) {
  if (!sink_) return;
  const std::span<const uint8_t> down = keys.Keys();
  for (auto key = down.rbegin(); key != down.rend(); ++key)
    sink_->SendStroke(*key, KeyDirection::Up);
}

void KeyInjector::ReleaseHeldKeys() {
  if (sink_) sink_->ReleaseHeldKeys();
}
