#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSystemTrayIcon>
#include <algorithm>
#include <memory>

#include "NoTrayDesktop.h"
#include "fakes/Fakes.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";
constexpr int kNormal = 1;
constexpr int kIconic = 3;

// The settings window with a plugged-in remote (fake HID) typing through XTest, on a desktop with
// a window manager and no notification area; another client's window records the keys.
class NoTrayDesktopLife : public ::testing::Test {
 protected:
  NoTrayDesktopLife() : desktop(g_desktop->desktop), recorder(g_desktop->server.name()) {
    PlatformServices services = MakeRecordingServices(record);
    services.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    services.isStatusNotifierTray = StatusNotifierWatcherRegistered;
    services.createKeyStrokeSink = [name = g_desktop->server.name()] {
      auto opened = XTestKeyStrokeSink::Open(name);
      return KeyStrokeSinkResult{std::move(opened.value),
                                 opened.error ? opened.error->Describe() : std::string()};
    };
    formProgram = std::make_unique<Program>(std::move(services));
    form = std::make_unique<TMainForm1>(*formProgram);
    MainForm1 = form.get();
    remote = record.hid->Add(0x057E, 0x0306);
    record.hid->Change();
  }
  ~NoTrayDesktopLife() override {
    if (WiiForm1) WiiForm1->Button2Click();
    form.reset();
  }
  bool Settle(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return SpinUntil(condition, timeoutMs);
  }
  std::vector<unsigned long> Managed() {
    std::vector<unsigned long> windows = desktop.ManagedWindows();
    std::sort(windows.begin(), windows.end());
    return windows;
  }
  // The remote's A, held through the reader and the 10 ms poll, then let go, into the window
  // that has the focus.
  std::vector<std::string> HoldAAndLetGo() {
    remote->QueueReport({0x30, 0x00, 0x08});
    Settle([] { return false; }, 150);
    remote->QueueReport({0x30, 0x00, 0x00});
    Settle([] { return false; }, 100);
    return recorder.TakeKeyEvents();
  }
  void ExpectKeysOfAArrive() {
    const std::vector<std::string> keys = HoldAAndLetGo();
    ASSERT_GE(keys.size(), 4u) << "no keys arrived";
    EXPECT_EQ(keys.front(), "+Control_L");
    EXPECT_EQ(keys[1], "+Up^");
    EXPECT_EQ(keys.back(), "-Control_L^");
    EXPECT_THAT(recorder.KeysDown(), IsEmpty());
  }

  XDesktop& desktop;
  FocusedRecordingWindow recorder;
  PlatformRecord record;
  std::unique_ptr<Program> formProgram;  // outlives the window
  std::unique_ptr<TMainForm1> form;
  std::shared_ptr<FakeDeviceState> remote;
};

TEST_F(NoTrayDesktopLife, StartMinimisesToTheTaskBarTypesAndActivatingItStopsTheLink) {
  ASSERT_EQ(desktop.TrayOwner(0), 0u) << "a notification area is there";
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  form->show();
  const unsigned long window = desktop.FindWindow(kTitle);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(Settle([&] { return desktop.WmState(window) == kNormal; }));
  const std::vector<unsigned long> before = Managed();
  ASSERT_THAT(before, ::testing::Contains(window));

  form->Button1->click();

  EXPECT_TRUE(Settle([&] { return desktop.WmState(window) == kIconic; }))
      << "the window manager was not asked to minimise: WM_STATE " << desktop.WmState(window);
  // What Qt and the window manager say of the window meanwhile is no restore.
  Settle([] { return false; }, 500);
  EXPECT_EQ(desktop.WmState(window), kIconic);
  EXPECT_FALSE(desktop.IsShown(window));
  EXPECT_EQ(WiiForm1->Running(), 1);
  EXPECT_THAT(record.messages, IsEmpty());
  EXPECT_THAT(Managed(), UnorderedElementsAreArray(before))
      << "a window came or went (an error box?)";
  EXPECT_EQ(desktop.Title(window), kTitle + " - 接続中");

  // The user works in another program while the window waits in the task bar.
  desktop.Focus(recorder.id());
  ExpectKeysOfAArrive();
  EXPECT_EQ(desktop.WmState(window), kIconic) << "the keys brought the window back";
  EXPECT_EQ(WiiForm1->Running(), 1);

  // The task bar's entry clicked: the window manager brings the window back, and that is the
  // restore, as from the tray.
  desktop.Activate(window);

  EXPECT_TRUE(Settle([&] { return WiiForm1->Running() == 0; })) << "the link still runs";
  EXPECT_TRUE(Settle([&] { return desktop.IsShown(window); }));
  EXPECT_EQ(desktop.WmState(window), kNormal);
  EXPECT_TRUE(Settle([&] { return desktop.Title(window) == kTitle; })) << desktop.Title(window);
  EXPECT_FALSE(form->Timer1()->isActive());
  EXPECT_THAT(Managed(), UnorderedElementsAreArray(before));
  desktop.Focus(recorder.id());
  EXPECT_THAT(HoldAAndLetGo(), IsEmpty()) << "keys after the restore";
}

// At login (--tray) the window was never shown: once the wait for a late panel is over it appears
// straight in the task bar, and its entry brings it back.
TEST_F(NoTrayDesktopLife, TrayStartWithNoPanelAfterItsWaitGoesIconicStraightAway) {
  desktop.Focus(recorder.id());
  // The window manager takes the recording window in its own time; count from once it has.
  ASSERT_TRUE(Settle([&] {
    const std::vector<unsigned long> managed = Managed();
    return std::find(managed.begin(), managed.end(), recorder.id()) != managed.end();
  }));
  const std::vector<unsigned long> before = Managed();

  form->StartInTray();
  EXPECT_EQ(WiiForm1->State(), TWiiForm1::LinkState::Linked);
  ExpectKeysOfAArrive();  // typing while the program still looks for a panel

  unsigned long window = 0;
  ASSERT_TRUE(Settle(
      [&] {
        for (unsigned long w : Managed())
          if (desktop.Title(w).rfind(kTitle, 0) == 0) window = w;
        return window != 0;
      },
      15000))
      << "no window reached the window manager";
  EXPECT_TRUE(Settle([&] { return desktop.WmState(window) == kIconic; }))
      << "WM_STATE " << desktop.WmState(window);
  EXPECT_FALSE(desktop.IsShown(window));
  EXPECT_EQ(desktop.Title(window), kTitle + " - 接続中");
  EXPECT_THAT(record.messages, IsEmpty());
  EXPECT_EQ(Managed().size(), before.size() + 1) << "more than the settings window came";
  ExpectKeysOfAArrive();
  EXPECT_EQ(desktop.WmState(window), kIconic);
  EXPECT_EQ(WiiForm1->Running(), 1);

  desktop.Activate(window);

  EXPECT_TRUE(Settle([&] { return WiiForm1->Running() == 0; })) << "the link still runs";
  EXPECT_TRUE(Settle([&] { return desktop.IsShown(window); }));
  EXPECT_TRUE(Settle([&] { return desktop.Title(window) == kTitle; })) << desktop.Title(window);
}
}  // namespace
