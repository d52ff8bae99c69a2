#pragma once
// Types the keys that the mappings name: each name or combination of the key table, through the
// key-stroke backend once one is open.
#include <memory>
#include <string_view>

#include "platform/KeyStrokes.h"
#include "translate/KeyTable.h"

class KeyInjector {
 public:
  bool HasSink() const { return sink_ != nullptr; }
  void SetSink(std::unique_ptr<KeyStrokeSink> sink) { sink_ = std::move(sink); }
  const KeyStrokeSink* Sink() const { return sink_.get(); }

  // A combination's keys go down in the order written and up in the reverse order. A text that
  // names no keys (see ParseKeyCombination), and any text while no backend is open, sends nothing.
  void PressKey(std::string_view keyName);
  void ReleaseKey(std::string_view keyName);
  void TapKey(std::string_view keyName);
  // The same for keys parsed beforehand, for the poll's tick.
  void Press(const KeyCombination& keys);
  void Release(const KeyCombination& keys);
  // Lifts every key that the backend still holds down.
  void ReleaseHeldKeys();

 private:
  std::unique_ptr<KeyStrokeSink> sink_;
};
