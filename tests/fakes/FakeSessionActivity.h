#pragma once
// A login session the test switches: it sets whether the session is in front and announces the
// switch, as the session manager's signal does (the real one announces only real changes).
#include <functional>
#include <utility>

#include "platform/SessionActivity.h"

class FakeSessionActivity final : public SessionActivity {
 public:
  explicit FakeSessionActivity(bool active = true) : active_(active) {}

  bool Active() const override { return active_; }
  void SetActiveChangedHandler(std::function<void(bool active)> handler) override {
    handler_ = std::move(handler);
  }

  // Test side. SetActive changes what Active() answers without a word; Change() announces the
  // current answer, as the session manager's signal does; Switch does both.
  void SetActive(bool active) { active_ = active; }
  void Change() {
    if (handler_) handler_(active_);
  }
  void Switch(bool active) {
    SetActive(active);
    Change();
  }
  bool HasHandler() const { return static_cast<bool>(handler_); }

 private:
  bool active_;
  std::function<void(bool)> handler_;
};
