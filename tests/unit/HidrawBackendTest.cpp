// The Linux HID backend's parts that run without a HID device: the pure helpers, and the read
// and write channels of a HidrawDevice pointed at a FIFO or a plain file instead of a hidraw node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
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
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Hid.h"
#include "platform/linux/DriverKeyGrab.h"
#include "platform/linux/HidrawDevice.h"
#include "platform/linux/Udev.h"

namespace {

// Fields are hexadecimal in either letter case, and a trailing newline is accepted. A vendor wider
// than 16 bits is refused rather than cut down: 0x0001057E would otherwise turn into 0x057E and
// pass for a Wii Remote. Rows marked invalid leave the expected identity empty, because the loop
// skips the comparison for them.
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
    // A fatal assertion, because the lines after it dereference the optional. On a mismatch the
    // test ends here and the remaining rows do not run.
    ASSERT_EQ(identity.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(identity->Bus, c.expected.Bus);
    EXPECT_EQ(identity->VendorID, c.expected.VendorID);
    EXPECT_EQ(identity->ProductID, c.expected.ProductID);
  }
}

TEST(HidrawHelpers, NodeIdentityMatchesOnlyTheEnumeratedDevice) {
  HidrawNode remote;
  remote.VendorID = 0x057E;
  remote.ProductID = 0x0306;
  remote.Bus = BUS_BLUETOOTH;
  HidrawNode remoteBusUnknown = remote;
  // An empty bus means that the bus could not be learned at enumeration. The comparison then rests
  // on vendor and product alone, as the two "bus unknown" rows show.
  remoteBusUnknown.Bus.reset();
  HidrawNode intel;  // ids with the top bit set come back negative in hidraw_devinfo
  // Stored in the signed 16-bit field of hidraw_devinfo, 0x8087 becomes -32633 and 0xFFFF becomes
  // -1. Compared as plain integers with the unsigned 32903 and 65535 they would differ, so the
  // match has to be made at 16 bits.
  intel.VendorID = 0x8087;
  intel.ProductID = 0xFFFF;
  intel.Bus = BUS_USB;

  struct Case {
    const char* what;
    // A reference, so the nodes above must outlive the table. They are locals of the same test
    // declared before it, which guarantees that.
    const HidrawNode& node;
    hidraw_devinfo info;
    bool same;
  };
  // Takes the ids unsigned, as they are usually written, and narrows them the way the kernel
  // structure holds them, so that the rows stay readable.
  const auto Info = [](uint32_t bus, uint16_t vendor, uint16_t product) {
    return hidraw_devinfo{bus, static_cast<int16_t>(vendor), static_cast<int16_t>(product)};
  };
  const std::vector<Case> cases = {
      {"the remote itself", remote, Info(BUS_BLUETOOTH, 0x057E, 0x0306), true},
      {"a security key took the number", remote, Info(BUS_USB, 0x1050, 0x0407), false},
      {"a remote plus took the number", remote, Info(BUS_BLUETOOTH, 0x057E, 0x0330), false},
      {"another vendor, same product", remote, Info(BUS_BLUETOOTH, 0x057F, 0x0306), false},
      {"same ids over another bus", remote, Info(BUS_USB, 0x057E, 0x0306), false},
      {"bus unknown: ids decide", remoteBusUnknown, Info(BUS_USB, 0x057E, 0x0306), true},
      {"bus unknown: other ids", remoteBusUnknown, Info(BUS_USB, 0x057E, 0x0330), false},
      {"negative ids as the kernel gives them", intel, Info(BUS_USB, 0x8087, 0xFFFF), true},
      {"negative ids, other product", intel, Info(BUS_USB, 0x8087, 0x7FFF), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameHidDevice(c.info, c.node), c.same) << c.what;
  }
}

