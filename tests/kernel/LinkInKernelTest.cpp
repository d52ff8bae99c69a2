// The link against the real kernel: a virtual remote on /dev/uhid, the real hidraw and udev
// backend, the real uinput key backend, and the keys read back from the uinput device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <linux/input.h>
#include <sys/ioctl.h>

#include <QListWidget>
#include <cerrno>
#include <functional>

#include "KernelForms.h"

namespace {
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class LinkInKernel : public ::testing::Test, public KernelForms {};

TEST_F(LinkInKernel, RemoteIsListedAndStartShowsItsReportSizes) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  EXPECT_EQ(link().InRepSizeEdit->text(), "21");
  EXPECT_EQ(link().OutRepSizeEdit->text(), "21");
  EXPECT_EQ(link().ListBox0->currentItem()->text(), "Vendor=057E Product=0306");
}

// udev rules and libinput tell our keyboard apart by its bus; a made-up vendor could pull in
// some real keyboard's quirks.
TEST_F(LinkInKernel, TheVirtualKeyboardSaysItIsVirtual) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  const EvdevReader::Identity id = keyboard->Id();
  EXPECT_EQ(id.bus, BUS_VIRTUAL);
  EXPECT_EQ(id.vendor, 0);
  EXPECT_EQ(id.product, 0);
  EXPECT_NE(id.version, 0);
}

TEST_F(LinkInKernel, HeldAPressesControlAndUpUntilItIsLetGo) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  keyboard->Take();
  remote.Command("send 30 00 08");
  Spin(200);
  const std::vector<Key> held = Keys(keyboard->Take());
  ASSERT_GE(held.size(), 4u) << State();
  EXPECT_EQ(held[0], (Key{KEY_LEFTCTRL, 1}));
  EXPECT_EQ(held[1], (Key{KEY_UP, 1}));
  // Every further poll tick presses again, which the kernel passes on as auto-repeat.
  EXPECT_THAT(held, Contains(Key{KEY_UP, 2}));
  remote.Command("send 30 00 00");
  Spin(200);
  // Repeats may still come until the release report is handled; then both keys go up.
  std::vector<Key> ups;
  for (const Key& k : Keys(keyboard->Take()))
    if (k.value == 0)
      ups.push_back(k);
    else
      EXPECT_EQ(k.value, 2) << "only repeats before the release";
  EXPECT_THAT(ups, ElementsAre(Key{KEY_UP, 0}, Key{KEY_LEFTCTRL, 0}));
  EXPECT_THAT(keyboard->KeysDown(), IsEmpty());
}

TEST_F(LinkInKernel, ReportsArriveInOrderAndEachOneShotTapsOnce) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  keyboard->Take();
  for (int i = 0; i < 20; ++i) {
    remote.Command("send 30 00 02");  // One
    remote.Command("send 30 00 00");
  }
  std::vector<Key> f11;
  SpinUntil(
      [&] {
        for (const Key& k : Keys(keyboard->Take()))
          if (k.code == KEY_F11) f11.push_back(k);
        return f11.size() >= 40;
      },
      10000);
  ASSERT_EQ(f11.size(), 40u) << State();
  for (size_t i = 0; i < f11.size(); ++i) EXPECT_EQ(f11[i].value, i % 2 == 0 ? 1 : 0) << i;
  EXPECT_EQ(record.pauses.size(), 20u);
}

TEST_F(LinkInKernel, OutputReportsReachTheRemote) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  link().SetLeds("1001");
  link().Timer0->start();
  Spin(300);
  link().Timer0->stop();
  const std::vector<std::string> outputs = remote.Outputs();

  std::vector<std::string> modes, counters;
  bool led = false;
  for (const std::string& out : outputs) {
    ASSERT_EQ(out.size(), 44u) << "every report has the full 22-byte length: " << out;
    if (out.rfind("1200", 0) == 0) modes.push_back(out.substr(4, 2));
    if (out.rfind("00", 0) == 0) counters.push_back(out.substr(2, 8));
    if (out.rfind("1190", 0) == 0) led = true;
  }
  EXPECT_TRUE(led);
  ASSERT_GE(modes.size(), 10u);
  for (size_t i = 1; i < modes.size(); ++i) EXPECT_NE(modes[i], modes[i - 1]) << "by turns";
  ASSERT_GE(counters.size(), 2u);
  EXPECT_EQ(counters[0], "00000000");
  EXPECT_EQ(counters[1], "01000000");
}

