#pragma once
#include <memory>

// Blocks the calling thread; tests replace it so they need not wait.
class Pause {
 public:
  virtual ~Pause() = default;
  virtual void Sleep(int milliseconds) = 0;
};

std::unique_ptr<Pause> CreateThreadPause();
