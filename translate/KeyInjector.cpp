#include "translate/KeyInjector.h"

#include "translate/KeyTable.h"

void KeyInjector::PressKey(std::string_view keyName) {
  if (!sink_) return;
  const KeyCombinationParse parse = ParseKeyCombination(keyName);
  for (uint8_t key : parse.combination.Keys()) sink_->SendStroke(key, KeyDirection::Down);
}

void KeyInjector::ReleaseKey(std::string_view keyName) {
  if (!sink_) return;
  const KeyCombinationParse parse = ParseKeyCombination(keyName);
  const std::span<const uint8_t> keys = parse.combination.Keys();
  for (auto key = keys.rbegin(); key != keys.rend(); ++key)
    sink_->SendStroke(*key, KeyDirection::Up);
}

void KeyInjector::TapKey(std::string_view keyName) {
  PressKey(keyName);
  ReleaseKey(keyName);
}

void KeyInjector::ReleaseHeldKeys() {
  if (sink_) sink_->ReleaseHeldKeys();
}
