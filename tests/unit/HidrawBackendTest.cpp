// The Linux HID backend's parts that run without a HID device: the pure helpers, and the read
// and write channels of a HidrawDevice pointed at a FIFO or a plain file instead of a hidraw node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Hid.h"
#include "platform/linux/HidrawController.h"
#include "platform/linux/HidrawDevice.h"

namespace {

TEST(HidrawHelpers, ParseHidIdReadsBusVendorAndProduct) {
  struct Case {
    const char* value;
    bool valid;
    HidIdentity expected;
  };
  const std::vector<Case> cases = {
      {"0005:0000057E:00000306", true, {0x0005, 0x057E, 0x0306}},
      {"0003:0000046d:0000C52B\n", true, {0x0003, 0x046D, 0xC52B}},
      {"0005:0000057E", false, {}},
      {"0005:0000057E:00000306:1", false, {}},
      {"0005::00000306", false, {}},
      {"0005:0001057E:00000306", false, {}},  // a vendor wider than 16 bits is not a USB/BT one
      {"zz05:0000057E:00000306", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto identity = ParseHidId(c.value);
    ASSERT_EQ(identity.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(identity->Bus, c.expected.Bus);
    EXPECT_EQ(identity->VendorID, c.expected.VendorID);
    EXPECT_EQ(identity->ProductID, c.expected.ProductID);
  }
}

TEST(HidrawHelpers, DevnodesSortByNumberNotByText) {
  std::vector<std::string> nodes = {"/dev/hidraw10", "/dev/hidraw2",   "/dev/hidraw0",
                                    "/dev/hidraw1",  "/dev/hidraw100", "/dev/hidraw9"};
  std::sort(nodes.begin(), nodes.end(), DevnodeLess);
  const std::vector<std::string> expected = {"/dev/hidraw0", "/dev/hidraw1",  "/dev/hidraw2",
                                             "/dev/hidraw9", "/dev/hidraw10", "/dev/hidraw100"};
  EXPECT_EQ(nodes, expected);
  // A strict order: never both ways, never a node before itself.
  EXPECT_FALSE(DevnodeLess("/dev/hidraw3", "/dev/hidraw3"));
  EXPECT_NE(DevnodeLess("/dev/hidraw02", "/dev/hidraw2"),
            DevnodeLess("/dev/hidraw2", "/dev/hidraw02"));
  EXPECT_TRUE(DevnodeLess("/dev/hidraw", "/dev/hidraw0"));
}

TEST(HidrawHelpers, WiiRemotePartsThatSwitchReportingAreNeverOpened) {
  struct Case {
    const char* name;
    bool mustNotOpen;
  };
  const std::vector<Case> cases = {
      {"Nintendo Wii Remote", false},
      {"Nintendo Wii Remote Accelerometer", true},
      {"Nintendo Wii Remote IR", true},
      {"Nintendo Wii Remote Motion Plus", true},
      {"Nintendo Wii Remote Nunchuk", true},
      {"Nintendo Wii Remote Classic Controller", true},
      {"Nintendo Wii Remote Balance Board", true},
      {"Nintendo Wii Remote Extension", true},
      {"AT Translated Set 2 keyboard", false},
      {"MIRACLE Wireless Keyboard", false},  // "IR" only inside a word
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustNotOpenInputDevice(c.name), c.mustNotOpen) << c.name;
  }
}

TEST(HidrawHelpers, CapabilityBitmapIsSetWhenAnyWordIsNonZero) {
  EXPECT_FALSE(AnyCapabilityBit(""));
  EXPECT_FALSE(AnyCapabilityBit("0\n"));
  EXPECT_FALSE(AnyCapabilityBit("0 0 0 0 0\n"));
  EXPECT_TRUE(AnyCapabilityBit("1f0000 0 0 0 0 0 0 0 0\n"));
  EXPECT_TRUE(AnyCapabilityBit("0 0 100000000\n"));
}

TEST(HidrawHelpers, RefusedGrabsBecomeOneSentenceWithCallPathReasonAndRemedy) {
  EXPECT_EQ(DescribeRefusedGrabs({}), "");

  const std::string denied = DescribeRefusedGrabs({{"open", "/dev/input/event5", EACCES}});
  EXPECT_NE(denied.find("open(\"/dev/input/event5\"): Permission denied"), std::string::npos)
      << denied;
  EXPECT_NE(denied.find("udev rule"), std::string::npos) << denied;
  EXPECT_EQ(denied.back(), '.');

  const std::string busy = DescribeRefusedGrabs({{"EVIOCGRAB", "/dev/input/event7", EBUSY}});
  EXPECT_NE(busy.find("EVIOCGRAB(\"/dev/input/event7\"): Device or resource busy"),
            std::string::npos)
      << busy;
  EXPECT_NE(busy.find("another program"), std::string::npos) << busy;

  const std::string both = DescribeRefusedGrabs(
      {{"EVIOCGRAB", "/dev/input/event7", EBUSY}, {"open", "/dev/input/event8", EPERM}});
  EXPECT_NE(both.find("event7"), std::string::npos) << both;
  EXPECT_NE(both.find("event8"), std::string::npos) << both;
  EXPECT_NE(both.find("udev rule"), std::string::npos) << both;
}

// A FIFO stands in for a hidraw node: it polls and reads the same way and reports POLLHUP when
// its writer goes, as a hidraw node does when its device goes.
class FifoNode : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hidraw-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/node";
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  }
  void TearDown() override {
    CloseWriter();
    std::filesystem::remove_all(dir_);
  }