TEST_F(LinkInKernel, RemoteGoingAwayStopsTheLinkWithNoKeyDown) {
  VirtualRemote remote;
  ASSERT_TRUE(StartOn(remote)) << State();
  form().ComboBox0->setCurrentIndex(1);
  link().Timer0->start();
  remote.Command("send 30 00 08");           // A held
  remote.Command("send 31 00 00 82 A0 82");  // and tilted forwards
  Spin(200);
  ASSERT_THAT(keyboard->KeysDown(), Contains(KEY_UP));
  remote.Command("destroy");
  ASSERT_TRUE(SpinUntil([&] { return link().Running() == 0; }, 5000));
  Spin(300);  // Timer0 keeps ticking with no remote
  EXPECT_THAT(keyboard->KeysDown(), IsEmpty());
  EXPECT_EQ(closes.closes, 0) << "the program keeps running";
  EXPECT_TRUE(link().Timer0->isActive());
  // The list follows udev's remove event, which may come after the failed read stopped the link.
  EXPECT_TRUE(SpinUntil([&] { return link().ListBox0->currentRow() == -1; }, 5000))
      << "row " << link().ListBox0->currentRow() << " still selected";
  remote.Command("create");
  EXPECT_TRUE(SpinUntil([&] { return RemoteListed(); }, 15000)) << "a new remote is listed";
}

TEST_F(LinkInKernel, DriverKeysAreHeldBackWhileLinked) {
  VirtualRemote remote("bluetooth");
  driver = std::make_unique<EvdevReader>("Nintendo Wii Remote", 20000);
  ASSERT_TRUE(StartOn(remote)) << State();
  driver->Take();
  keyboard->Take();
  remote.Command("send 30 00 08");
  Spin(150);  // held over a few poll ticks
  remote.Command("send 30 00 00");
  Spin(300);
  EXPECT_THAT(Keys(driver->Take()), IsEmpty()) << "the driver's own keys reach nobody while linked";
  EXPECT_THAT(Keys(keyboard->Take()), Contains(Key{KEY_LEFTCTRL, 1}));

  link().Button2Click();
  remote.Command("send 30 00 08");
  remote.Command("send 30 00 00");
  Spin(300);
  EXPECT_THAT(Keys(driver->Take()), ElementsAre(Key{BTN_A, 1}, Key{BTN_A, 0}));
}

// The button that woke the remote may still be down when the link grabs the driver's key device,
// and a grab hides the release from every other reader: the desktop would repeat the key for as
// long as the link runs.
TEST_F(LinkInKernel, AKeyHeldAsTheDriverIsGrabbedGoesUpForEveryOtherReader) {
  VirtualRemote remote("bluetooth");
  driver = std::make_unique<EvdevReader>("Nintendo Wii Remote", 20000);
  remote.Command("send 30 01 00");  // Left
  ASSERT_TRUE(SpinUntil([&] { return driver->KeysDown() == std::vector<int>{KEY_LEFT}; }, 5000));
  ASSERT_TRUE(StartOn(remote)) << State();
  remote.Command("send 30 00 00");
  Spin(300);
  EXPECT_THAT(driver->KeysDown(), IsEmpty()) << "Left stays down for the desktop";

  // Once every key was up, the device is held back again.
  driver->Take();
  remote.Command("send 30 00 08");
  Spin(150);
  remote.Command("send 30 00 00");
  Spin(300);
  EXPECT_THAT(Keys(driver->Take()), IsEmpty()) << "the grab was not taken again";
}

