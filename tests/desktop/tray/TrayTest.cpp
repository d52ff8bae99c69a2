#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <memory>

#include "TrayDesktop.h"
#include "fakes/Fakes.h"

namespace {
const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";

// The settings window with a plugged-in remote (fake HID), on a desktop with a real tray host.
class TrayLife : public ::testing::Test {
 protected:
  TrayLife() : desktop(g_desktop->desktop) {
    PlatformServices services = MakeRecordingServices(record);
    services.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    services.isStatusNotifierTray = StatusNotifierWatcherRegistered;
    formProgram = std::make_unique<Program>(std::move(services));
    form = std::make_unique<TMainForm1>(*formProgram);
    MainForm1 = form.get();
    record.hid->Add(0x057E, 0x0306);
    record.hid->Change();
    form->show();
  }
  ~TrayLife() override {
    form->LinkWindow().Button2Click();
    form.reset();
  }
  bool Settle(const std::function<bool()>& condition) { return SpinUntil(condition, 5000); }

  XDesktop& desktop;
  PlatformRecord record;
  std::unique_ptr<Program> formProgram;  // outlives the window
  std::unique_ptr<TMainForm1> form;
};

TEST_F(TrayLife, StartGoesToTheTrayAndADoubleClickOnTheIconBringsItBack) {
  ASSERT_NE(desktop.TrayOwner(), 0u) << "trayer did not take the notification area";
  const unsigned long window = desktop.FindWindow(kTitle);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(Settle([&] { return desktop.IsShown(window); }));
  const size_t iconsBefore = desktop.TrayIcons().size();

  form->Button1Click();

  ASSERT_TRUE(Settle([&] { return desktop.TrayIcons().size() == iconsBefore + 1; }))
      << "no icon appeared in the tray";
  EXPECT_TRUE(Settle([&] { return !desktop.IsShown(window); })) << "the window stayed shown";
  EXPECT_EQ(WiiForm1->Running(), 1);

  // The icon window is mapped before the toolkit has finished embedding it; clicks right away
  // can be lost, as they would be for a person.
  SpinUntil([] { return false; }, 500);
  // A single click on an XEmbed tray is no restore: only the double-click is.
  desktop.Click(desktop.TrayIcons().back());
  SpinUntil([] { return false; }, 800);
  EXPECT_FALSE(desktop.IsShown(window)) << "a single click brought the window back";
  EXPECT_EQ(WiiForm1->Running(), 1);
  desktop.DoubleClick(desktop.TrayIcons().back());

  EXPECT_TRUE(Settle([&] { return desktop.IsShown(window); })) << "the window did not return";
  EXPECT_TRUE(Settle([&] { return desktop.TrayIcons().size() == iconsBefore; }));
  EXPECT_EQ(WiiForm1->Running(), 0);
}
}  // namespace
