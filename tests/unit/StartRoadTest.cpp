// What the window's start leaves for later: the login session (the system bus) is asked for
// with the link, and the notification-area icon (the session bus's tray check) is made when the
// program first goes to the tray or shows the link's state. A start at login makes both at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <functional>

#include "fakes/Fakes.h"

namespace {
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr uint16_t kNintendo = 0x057E;
constexpr uint16_t kRemote = 0x0306;

// The program on the recording services, counting the sessions it asks for.
struct CountingStart {
  PlatformRecord record;
  int sessionsMade = 0;
  Program program{[this] {
    PlatformServices services = MakeRecordingServices(record);
    services.createSession = [this, make = std::move(services.createSession)] {
      ++sessionsMade;
      return make();
    };
    return services;
  }()};
  TMainForm1 form{program};

  CountingStart() { MainForm1 = &form; }
  ~CountingStart() {
    if (program.HasLink()) program.Link().Stop();
    MainForm1 = nullptr;
  }
  QList<QSystemTrayIcon*> TrayIcons() { return form.findChildren<QSystemTrayIcon*>(); }
};

TEST(StartRoad, TheShownWindowAsksForNoSessionAndMakesNoTrayIcon) {
  CountingStart start;
  LeaveUnpainted(start.form);
  start.form.show();
  SpinUntil([] { return false; }, 50);
  EXPECT_EQ(start.sessionsMade, 0) << "the login session was asked for before any link";
  EXPECT_THAT(start.TrayIcons(), IsEmpty()) << "the tray icon was made before it was needed";
  EXPECT_FALSE(start.form.TrayIconVisible());
  EXPECT_EQ(start.form.TrayToolTip(), "Wii-Tarvo: Plinthar");
}

TEST(StartRoad, EachStartMakesTheSessionOnceAndTheTrayIconAsBefore) {
  struct Case {
    const char* name;
    std::function<void(TMainForm1&)> start;
    QString toolTip;
  };
  const Case cases[] = {
      {"the start button", [](TMainForm1& form) { form.Button1Click(); },
       "Wii-Tarvo: Plinthar - 接続中"},
      {"--tray", [](TMainForm1& form) { form.StartInTray(); }, "Wii-Tarvo: Plinthar - 接続中"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingStart start;
    start.record.hid->Add(kNintendo, kRemote);
    c.start(start.form);
    ASSERT_EQ(start.form.LinkWindow().State(), TWiiForm1::LinkState::Linked);
    EXPECT_EQ(start.sessionsMade, 1);
    EXPECT_THAT(start.TrayIcons(), SizeIs(1));
    EXPECT_TRUE(start.form.TrayIconVisible());
    EXPECT_EQ(start.form.TrayToolTip(), c.toolTip);
    // The settings window back: the icon goes, and the next start uses the same one.
    start.form.S1Click();
    EXPECT_FALSE(start.form.TrayIconVisible());
    start.form.Button1Click();
    EXPECT_THAT(start.TrayIcons(), SizeIs(1));
    EXPECT_EQ(start.sessionsMade, 1) << "the link asked for a second session";
  }
}
}  // namespace