// Whether somebody else holds a grab of the device that `fd` is open on; asked by grabbing it.
bool GrabbedByAnother(int fd) {
  if (::ioctl(fd, EVIOCGRAB, 1) == 0) {
    ::ioctl(fd, EVIOCGRAB, 0);
    return false;
  }
  return errno == EBUSY;
}

// A keyboard plugged in, as far as udev and the program can tell: an input device of our own.
class AddedInputDevice {
 public:
  AddedInputDevice() {
    libevdev* device = libevdev_new();
    libevdev_set_name(device, "VM bed added keyboard");
    libevdev_enable_event_code(device, EV_KEY, KEY_A, nullptr);
    if (libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput_) != 0)
      uinput_ = nullptr;
    libevdev_free(device);
  }
  ~AddedInputDevice() {
    if (uinput_) libevdev_uinput_destroy(uinput_);
  }
  bool Made() const { return uinput_ != nullptr; }

 private:
  libevdev_uinput* uinput_ = nullptr;
};

// The grab let go for a key held at the start is taken back once every key is up; another
// program may hold the device at that moment (EBUSY). Counted as held, it would never be tried
// again and the desktop would get every key twice for the rest of the link: it is tried again at
// the node's next key-up and at each input device added, and the user is told once.
class LinkInKernelRetake : public LinkInKernel {
 protected:
  // Links with Left held, lets Left go up and grabs the driver's keys before the link can take
  // them back (no event loop runs between the two), so that the link's retake is refused; then
  // lets go of that grab.
  void RefuseTheRetake(VirtualRemote& remote) {
    driver = std::make_unique<EvdevReader>("Nintendo Wii Remote", 20000);
    remote.Command("send 30 01 00");  // Left, held as the link starts
    ASSERT_TRUE(SpinUntil([&] { return driver->KeysDown() == std::vector<int>{KEY_LEFT}; }, 5000));
    ASSERT_TRUE(SpinUntilTrue([&] { return RemoteListed(); }, 15000)) << State();
    Spin(700);  // udev's announcement of the new node, as in StartOn
    link().Button1Click();
    ASSERT_EQ(link().Running(), 1) << State();
    ASSERT_TRUE(SpinUntilTrue(
        [&] {
          remote.Command("send 30 01 00");  // still held
          Spin(50);
          return link().LastReportId == "30";
        },
        10000))
        << State();

    remote.Command("send 30 00 00");
    const auto upBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!driver->KeysDown().empty() && std::chrono::steady_clock::now() < upBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_THAT(driver->KeysDown(), IsEmpty());
    ASSERT_EQ(::ioctl(driver->Fd(), EVIOCGRAB, 1), 0) << "the other program's grab";
    Spin(300);  // the link's retake is refused now
    ASSERT_EQ(::ioctl(driver->Fd(), EVIOCGRAB, 0), 0);
    driver->Take();
  }

  void ExpectHeldAgainAndToldOnce(VirtualRemote& remote) {
    EXPECT_TRUE(GrabbedByAnother(driver->Fd())) << "the link did not take the grab again";
    remote.Command("send 30 00 08");
    Spin(100);
    remote.Command("send 30 00 00");
    Spin(300);
    EXPECT_THAT(Keys(driver->Take()), IsEmpty()) << "the driver types the keys too";
    const long told =
        std::count_if(record.messages.begin(), record.messages.end(),
                      [](const std::string& m) { return m.find("EVIOCGRAB") != m.npos; });
    EXPECT_EQ(told, 1) << ::testing::PrintToString(record.messages);
    EXPECT_THAT(record.messages, Contains(HasSubstr("): ほかのプログラムが使用中です")))
        << "the reason in the user's words";
  }
};

