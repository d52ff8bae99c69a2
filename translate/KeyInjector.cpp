#include "translate/KeyInjector.h"

#include "translate/KeyTable.h"

void KeyInjector::PressKey(std::string_view keyName) {
  const KeyTableRow* row = FindKeyTableRow(keyName);
  if (!row || !sink_) return;
  for (int i = 0; i < row->keyCount; ++i) sink_->SendStroke(row->keys[i], KeyDirection::Down);
}

void KeyInjector::ReleaseKey(std::string_view keyName) {
  const KeyTableRow* row = FindKeyTableRow(keyName);
  if (!row || !sink_) return;
  for (int i = row->keyCount - 1; i >= 0; --i) sink_->SendStroke(row->keys[i], KeyDirection::Up);
}

void KeyInjector::TapKey(std::string_view keyName) {
  PressKey(keyName);
  ReleaseKey(keyName);
}

void KeyInjector::ReleaseHeldKeys() {
  if (sink_) sink_->ReleaseHeldKeys();
}
