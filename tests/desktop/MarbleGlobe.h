#pragma once
// Debian's virtual globe, Marble (marble-qt), on a private X server with a real window manager, as
// a user who has just started it meets it: a throw-away home, a session bus of its own, a fixed
// start view on a map that needs no network, its map holding the keyboard focus. Marble says
// where its view is through its D-Bus interface, which is how a test sees that the globe moved.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "XServer.h"
#include "XWindows.h"
#include "sni/SessionBus.h"

// What Marble's D-Bus interface says of its view: `center` (longitude, then latitude, in degrees)
// and `zoom` (Marble's own logarithmic scale, larger nearer the ground).
struct MarbleView {
  double longitude = 0;
  double latitude = 0;
  int zoom = 0;
  bool operator==(const MarbleView&) const = default;
};
// "lon 11.000 lat 48.000 zoom 1176", for failure messages and the measured tables.
std::string Describe(const MarbleView& view);

struct MarbleStartView {
  double latitude;
  double longitude;
  double distanceKm;  // from the ground, as Marble's --distance takes it
};

class MarbleGlobe {
 public:
  // Whether marble-qt can be started here at all (the marble-qt package).
  static bool Installed();

  // Starts openbox and Marble on `server` and waits (bounded) until Marble's map is shown, its
  // view can be read over D-Bus and holds still, and the map has the keyboard focus. Throws with
  // what it saw when any of that does not come.
  MarbleGlobe(const PrivateXServer& server, const MarbleStartView& start);
  ~MarbleGlobe();
  MarbleGlobe(const MarbleGlobe&) = delete;
  MarbleGlobe& operator=(const MarbleGlobe&) = delete;

  // One reading of Marble's view, or nothing when Marble does not answer.
  std::optional<MarbleView> Read();
  // The view once Marble's animation has ended: two readings 250 ms apart that agree. Throws,
  // naming the last readings, when none agree within `timeoutMs`.
  MarbleView Settled(int timeoutMs = 15000);
  // The view once it has left `before` and then settled. When it does not leave `before` within
  // `changeTimeoutMs`, this is `before`: the keys did nothing.
  MarbleView SettledAfterChangeFrom(const MarbleView& before, int changeTimeoutMs = 3000);

  // Marble's main window as last found (its WM_CLASS is marble-qt; Marble may make it anew).
  unsigned long Window() const { return window_; }
  // Whether the window manager shows the main window full screen (_NET_WM_STATE_FULLSCREEN).
  bool FullScreen();
  // Gives the main window the keyboard focus again, as a click on its task bar entry does.
  void Focus();

 private:
  struct Bus;

  std::string home_;
  PrivateSessionBus sessionBus_;
  std::unique_ptr<Bus> bus_;
  ChildProcess windowManager_;
  XDesktop desktop_;
  std::unique_ptr<ChildProcess> marble_;
  unsigned long window_ = 0;
};

// The tests' start view: over Munich, 5000 km up.
constexpr MarbleStartView kMarbleStart{48.0, 11.0, 5000.0};

// A test with Marble at the start view on a private X server of its own. Where marble-qt is not
// installed the test is skipped; when Marble does not come up it fails, saying what it saw. A
// fixture built on it returns from its own SetUp when this one skipped or failed.
class MarbleTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::unique_ptr<PrivateXServer> server;
  std::unique_ptr<MarbleGlobe> globe;
};