// The action has to match exactly: another letter case, a longer word or a trailing space does not
// count. The other actions in the table describe a device that is already there, so they change
// nothing in the set of devices.
TEST(HidrawHelpers, OnlyAddAndRemoveCountAsDeviceChanges) {
  struct Case {
    const char* action;
    bool counts;
  };
  const std::vector<Case> cases = {
      {"add", true},     {"remove", true}, {"change", false}, {"bind", false},
      {"unbind", false}, {"move", false},  {"online", false}, {"offline", false},
      {"", false},       {"Add", false},   {"added", false},  {"remove ", false},
  };
  for (const Case& c : cases) {
    // The quotes make an empty action or a trailing space visible in the failure message.
    EXPECT_EQ(CountsAsDeviceChange(c.action), c.counts) << '"' << c.action << '"';
  }
}

// Sorted as text, hidraw10 and hidraw100 would come before hidraw2, because the character 1 is
// less than 2.
TEST(HidrawHelpers, DevnodesSortByNumberNotByText) {
  std::vector<std::string> nodes = {"/dev/hidraw10", "/dev/hidraw2",   "/dev/hidraw0",
                                    "/dev/hidraw1",  "/dev/hidraw100", "/dev/hidraw9"};
  std::sort(nodes.begin(), nodes.end(), DevnodeLess);
  const std::vector<std::string> expected = {"/dev/hidraw0", "/dev/hidraw1",  "/dev/hidraw2",
                                             "/dev/hidraw9", "/dev/hidraw10", "/dev/hidraw100"};
  EXPECT_EQ(nodes, expected);
  // A strict order: never both ways, never a node before itself.
  EXPECT_FALSE(DevnodeLess("/dev/hidraw3", "/dev/hidraw3"));
  // Both names carry the number 2, so the number cannot decide. Comparing the two answers for
  // inequality demands that exactly one order holds; if both were false, std::sort would treat two
  // different nodes as equivalent.
  EXPECT_NE(DevnodeLess("/dev/hidraw02", "/dev/hidraw2"),
            DevnodeLess("/dev/hidraw2", "/dev/hidraw02"));
  // A name without any number sorts before number 0.
  EXPECT_TRUE(DevnodeLess("/dev/hidraw", "/dev/hidraw0"));
}

// The bare remote name may be opened while the same name followed by a part may not, so a test for
// the common prefix is not enough. The unrelated keyboards show that a part's name inside another
// word must not match either.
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

// The text is a row of hexadecimal words separated by spaces, and one non-zero word anywhere is
// enough. The last row holds 0x100000000, which is 2 to the power 32: read into 32 bits it would
// be cut to zero and the bit would be missed.
TEST(HidrawHelpers, CapabilityBitmapIsSetWhenAnyWordIsNonZero) {
  EXPECT_FALSE(AnyCapabilityBit(""));
  EXPECT_FALSE(AnyCapabilityBit("0\n"));
  EXPECT_FALSE(AnyCapabilityBit("0 0 0 0 0\n"));
  EXPECT_TRUE(AnyCapabilityBit("1f0000 0 0 0 0 0 0 0 0\n"));
  EXPECT_TRUE(AnyCapabilityBit("0 0 100000000\n"));
}

TEST(HidrawHelpers, RefusedGrabsBecomeOneSentenceWithCallPathReasonAndRemedy) {
  // No refusals give an empty text, so a caller can take an empty string as "nothing to report".
  // SuppressDriverKeys is expected to return the same when there is nothing to grab.
  EXPECT_EQ(DescribeRefusedGrabs({}), "");

  const std::string denied = DescribeRefusedGrabs({{"open", "/dev/input/event5", EACCES}});
  EXPECT_NE(denied.find("open(\"/dev/input/event5\"): 権限がありません"), std::string::npos)
      << denied;
  EXPECT_NE(denied.find("udevルール"), std::string::npos) << denied;
  EXPECT_TRUE(denied.ends_with("。")) << denied;

  // EBUSY means that someone else holds the grab, so the advice names another program instead of
  // the udev rule given for a permission error.
  const std::string busy = DescribeRefusedGrabs({{"EVIOCGRAB", "/dev/input/event7", EBUSY}});
  EXPECT_NE(busy.find("EVIOCGRAB(\"/dev/input/event7\"): ほかのプログラムが使用中です"),
            std::string::npos)
      << busy;
  EXPECT_NE(busy.find("別のプログラム"), std::string::npos) << busy;

  // With mixed reasons no path may be dropped, and the udev advice must still appear although the
  // permission error comes second. EPERM is treated here like EACCES above.
  const std::string both = DescribeRefusedGrabs(
      {{"EVIOCGRAB", "/dev/input/event7", EBUSY}, {"open", "/dev/input/event8", EPERM}});
  EXPECT_NE(both.find("event7"), std::string::npos) << both;
  EXPECT_NE(both.find("event8"), std::string::npos) << both;
  EXPECT_NE(both.find("udevルール"), std::string::npos) << both;
}

