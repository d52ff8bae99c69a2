// A long stream of reports at up to 1,000 a second through the real kernel, with the keys read
// back and checked against what the mapping rules say for that stream, worked out here on its
// own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "KernelForms.h"

namespace {
using ::testing::IsEmpty;

struct Key {
  int code;
  int value;
  bool operator==(const Key&) const = default;
};

constexpr int kRest = 130;

// The tilt rules as a user would state them: forward past 14 holds CONTROL+UP until back under
// 5; backward past -14 holds CONTROL+DOWN until back over -5; right past 18 holds SHIFT+LEFT
// until under 5; left past -18 holds SHIFT+RIGHT until over -5.
class TiltModel {
 public:
  void Report(int x, int y, std::vector<Key>& keys) {
    // One rule a row, its conditions in columns; the formatter would read "y < -14, y > -5" as
    // template brackets.
    // clang-format off
    //   press     release  held       modifier       arrow
    Rule(y >  14,  y <  5,  forward_,  KEY_LEFTCTRL,  KEY_UP,    keys);
    Rule(y < -14,  y > -5,  backward_, KEY_LEFTCTRL,  KEY_DOWN,  keys);
    Rule(x >  18,  x <  5,  right_,    KEY_LEFTSHIFT, KEY_LEFT,  keys);
    Rule(x < -18,  x > -5,  left_,     KEY_LEFTSHIFT, KEY_RIGHT, keys);
    // clang-format on
  }

 private:
  static void Rule(bool press, bool release, bool& held, int modifier, int arrow,
                   std::vector<Key>& keys) {
    if (press && !held) {
      held = true;
      keys.push_back({modifier, 1});
      keys.push_back({arrow, 1});
    } else if (release && held) {
      held = false;
      keys.push_back({modifier, 0});
      keys.push_back({arrow, 0});
    }
  }
  bool forward_ = false, backward_ = false, right_ = false, left_ = false;
};

std::string Hex(std::initializer_list<int> bytes) {
  std::string text = "send";
  char piece[4];
  for (int b : bytes) {
    std::snprintf(piece, sizeof piece, " %02X", b & 0xFF);
    text += piece;
  }
  return text;
}

class Soak : public ::testing::Test, public KernelForms {
 protected:
  // Sends `count` reports from `next` at up to 1,000 a second (ten, then 10 ms), reading the
  // keys meanwhile. The kernel keeps only 64 reports for a reader that lags, so after each burst
  // of 40 the stream waits until the program has caught up: on a slow machine it goes slower
  // instead of losing reports, and a lost report shows as a stall.
  void Stream(VirtualRemote& remote, int count, const std::function<std::string(int)>& next) {
    const uint64_t first = link().ReportCount;
    for (int i = 0; i < count; ++i) {
      remote.Command(next(i));
      if (i % 10 == 9) remote.Command("sleep 10");
      if (i % 40 == 39 || i == count - 1) {
        const uint64_t sent = uint64_t(i) + 1;
        ASSERT_TRUE(SpinUntilTrue([&] { return link().ReportCount - first >= sent; }, 20000))
            << "report " << i << " was never handed over: " << State();
      }
    }
    EXPECT_EQ(link().ReportCount - first, uint64_t(count)) << "every report handed over once";
  }
  std::vector<Key> TakeKeys() {
    std::vector<Key> keys;
    for (const KeyEvent& e : keyboard->Take()) keys.push_back({e.code, e.value});
    return keys;
  }
};

TEST_F(Soak, HundredThousandReportsGiveExactlyTheKeysTheRulesSay) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  form().ComboBox0->setCurrentIndex(1);
  Spin(100);
  TakeKeys();

  // Tilt only: every key stroke follows from the reports, in order.
  std::mt19937 random(20261216);
  TiltModel model;
  std::vector<Key> expected;
  int x = 0, y = 0;
  const auto tiltReport = [&](int) {
    x = std::clamp(x + int(random() % 11) - 5, -40, 40);
    y = std::clamp(y + int(random() % 11) - 5, -40, 40);
    model.Report(x, y, expected);
    return Hex({0x31, 0x00, 0x00, kRest + x, kRest + y, kRest});
  };
  std::vector<Key> seen;
  const auto started = std::chrono::steady_clock::now();
  Stream(remote, 60000, tiltReport);
  remote.Command(Hex({0x31, 0x00, 0x00, kRest, kRest, kRest}));
  model.Report(0, 0, expected);
  SpinUntilTrue([&] { return false; }, 300);
  seen = TakeKeys();
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_TRUE(seen == expected)
      << "the first difference is at stroke "
      << (std::mismatch(seen.begin(), seen.end(), expected.begin(), expected.end()).first -
          seen.begin());
  std::printf("tilt phase: %zu key strokes, as the rules say: %s\n", seen.size(),
              seen == expected ? "yes" : "no");

  // Buttons and tilt together: the held buttons repeat with the poll, so only the keys used and
  // the state once the remote is idle are certain.
  static const int kButtons[][2] = {{0x00, 0x00}, {0x08, 0x00}, {0x04, 0x00}, {0x01, 0x00},
                                    {0x02, 0x00}, {0x0A, 0x00}, {0x05, 0x00}, {0x00, 0x08},
                                    {0x00, 0x04}, {0x10, 0x00}, {0x00, 0x10}, {0x08, 0x08}};
  const auto mixedReport = [&](int) {
    const auto& b = kButtons[random() % std::size(kButtons)];
    x = std::clamp(x + int(random() % 11) - 5, -40, 40);
    y = std::clamp(y + int(random() % 11) - 5, -40, 40);
    return Hex({0x31, b[0], b[1], kRest + x, kRest + y, kRest});
  };
  Stream(remote, 40000, mixedReport);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("100,000 reports in %.1f s: %.0f reports per second\n", seconds, 100000 / seconds);
  remote.Command(Hex({0x31, 0x00, 0x00, kRest, kRest, kRest}));
  SpinUntilTrue([&] { return false; }, 500);
  for (const Key& k : TakeKeys())
    EXPECT_THAT(
        (std::vector<int>{KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_LEFTSHIFT, KEY_LEFTCTRL}),
        ::testing::Contains(k.code));
  EXPECT_THAT(keyboard->KeysDown(), IsEmpty()) << "every key goes up once the remote is idle";
  EXPECT_EQ(link().Running(), 1);
}
}  // namespace