TEST_F(LinkInKernelRetake, ARefusedRetakeIsTriedAgainAtTheNodesNextKeyUp) {
  VirtualRemote remote("bluetooth");
  RefuseTheRetake(remote);
  remote.Command("send 30 00 08");
  Spin(100);
  remote.Command("send 30 00 00");
  Spin(300);
  driver->Take();  // this press still reached the driver's readers: its key-up retakes the grab
  ExpectHeldAgainAndToldOnce(remote);
}

TEST_F(LinkInKernelRetake, ARefusedRetakeIsTriedAgainAtAnInputDeviceAdded) {
  VirtualRemote remote("bluetooth");
  RefuseTheRetake(remote);
  AddedInputDevice keyboard;
  ASSERT_TRUE(keyboard.Made());
  Spin(500);
  ExpectHeldAgainAndToldOnce(remote);
}
}  // namespace

namespace {
// The keypad's + and - go out on the keypad's own keys, which the keyboard declares up front: a
// key it did not declare the kernel drops without a word.
TEST(LinkInKernelKeys, KeypadAddAndSubtractGoOutAsKpPlusAndKpMinus) {
  auto opened = UinputKeyStrokeSink::Open("/dev/uinput");
  ASSERT_FALSE(opened.error) << opened.error->Describe();
  std::unique_ptr<UinputKeyStrokeSink> sink = std::move(opened.value);
  EvdevReader keyboard(UinputKeyStrokeSink::kDeviceName);
  for (uint8_t key : {uint8_t{0x6B}, uint8_t{0x6D}}) {
    sink->SendStroke(key, KeyDirection::Down);
    sink->SendStroke(key, KeyDirection::Up);
  }
  std::vector<Key> keys;
  for (int i = 0; i < 50 && keys.size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keyboard.Poll();
    for (const Key& k : Keys(keyboard.Take())) keys.push_back(k);
  }
  EXPECT_THAT(keys, ElementsAre(Key{KEY_KPPLUS, 1}, Key{KEY_KPPLUS, 0}, Key{KEY_KPMINUS, 1},
                                Key{KEY_KPMINUS, 0}));
}
}  // namespace

namespace {
// The rest of the keyboard, declared up front too, and the US '+' (SHIFT and =) in the machine's
// US layout: the right SHIFT down before the = key and up after it, with nothing left down.
TEST(LinkInKernelKeys, EveryKindOfKeyGoesOutAndAShiftedCharacterBringsItsShift) {
  auto opened = UinputKeyStrokeSink::Open("/dev/uinput");
  ASSERT_FALSE(opened.error) << opened.error->Describe();
  std::unique_ptr<UinputKeyStrokeSink> sink = std::move(opened.value);
  EvdevReader keyboard(UinputKeyStrokeSink::kDeviceName);
  // OEM_PLUS, F24, VOLUME_UP, '1', NUMPAD7, OEM_102.
  for (uint8_t key :
       {uint8_t{0xBB}, uint8_t{0x87}, uint8_t{0xAF}, uint8_t{'1'}, uint8_t{0x67}, uint8_t{0xE2}}) {
    sink->SendStroke(key, KeyDirection::Down);
    sink->SendStroke(key, KeyDirection::Up);
  }
  std::vector<Key> keys;
  for (int i = 0; i < 50 && keys.size() < 14; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keyboard.Poll();
    for (const Key& k : Keys(keyboard.Take())) keys.push_back(k);
  }
  EXPECT_THAT(keys,
              ElementsAre(Key{KEY_RIGHTSHIFT, 1}, Key{KEY_EQUAL, 1}, Key{KEY_EQUAL, 0},
                          Key{KEY_RIGHTSHIFT, 0}, Key{KEY_F24, 1}, Key{KEY_F24, 0},
                          Key{KEY_VOLUMEUP, 1}, Key{KEY_VOLUMEUP, 0}, Key{KEY_1, 1}, Key{KEY_1, 0},
                          Key{KEY_KP7, 1}, Key{KEY_KP7, 0}, Key{KEY_102ND, 1}, Key{KEY_102ND, 0}));
}
}  // namespace