// A FIFO stands in for a hidraw node: it polls and reads the same way and reports POLLHUP when
// its writer goes, as a hidraw node does when its device goes.
class FifoNode : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/hidraw-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/node";
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  }
  void TearDown() override {
    // The test's device is a local of the test body and is already destroyed here, so closing the
    // writer can no longer disturb a wait.
    CloseWriter();
    std::filesystem::remove_all(dir_);
  }

  // The vendor and product are left at their defaults. A FIFO cannot answer the hidraw identity
  // query, yet these tests expect it to be readable, unlike the character device in
  // NodeThatAnswersNoHidIdentityIsRefusedForReadingAndWriting.
  HidrawNode Node(bool usesReportIds) const {
    HidrawNode node;
    node.Devnode = path_;
    node.HidSyspath = dir_ + "/no-such-hid-device";
    node.Lengths.UsesReportIds = usesReportIds;
    return node;
  }
  // Only possible once the device opened its read end.
  void OpenWriter() { writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); }
  // A FIFO is a byte stream and does not keep reports apart: two sends before a read could arrive
  // as one longer report. The tests therefore read each report before sending the next. A failed
  // assertion here leaves only this helper, and the test goes on.
  void Send(std::vector<uint8_t> bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriter() {
    if (writer_ >= 0) ::close(writer_);
    // Marks the writer as closed, so that the second call from TearDown does not close a
    // descriptor number that may belong to something else by then.
    writer_ = -1;
  }

  std::string dir_;
  std::string path_;
  int writer_ = -1;
};

TEST_F(FifoNode, ReadCompletesWithTheReportAndItsLength) {
  HidrawDevice device(Node(true));
  std::vector<uint8_t> buffer(22, 0xEE);
  // Starting the read also opens the read end, so it has to come before OpenWriter: a non-blocking
  // open for writing fails with ENXIO while a FIFO has no reader.
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  ASSERT_GE(writer_, 0);

  // A timeout leaves the read pending. The next wait completes it without another ReadFileEx.
  EXPECT_EQ(device.WaitForRead(20), kWaitTimeout);
  Send({0x30, 0x00, 0x08});
  EXPECT_EQ(device.WaitForRead(1000), kWaitIoCompletion);
  EXPECT_EQ(device.GetOverlappedReadResult(), 3u);
  // The buffer was filled with 0xEE, so the fourth byte shows that nothing was written past the 3
  // bytes of the report.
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

// The three bytes 02 00 04 come back as four, 00 02 00 04, and the reported length counts the
// added byte. The buffer therefore needs one byte more than the report: 9 for a report of 8.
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
  // On Linux a FIFO that has had no writer yet reports no hang-up, so the writer has to be opened
  // first for closing it to look like a lost device.
  CloseWriter();
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(device.WaitForRead(5000), kWaitFailed);
  EXPECT_LT(clock.elapsed(), 2000);  // the hang-up ends the wait, not the timeout
  EXPECT_EQ(device.GetOverlappedReadResult(), 0u);
  // The failure is lasting: once the hang-up was seen, a new read is refused, and a wait fails
  // instead of timing out.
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
  // After the cancel no read is pending, so the wait times out although data is there. The report
  // stays in the FIFO for the next read.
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
  // Only the reader thread writes to this vector, and the test looks at it after the join, so it
  // needs no lock. The stop flag is shared while both threads run and has to be atomic.
  std::vector<uint32_t> results;
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) results.push_back(device.WaitForRead(5));
  });
  // Gives the reader time for several 5 ms waits, so that the cancel arrives while it is using the
  // pending read.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  device.CancelIO();
  // Sent after CancelIO has returned, so a wait that still delivered this report would break the
  // promise that the buffer is left alone from then on.
  Send({0x30, 0x00, 0x00});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  stop = true;
  reader.join();
  // Cancelled reads only ever time out; the report after the cancel was not taken.
  EXPECT_TRUE(
      std::all_of(results.begin(), results.end(), [](uint32_t r) { return r == kWaitTimeout; }));
  EXPECT_EQ(buffer, std::vector<uint8_t>(22, 0xEE));
}

