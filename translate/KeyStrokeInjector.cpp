#include "link/Wiiwindow1.h"
#include "translate/KeyTable.h"

void TWiiForm1::PressKey(const std::string& keyName) {
  const KeyTableRow* row = FindKeyTableRow(keyName);
  if (!row || !keyStrokeSink_) return;
  for (int i = 0; i < row->keyCount; ++i)
    keyStrokeSink_->SendStroke(row->keys[i], KeyDirection::Down);
}

void TWiiForm1::ReleaseKey(const std::string& keyName) {
  const KeyTableRow* row = FindKeyTableRow(keyName);
  if (!row || !keyStrokeSink_) return;
  for (int i = row->keyCount - 1; i >= 0; --i)
    keyStrokeSink_->SendStroke(row->keys[i], KeyDirection::Up);
}
