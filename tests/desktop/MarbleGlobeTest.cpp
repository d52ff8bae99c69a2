// The keys the program types, through its own XTest backend, as the real Marble takes them: read
// back from Marble's D-Bus interface once its animation has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MarbleGlobe.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
// Over Munich, high enough to see Europe: every arrow has room to pan without reaching a pole.
// Under load Marble may take seconds to take a key; a key that does nothing only costs this long.
constexpr int kChangeTimeoutMs = 10000;

// East minus west in degrees, across the date line the short way round.
double LongitudeStep(double from, double to) {
  double step = std::fmod(to - from, 360.0);
  if (step > 180) step -= 360;
  if (step < -180) step += 360;
  return step;
}

class MarbleThroughXTest : public MarbleTest {
 protected:
  void SetUp() override {
    MarbleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto opened = XTestKeyStrokeSink::Open(server->name());
    ASSERT_FALSE(opened.error) << opened.error->Describe();
    keys = std::move(opened.value);
  }

  // Holds `key` as the program holds it for a remote's button: a press, the same press again at
  // each 10 ms tick, the release. X passes on only the first press of a key that is down.
  void Hold(uint8_t key, int ms = 300) {
    keys->SendStroke(key, KeyDirection::Down);
    for (int held = 0; held < ms; held += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      keys->SendStroke(key, KeyDirection::Down);
    }
    keys->SendStroke(key, KeyDirection::Up);
  }

  std::unique_ptr<XTestKeyStrokeSink> keys;
};

TEST_F(MarbleThroughXTest, KeypadAddHeldZoomsInAndSubtractZoomsOutOverTheSamePlace) {
  const MarbleView start = globe->Settled();

  Hold(0x6B);  // ADD
  const MarbleView nearer = globe->SettledAfterChangeFrom(start, kChangeTimeoutMs);
  EXPECT_GT(nearer.zoom, start.zoom) << "ADD: " << Describe(start) << " -> " << Describe(nearer);
  EXPECT_NEAR(nearer.longitude, start.longitude, 0.01) << Describe(nearer);
  EXPECT_NEAR(nearer.latitude, start.latitude, 0.01) << Describe(nearer);

  Hold(0x6D);  // SUBTRACT
  const MarbleView farther = globe->SettledAfterChangeFrom(nearer, kChangeTimeoutMs);
  EXPECT_LT(farther.zoom, nearer.zoom)
      << "SUBTRACT: " << Describe(nearer) << " -> " << Describe(farther);
  EXPECT_NEAR(farther.longitude, start.longitude, 0.01) << Describe(farther);
  EXPECT_NEAR(farther.latitude, start.latitude, 0.01) << Describe(farther);
  EXPECT_FALSE(globe->FullScreen());
}

// Marble pans by a fixed share of the view per press (18 degrees of latitude at this distance);
// a pan sideways follows the screen, so it also drifts the latitude a little towards the equator.
TEST_F(MarbleThroughXTest, EachArrowPansThatWayWithTheZoomUnchanged) {
  struct Row {
    const char* name;
    uint8_t key;
    int east;   // the sign the longitude must move by, 0: unchanged
    int north;  // the sign the latitude must move by, 0: only a drift
  };
  const std::vector<Row> rows = {
      {"UP", 0x26, 0, +1},
      {"DOWN", 0x28, 0, -1},
      {"LEFT", 0x25, -1, 0},
      {"RIGHT", 0x27, +1, 0},
  };
  MarbleView before = globe->Settled();
  for (const Row& row : rows) {
    Hold(row.key);
    const MarbleView after = globe->SettledAfterChangeFrom(before, kChangeTimeoutMs);
    const std::string readings =
        std::string(row.name) + ": " + Describe(before) + " -> " + Describe(after);
    const double east = LongitudeStep(before.longitude, after.longitude);
    const double north = after.latitude - before.latitude;
    EXPECT_EQ(after.zoom, before.zoom) << readings;
    if (row.east == 0) {
      EXPECT_NEAR(east, 0.0, 0.01) << readings;
    } else {
      EXPECT_GT(east * row.east, 5.0) << readings;
    }
    if (row.north == 0) {
      EXPECT_LT(std::abs(north), 5.0) << readings;
    } else {
      EXPECT_GT(north * row.north, 5.0) << readings;
    }
    before = after;
  }
}
}  // namespace