TEST_F(FifoNode, ReopenedReadChannelIsOpenAtOnceAndReads) {
  HidrawDevice device(Node(true));
  // An empty optional means success. The read end is opened here and not at the first read, which
  // is why the writer can be opened on the next line.
  ASSERT_EQ(device.ReopenReadChannel(), std::nullopt);
  OpenWriter();  // a FIFO takes a writer only while a reader has it open
  ASSERT_GE(writer_, 0);
  Send({0x30, 0x00, 0x10});
  std::vector<uint8_t> buffer(22, 0xEE);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  EXPECT_EQ(device.WaitForRead(1000), kWaitIoCompletion);
  EXPECT_EQ(device.GetOverlappedReadResult(), 3u);
  EXPECT_EQ(buffer[2], 0x10);

  // Reopening again, with a read completed before it, leaves a channel that still reads.
  ASSERT_EQ(device.ReopenReadChannel(), std::nullopt);
  // The writer from before is still in use. It keeps the same FIFO alive across the reopen, so
  // this report must reach the new read end.
  Send({0x30, 0x00, 0x20});
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  EXPECT_EQ(device.WaitForRead(1000), kWaitIoCompletion);
  EXPECT_EQ(buffer[2], 0x20);
}

TEST_F(FifoNode, ReopenAfterTheDeviceWentAwayKeepsFailing) {
  HidrawDevice device(Node(true));
  std::vector<uint8_t> buffer(22);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  CloseWriter();
  // The wait has to see the hang-up before the reopen, since that is how the device object learns
  // that its connection is gone.
  ASSERT_EQ(device.WaitForRead(5000), kWaitFailed);
  // The path opens again, but what is there now is not the connection this object stood for.
  const std::optional<SystemError> reopened = device.ReopenReadChannel();
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->code, ENODEV) << reopened->Describe();
  EXPECT_EQ(reopened->object, device.Path());
  EXPECT_FALSE(device.ReadFileEx(buffer.data(), buffer.size()));
  EXPECT_EQ(device.WaitForRead(10), kWaitFailed);
}