  HidrawNode Node(bool usesReportIds) const {
    HidrawNode node;
    node.Devnode = path_;
    node.HidSyspath = dir_ + "/no-such-hid-device";
    node.Lengths.UsesReportIds = usesReportIds;
    return node;
  }
  // Only possible once the device opened its read end.
  void OpenWriter() { writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); }
  void Send(std::vector<uint8_t> bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

  std::string dir_;
  std::string path_;
  int writer_ = -1;
};

TEST_F(FifoNode, ReadCompletesWithTheReportAndItsLength) {
  HidrawDevice device(Node(true));
  std::vector<uint8_t> buffer(22, 0xEE);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  ASSERT_GE(writer_, 0);

  EXPECT_EQ(device.WaitForRead(20), kWaitTimeout);
  Send({0x30, 0x00, 0x08});
  EXPECT_EQ(device.WaitForRead(1000), kWaitIoCompletion);
  EXPECT_EQ(device.GetOverlappedReadResult(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4),
            (std::vector<uint8_t>{0x30, 0x00, 0x08, 0xEE}));

  // The next read goes into the new buffer, not the old one.
  std::vector<uint8_t> second(22, 0);
  ASSERT_TRUE(device.ReadFileEx(second.data(), second.size()));
  Send({0x20, 0x01});
  EXPECT_EQ(device.WaitForRead(1000), kWaitIoCompletion);
  EXPECT_EQ(device.GetOverlappedReadResult(), 2u);
  EXPECT_EQ(second[0], 0x20);
  EXPECT_EQ(buffer[0], 0x30);
}

TEST_F(FifoNode, ReportsWithoutIdsGetALeadingZeroLikeOnWindows) {
  HidrawDevice device(Node(false));
  std::vector<uint8_t> buffer(9, 0xEE);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  Send({0x02, 0x00, 0x04});
  ASSERT_EQ(device.WaitForRead(1000), kWaitIoCompletion);
  EXPECT_EQ(device.GetOverlappedReadResult(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 5),
            (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x04, 0xEE}));
}

TEST_F(FifoNode, DeviceGoingAwayFailsTheWaitAndLaterReads) {
  HidrawDevice device(Node(true));
  std::vector<uint8_t> buffer(22);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  CloseWriter();
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(device.WaitForRead(5000), kWaitFailed);
  EXPECT_LT(clock.elapsed(), 2000);  // the hang-up ends the wait, not the timeout
  EXPECT_EQ(device.GetOverlappedReadResult(), 0u);
  EXPECT_FALSE(device.ReadFileEx(buffer.data(), buffer.size()));
  EXPECT_EQ(device.WaitForRead(10), kWaitFailed);
}

