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
  bool Answered() const override { return answered_; }
  void SetAnsweredHandler(std::function<void()> handler) override {
    answeredHandler_ = std::move(handler);
  }
  // Sets the activity; announces it when it changed and somebody listens.
  void Switch(bool active) {
    if (active_ == active) return;
    active_ = active;
    if (handler_) handler_(active);
  }
  // As at a start before the session manager has answered: active, but only as a guess.
  void AwaitAnswer() { answered_ = false; }
  // The first answer comes in, as the real session gives it: the activity, then the answer.
  void Answer(bool active) {
    Switch(active);
    if (answered_) return;
    answered_ = true;
    if (answeredHandler_) answeredHandler_();
  }

 private:
  bool active_ = true;
  bool answered_ = true;
  std::function<void(bool)> handler_;
  std::function<void()> answeredHandler_;
};
