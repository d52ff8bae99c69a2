#pragma once
// A login session whose activity the test sets and announces, as a user switch would.
#include <functional>
#include <utility>

#include "platform/SessionActivity.h"

class FakeSessionActivity final : public SessionActivity {
 public:
  bool Active() const override { return active_; }
  void SetActiveChangedHandler(std::function<void(bool)> handler) override {
    handler_ = std::move(handler);
  }
  // Sets the activity; announces it when it changed and somebody listens.
  void Switch(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (handler_) handler_(active);
  }

 private:
  bool active_ = true;
  std::function<void(bool)> handler_;
};
