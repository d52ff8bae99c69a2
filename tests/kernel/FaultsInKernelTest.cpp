// The remote vanishing at the worst moments, against the real kernel: the program must not
// crash or hang, must leave no key down, must keep running, and must not grow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KernelForms.h"

namespace {
using ::testing::IsEmpty;

class RemoteGoesAway : public ::testing::Test, public KernelForms {
 protected:
  // These faults are about the link ending cleanly, so reconnecting is off: the remote going away
  // stops the link. Linking again by itself is proven by the relink cases.
  explicit RemoteGoesAway(bool realPause = false) : KernelForms(realPause) {
    link().SetAutoReconnect(false);
  }

  // After the remote went: the link stopped, nothing held, the program still there.
  void ExpectCleanStop() {
    ASSERT_TRUE(SpinUntilTrue([&] { return link().Running() == 0; }, 10000)) << State();
    Spin(300);  // the timers keep firing with no remote
    EXPECT_THAT(keyboard->KeysDown(), IsEmpty());
    EXPECT_EQ(closes.closes, 0) << "the program keeps running";
    EXPECT_EQ(link().State(), TWiiForm1::LinkState::Idle);
  }
  // Holds A and tilts the remote forwards with the motion sensor on, so keys of both kinds are
  // down when the remote goes.
  void HoldKeys(VirtualRemote& remote) {
    form().ComboBox0->setCurrentIndex(1);
    remote.Command("send 31 00 08 82 A0 82");
    ASSERT_TRUE(SpinUntilTrue([&] { return keyboard->KeysDown().size() >= 2; }, 5000)) << State();
  }
};

TEST_F(RemoteGoesAway, WhileTheReaderWaits) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  HoldKeys(remote);
  Spin(300);  // no report comes: the reader sits in its wait
  remote.Command("destroy");
  ExpectCleanStop();
}

TEST_F(RemoteGoesAway, WhileReportsAreHandedOver) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  HoldKeys(remote);
  for (int i = 0; i < 300; ++i) remote.Command(i % 2 ? "send 30 00 08" : "send 31 00 08 82 A0 82");
  remote.Command("destroy");
  ExpectCleanStop();
}

TEST_F(RemoteGoesAway, WhileOutputReportsAreWritten) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  HoldKeys(remote);
  link().Timer0->start();  // a mode report every 10 ms, besides the LED and periodic reports
  form().Timer1()->start();
  Spin(200);
  remote.Command("destroy");
  ExpectCleanStop();
  EXPECT_TRUE(link().Timer0->isActive());
}

class RemoteGoesAwayDuringThePause : public RemoteGoesAway {
 protected:
  RemoteGoesAwayDuringThePause() : RemoteGoesAway(true) {}
};

TEST_F(RemoteGoesAwayDuringThePause, AfterOneOrTwo) {
  for (const char* button : {"send 30 00 02", "send 30 00 01"}) {
    VirtualRemote remote;
    ASSERT_TRUE(StartOn(remote)) << State();
    form().ComboBox1->setCurrentIndex(0);
    remote.Command(button);
    remote.Command("sleep 300");  // the main thread now sleeps its second
    remote.Command("destroy");
    ExpectCleanStop();
  }
}

TEST_F(RemoteGoesAway, AHundredTimesInARowWithoutGrowing) {
  VirtualRemote remote;
  long residentAtStart = 0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    if (cycle > 0) remote.Command("create");
    ASSERT_TRUE(StartOn(remote)) << "cycle " << cycle << ": " << State();
    remote.Command("send 30 00 08");
    remote.Command("destroy");
    ASSERT_TRUE(SpinUntilTrue([&] { return link().Running() == 0; }, 10000))
        << "cycle " << cycle << ": " << State();
    ASSERT_THAT(keyboard->KeysDown(), IsEmpty()) << "cycle " << cycle;
    // The reader sees the remote go before udev's removal reaches the list; the next start must
    // not find the old line still there.
    ASSERT_TRUE(SpinUntilTrue([&] { return !RemoteListed(); }, 10000)) << "cycle " << cycle;
    if (cycle == 10) residentAtStart = ResidentKilobytes();
  }
  const long residentAtEnd = ResidentKilobytes();
  std::printf("resident memory after 10 cycles %ld kB, after 100 cycles %ld kB\n", residentAtStart,
              residentAtEnd);
  // Allocator noise is a few hundred kB at most; a leak per cycle would show as more.
  EXPECT_LT(residentAtEnd - residentAtStart, 2048);
  EXPECT_EQ(closes.closes, 0);
}
}  // namespace