// The reader waits with no time limit and relies on the interrupt to hear a stop.
TEST_F(FifoNode, InterruptEndsTheWaitUnderWayOrTheNextOneAndOnlyThatOne) {
  HidrawDevice device(Node(true));
  std::vector<uint8_t> buffer(22, 0xEE);
  ASSERT_TRUE(device.ReadFileEx(buffer.data(), buffer.size()));
  OpenWriter();
  // An interrupt and an expired limit both return kWaitTimeout, so the elapsed time has to tell
  // them apart. With a limit of 60 seconds, anything under 30 seconds can only be the interrupt.
  const auto waitLong = [&device](qint64& elapsed) {
    QElapsedTimer clock;
    clock.start();
    const uint32_t result = device.WaitForRead(60000);
    elapsed = clock.elapsed();
    return result;
  };
  qint64 elapsed = 0;

  // The delay makes it likely that the main thread is already waiting. If the interrupt came
  // first, it would end the wait that follows, so the outcome does not depend on timing.
  std::thread other([&device] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    device.InterruptWait();
  });
  EXPECT_EQ(waitLong(elapsed), kWaitTimeout);
  other.join();
  EXPECT_LT(elapsed, 30000) << "the interrupt from another thread did not end the wait";

  device.InterruptWait();
  device.InterruptWait();  // two before a wait still end only that one
  EXPECT_EQ(waitLong(elapsed), kWaitTimeout);
  EXPECT_LT(elapsed, 30000);
  QElapsedTimer clock;
  clock.start();
  // Both earlier interrupts are used up, so this wait has to run its full length. The bound of 35
  // ms for a 40 ms wait leaves room for timer rounding.
  EXPECT_EQ(device.WaitForRead(40), kWaitTimeout);
  EXPECT_GE(clock.elapsed(), 35) << "a used interrupt ended a later wait";

  // The read was left alone: the next report still completes it.
  Send({0x30, 0x00, 0x08});
  EXPECT_EQ(waitLong(elapsed), kWaitIoCompletion);
  EXPECT_EQ(buffer[2], 0x08);

  // With no read pending the wait is a sleep, which the interrupt ends too.
  device.InterruptWait();
  EXPECT_EQ(waitLong(elapsed), kWaitTimeout);
  EXPECT_LT(elapsed, 30000);
}

// With no read started the wait sleeps for the given time instead of returning at once, so a loop
// around WaitForRead does not spin.
TEST_F(FifoNode, NothingPendingWaitsOutTheTime) {
  HidrawDevice device(Node(true));
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(device.WaitForRead(40), kWaitTimeout);
  EXPECT_GE(clock.elapsed(), 35);
}

TEST(HidrawDeviceNode, MissingNodeRefusesReadsAndWritesQuietly) {
  HidrawNode node;
  // Nothing creates this path. The fixture's directories share the prefix but end in exactly six
  // generated characters, so they cannot collide with it.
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

TEST(HidrawDeviceNode, ReopenOfAMissingNodeGivesTheSystemsReason) {
  HidrawNode node;
  node.Devnode = "/tmp/hidraw-test-no-such-node";
  HidrawDevice device(node);
  EXPECT_EQ(device.Path(), "/tmp/hidraw-test-no-such-node");
  const std::optional<SystemError> reopened = device.ReopenReadChannel();
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->call, "open");
  EXPECT_EQ(reopened->object, "/tmp/hidraw-test-no-such-node");
  EXPECT_EQ(reopened->code, ENOENT);
  // The text is put together from the call, the quoted object and the system's message for the
  // code. The comparison expects that message in English.
  EXPECT_EQ(reopened->Describe(),
            R"(open("/tmp/hidraw-test-no-such-node"): No such file or directory)");
  uint8_t buffer[22] = {};
  EXPECT_FALSE(device.ReadFileEx(buffer, sizeof buffer));
}

