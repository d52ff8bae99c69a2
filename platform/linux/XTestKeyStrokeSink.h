#pragma once
#include <memory>
#include <string>

#include "platform/KeyStrokes.h"

typedef struct _XDisplay Display;

// Types through the X server's XTEST extension. Keys faked this way stay down in the server after
// the client goes away, so the destructor lifts every key that it still holds.
class XTestKeyStrokeSink final : public KeyStrokeSink {
 public:
  // `displayName` empty means the session's display. Null with `error` set when unavailable.
  static std::unique_ptr<XTestKeyStrokeSink> Open(const std::string& displayName,
                                                  std::string& error);
  ~XTestKeyStrokeSink() override;

  void SendStroke(uint8_t virtualKey, KeyDirection direction) override;
  void ReleaseHeldKeys() override;

 private:
  explicit XTestKeyStrokeSink(Display* display);

  Display* display_;
  HeldKeys held_;
};