TEST_F(FifoNode, CancelledReadLeavesTheBufferAlone) {
  HidrawDevice device(Node(true));
  std::vector<uint8_t> buffer(22, 0xEE);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  device.CancelIO();
  Send({0x30, 0x00, 0x00});
  EXPECT_EQ(device.WaitForRead(30), kWaitTimeout);
  EXPECT_EQ(device.GetOverlappedReadResult(), 0u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(22, 0xEE));

  // A fresh read still gets the report that arrived meanwhile.
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  EXPECT_EQ(device.WaitForRead(1000), kWaitIoCompletion);
  EXPECT_EQ(buffer[0], 0x30);
}

TEST_F(FifoNode, CancelFromAnotherThreadStopsTheReaderTakingReports) {
  HidrawDevice device(Node(true));
  std::vector<uint8_t> buffer(22, 0xEE);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  std::vector<uint32_t> results;
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) results.push_back(device.WaitForRead(5));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  device.CancelIO();
  Send({0x30, 0x00, 0x00});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  stop = true;
  reader.join();
  // Cancelled reads only ever time out; the report after the cancel was not taken.
  EXPECT_TRUE(
      std::all_of(results.begin(), results.end(), [](uint32_t r) { return r == kWaitTimeout; }));
  EXPECT_EQ(buffer, std::vector<uint8_t>(22, 0xEE));
}

TEST_F(FifoNode, NothingPendingWaitsOutTheTime) {
  HidrawDevice device(Node(true));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(device.WaitForRead(40), kWaitTimeout);
  EXPECT_GE(clock.elapsed(), 35);
}

TEST(HidrawDeviceNode, MissingNodeRefusesReadsAndWritesQuietly) {
  HidrawNode node;
  node.Devnode = "/tmp/hidraw-test-no-such-node";
  node.HidSyspath = "/sys/devices/no-such-hid-device";
  HidrawDevice device(node);
  uint8_t buffer[22] = {};
  EXPECT_FALSE(device.ReadFileEx(buffer, sizeof buffer));
  EXPECT_FALSE(device.OpenFile());
  const uint8_t report[] = {0x11, 0x10};
  EXPECT_FALSE(device.WriteFile(report, sizeof report));
  EXPECT_EQ(device.SuppressDriverKeys(true), "");  // nothing to grab
  EXPECT_EQ(device.SuppressDriverKeys(false), "");
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(HidrawDeviceNode, WritesSendExactlyTheReportAndZeroLengthSendsNothing) {
  char pattern[] = "/tmp/hidraw-write-XXXXXX";
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  HidrawNode node;
  node.Devnode = pattern;
  {
    HidrawDevice device(node);
    const uint8_t leds[] = {0x11, 0x10};
    EXPECT_FALSE(device.WriteFile(leds, 0));
    EXPECT_EQ(FileText(pattern), "");
    EXPECT_TRUE(device.WriteFile(leds, sizeof leds));  // opens on demand
    const uint8_t mode[] = {0x12, 0x00, 0x31};
    EXPECT_TRUE(device.WriteFile(mode, sizeof mode));
    EXPECT_EQ(FileText(pattern), std::string("\x11\x10\x12\x00\x31", 5));
    device.CloseFile();
    EXPECT_TRUE(device.OpenFile());
  }
  ::unlink(pattern);
}

TEST(HidrawController, CheckOutOutsideTheLastEnumerationGivesNothing) {
  auto controller = CreateSystemHidController();
  int count = 0;
  std::vector<std::string> paths;
  controller->Enumerate([&](const HidDeviceInfo& info, int index) {
    EXPECT_EQ(index, count);
    paths.push_back(info.Path);
    ++count;
    return true;
  });
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end(), DevnodeLess));
  EXPECT_EQ(controller->CheckOutByIndex(-1), nullptr);
  EXPECT_EQ(controller->CheckOutByIndex(count), nullptr);
}

TEST(HidrawController, ChangeHandlerRunsOnceSoonAfterItIsSet) {
  auto controller = CreateSystemHidController();
  int calls = 0;
  controller->SetDeviceChangeHandler([&] { ++calls; });
  EXPECT_EQ(calls, 0);  // not from inside the setter
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(calls, 1);

  controller->SetDeviceChangeHandler([&] { calls += 10; });
  clock.restart();
  while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(calls, 11);
}

}  // namespace
