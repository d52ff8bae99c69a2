#pragma once
// Whether the user's desktop session is the one in front (a switch to another user makes it
// inactive). While it is not, the program holds no link, no grab and no virtual keyboard, so it
// never types into another user's session.
#include <functional>
#include <memory>

class SessionActivity {
 public:
  virtual ~SessionActivity() = default;
  // True while the session is active, and always where the system cannot tell (no session
  // manager, no session).
  virtual bool Active() const = 0;
  // `handler` runs on the main thread's event loop whenever Active() changes.
  virtual void SetActiveChangedHandler(std::function<void(bool active)> handler) = 0;
  // Whether the system has given its first answer (or failed to): until then Active() is only a
  // guess, on which the program links only when the user asks.
  virtual bool Answered() const = 0;
  // `handler` runs on the main thread's event loop once, when that first answer is in.
  virtual void SetAnsweredHandler(std::function<void()> handler) = 0;
};

// This process's login session as the system's session manager sees it; one that is always
// active where there is none.
std::unique_ptr<SessionActivity> CreateSessionActivity();
