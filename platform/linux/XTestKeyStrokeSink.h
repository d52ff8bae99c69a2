#pragma once
#include <array>
#include <memory>
#include <string>

#include "platform/KeyStrokes.h"
#include "platform/SystemError.h"

typedef struct _XDisplay Display;

// Types through the X server's XTEST extension. Keys faked this way stay down in the server after
// the client goes away, so the destructor lifts every key that it still holds.
class XTestKeyStrokeSink final : public KeyStrokeSink {
 public:
  // `displayName` empty means the session's display. The sink, or why it is unavailable.
  static OrError<std::unique_ptr<XTestKeyStrokeSink>> Open(const std::string& displayName);
  ~XTestKeyStrokeSink() override;

  // The keycode a key goes down on, and whether it needs SHIFT there.
  struct Stroke {
    unsigned char keycode = 0;
    bool shift = false;
  };

 protected:
  void Emit(uint8_t virtualKey, KeyAction action) override;

 private:
  struct DisplayCloser {
    void operator()(Display* display) const;
  };
  using UniqueDisplay = std::unique_ptr<Display, DisplayCloser>;

  explicit XTestKeyStrokeSink(UniqueDisplay display);

  UniqueDisplay display_;
  std::array<Stroke, 256> pressed_{};  // by virtual key, keycode 0 when up
  AddedShift addedShift_;
  unsigned char shiftKeycode_ = 0;  // where the added SHIFT went down
};