// A character device that is no hidraw node stands for a node number the kernel gave to some
// other driver's device: it opens, and the identity check must turn both channels away.
TEST(HidrawDeviceNode, NodeThatAnswersNoHidIdentityIsRefusedForReadingAndWriting) {
  // The test rests on /dev/null being a character device, so this is checked first. With an
  // ordinary file in its place the result would say nothing about the identity check.
  struct stat status = {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  ASSERT_TRUE(S_ISCHR(status.st_mode));
  HidrawNode node;
  node.Devnode = "/dev/null";
  node.VendorID = 0x057E;
  node.ProductID = 0x0306;
  HidrawDevice device(node);
  const std::optional<SystemError> reopened = device.ReopenReadChannel();
  ASSERT_TRUE(reopened.has_value());
  // The open succeeds and the identity query fails, so the error names the ioctl and not open. The
  // ids set above are not reached, as there is no answer to compare them with.
  EXPECT_EQ(reopened->code, ENOTTY);
  EXPECT_EQ(reopened->Describe(), "HIDIOCGRAWINFO(\"/dev/null\"): Inappropriate ioctl for device");
  uint8_t buffer[22] = {};
  EXPECT_FALSE(device.ReadFileEx(buffer, sizeof buffer));
  EXPECT_FALSE(device.OpenFile());
  const uint8_t leds[] = {0x11, 0x10};
  EXPECT_FALSE(device.WriteFile(leds, sizeof leds));  // /dev/null would take any write
}

// Reads the whole file unchanged, zero bytes included. A file that cannot be opened also gives an
// empty string, so an empty result alone does not show that the file exists.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(HidrawDeviceNode, WritesSendExactlyTheReportAndZeroLengthSendsNothing) {
  char pattern[] = "/tmp/hidraw-write-XXXXXX";
  // mkstemp creates the file, so the device finds an existing node to open. Only the name is
  // needed, and the descriptor is closed straight away.
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  HidrawNode node;
  node.Devnode = pattern;
  {
    HidrawDevice device(node);
    const uint8_t leds[] = {0x11, 0x10};
    // A length of zero is refused with false and leaves the file empty.
    EXPECT_FALSE(device.WriteFile(leds, 0));
    EXPECT_EQ(FileText(pattern), "");
    EXPECT_TRUE(device.WriteFile(leds, sizeof leds));  // opens on demand
    const uint8_t mode[] = {0x12, 0x00, 0x31};
    EXPECT_TRUE(device.WriteFile(mode, sizeof mode));
    // The second report follows the first, so both went through one open channel. The length of 5
    // is needed because the literal contains a zero byte: without it the string would end after 11
    // 10 12.
    EXPECT_EQ(FileText(pattern), std::string("\x11\x10\x12\x00\x31", 5));
    device.CloseFile();
    EXPECT_TRUE(device.OpenFile());
  }
  ::unlink(pattern);
}

// A hid device's sysfs directory with the power_supply entries a driver may have registered.
class FakeHidSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hidraw-sysfs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    hid_ = root_ + "/0005:057E:0306.0001";
    std::filesystem::create_directories(hid_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // An attribute of nullptr is left out; one of "<dir>" is a directory, which reads as an error.
  void AddSupply(const std::string& name, const char* type, const char* capacity) {
    // The supply's directory is created even when both attributes are left out, which is how a row
    // can describe a battery without a type or a capacity.
    const std::string dir = hid_ + "/power_supply/" + name;
    std::filesystem::create_directories(dir);
    Put(dir + "/type", type);
    Put(dir + "/capacity", capacity);
  }
  static void Put(const std::string& path, const char* text) {
    if (text == nullptr) return;
    if (std::string_view(text) == "<dir>") {
      std::filesystem::create_directories(path);
      return;
    }
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before any reader looks.
    std::ofstream(path) << text;
  }

  std::string root_;
  std::string hid_;
};

