#include <chrono>
#include <thread>

#include "platform/Pause.h"

namespace {
class ThreadPause final : public Pause {
 public:
  void Sleep(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};
}  // namespace

std::unique_ptr<Pause> CreateThreadPause() {
  return std::make_unique<ThreadPause>();
}