// A capacity counts only as a whole number from 0 to 100 in a supply whose type reads "Battery".
// Values outside the range are refused, not clamped: 101 gives no reading instead of 100. A supply
// that is unsuitable or unreadable must not end the search, as the last two rows show.
TEST_F(FakeHidSysfs, BatteryPercentComesFromTheBatteryCapacity) {
  struct Supply {
    const char* name;
    const char* type;
    const char* capacity;
  };
  struct Case {
    const char* what;
    std::vector<Supply> supplies;
    // An empty optional means that no usable reading exists. It has to stay distinct from 0, which
    // is a real reading of an empty battery.
    std::optional<int> percent;
  };
  const std::vector<Case> cases = {
      {"no power_supply at all", {}, std::nullopt},
      {"the remote's battery", {{"wiimote_battery_00:19:1d:aa:bb:cc", "Battery\n", "87\n"}}, 87},
      {"empty", {{"wiimote_battery_x", "Battery\n", "0\n"}}, 0},
      {"full", {{"wiimote_battery_x", "Battery\n", "100\n"}}, 100},
      {"no newline", {{"wiimote_battery_x", "Battery", "42"}}, 42},
      {"not a battery", {{"usb", "USB\n", "50\n"}}, std::nullopt},
      {"battery without type", {{"wiimote_battery_x", nullptr, "50\n"}}, std::nullopt},
      {"capacity missing", {{"wiimote_battery_x", "Battery\n", nullptr}}, std::nullopt},
      {"capacity read fails", {{"wiimote_battery_x", "Battery\n", "<dir>"}}, std::nullopt},
      {"capacity empty", {{"wiimote_battery_x", "Battery\n", ""}}, std::nullopt},
      {"capacity not a number", {{"wiimote_battery_x", "Battery\n", "full\n"}}, std::nullopt},
      {"capacity with a unit", {{"wiimote_battery_x", "Battery\n", "50%\n"}}, std::nullopt},
      {"capacity above 100", {{"wiimote_battery_x", "Battery\n", "101\n"}}, std::nullopt},
      {"capacity below 0", {{"wiimote_battery_x", "Battery\n", "-1\n"}}, std::nullopt},
      {"the battery beside a non-battery",
       {{"a_mains", "Mains\n", "100\n"}, {"wiimote_battery_x", "Battery\n", "55\n"}},
       55},
      {"an unreadable battery, then a readable one",
       {{"a_battery", "Battery\n", "<dir>"}, {"b_battery", "Battery\n", "33\n"}},
       33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row shares one directory, so the supplies of the row before must go first; a leftover
    // battery could otherwise answer for a row that expects nothing.
    std::filesystem::remove_all(hid_ + "/power_supply");
    for (const Supply& supply : c.supplies) AddSupply(supply.name, supply.type, supply.capacity);
    EXPECT_EQ(ReadBatteryPercent(hid_), c.percent);
  }
}

TEST_F(FakeHidSysfs, DeviceReadsTheBatteryOfItsOwnHidDevice) {
  AddSupply("wiimote_battery_x", "Battery\n", "64\n");
  // A second device beside the first with a different charge, 12 against 64. A search that left
  // the device's own directory could return the wrong one of the two.
  const std::string other = root_ + "/0003:1050:0407.0002";
  std::filesystem::create_directories(other + "/power_supply/hid-battery");
  Put(other + "/power_supply/hid-battery/type", "Battery\n");
  Put(other + "/power_supply/hid-battery/capacity", "12\n");

  HidrawNode node;
  node.Devnode = "/dev/hidraw0";
  node.HidSyspath = hid_;
  EXPECT_EQ(HidrawDevice(node).BatteryPercent(), 64);
  node.HidSyspath = other;
  EXPECT_EQ(HidrawDevice(node).BatteryPercent(), 12);
  node.HidSyspath = root_ + "/gone";  // the remote went away with its hid device
  EXPECT_EQ(HidrawDevice(node).BatteryPercent(), std::nullopt);
  node.HidSyspath = "";  // never enumerated with a hid device
  EXPECT_EQ(HidrawDevice(node).BatteryPercent(), std::nullopt);
}

// This runs against whatever devices the machine has, possibly none, so it checks only what holds
// for any number of them: indexes count up from 0 and paths come in DevnodeLess order.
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
  // Indexes start at 0, so count is the first one past the end. With no devices this asks for
  // index 0, which must also give nothing.
  EXPECT_EQ(controller->CheckOutByIndex(count), nullptr);
}

TEST(HidrawController, ChangeHandlerRunsOnceSoonAfterItIsSet) {
  auto controller = CreateSystemHidController();
  int calls = 0;
  controller->SetDeviceChangeHandler([&] { ++calls; });
  // The first call arrives through the event loop, so whoever sets the handler can finish its own
  // setup before it runs.
  EXPECT_EQ(calls, 0);  // not from inside the setter
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The loop runs for the full 200 ms instead of stopping at the first call, so a repeated call
  // would be noticed too.
  EXPECT_EQ(calls, 1);

  controller->SetDeviceChangeHandler([&] { calls += 10; });
  clock.restart();
  while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // A replacement handler gets its own first call, and the old one is not called again: 1 + 10 =
  // 11. Another call of the old handler would give 12, and a second call of the new one 21.
  EXPECT_EQ(calls, 11);
}

}  // namespace
