#include <gtest/gtest.h>

#include <QDBusPendingCall>
#include <QSystemTrayIcon>
#include <memory>
#include <vector>

#include "SniDesktop.h"
#include "StatusNotifierHost.h"
#include "XWindows.h"
#include "fakes/Fakes.h"

namespace {
const std::string kTitle = "Wii-Tarvo: Orbhold(GoogleEarth)";

// The settings window with a plugged-in remote (fake HID) on a desktop whose notification area
// is a StatusNotifierItem one, as on KDE Plasma and Ubuntu's GNOME.
class StatusNotifierTray : public ::testing::Test {
 protected:
  StatusNotifierTray() : tray(*g_sni.tray), desktop(*g_sni.x) {
    PlatformServices services = MakeRecordingServices(record);
    services.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    services.isStatusNotifierTray = StatusNotifierWatcherRegistered;
    formProgram = std::make_unique<Program>(std::move(services));
    form = std::make_unique<TMainForm1>(*formProgram);
    MainForm1 = form.get();
    record.hid->Add(0x057E, 0x0306);
    record.hid->Change();
    form->show();
    QObject::connect(
        form->TrayIcon(), &QSystemTrayIcon::activated,
        [this](QSystemTrayIcon::ActivationReason reason) { activations.push_back(reason); });
  }
  ~StatusNotifierTray() override {
    form->LinkWindow().Button2Click();
    form.reset();
  }
  bool Settle(const std::function<bool()>& condition) { return SpinUntil(condition, 5000); }

  // The item that registered with the watcher since `before`, or an empty string.
  QString NewItem(const QStringList& before) {
    for (const QString& item : tray.Items())
      if (!before.contains(item)) return item;
    return {};
  }

  // Starts the link, which puts the window into the notification area; returns the item that
  // the watcher got for it.
  QString StartToTheTray(unsigned long window) {
    const QStringList before = tray.Items();
    form->Button1Click();
    QString item;
    EXPECT_TRUE(Settle([&] { return !(item = NewItem(before)).isEmpty(); }))
        << "no item registered with the watcher; calls to RegisterStatusNotifierItem: "
        << tray.Registrations().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(Settle([&] { return !desktop.IsShown(window); })) << "the window stayed shown";
    EXPECT_EQ(WiiForm1->Running(), 1);
    return item;
  }

  // A primary click of the host on the item; returns when the item has answered.
  void Activate(const QString& item) {
    QDBusPendingCall call = tray.Activate(item, 900, 10);
    ASSERT_TRUE(Settle([&] { return call.isFinished(); })) << "the item did not answer Activate";
    ASSERT_FALSE(call.isError()) << "Activate on " << item.toStdString() << ": "
                                 << call.error().message().toStdString();
  }

  StatusNotifierDesktop& tray;
  XDesktop& desktop;
  PlatformRecord record;
  std::unique_ptr<Program> formProgram;  // outlives the window
  std::unique_ptr<TMainForm1> form;
  std::vector<QSystemTrayIcon::ActivationReason> activations;
};

TEST_F(StatusNotifierTray, OneActivationOfTheIconBringsTheWindowBackAndStopsTheLink) {
  // The tray that the program finds is the watcher's alone: no XEmbed host owns the display's
  // notification area.
  ASSERT_EQ(desktop.TrayOwner(0), 0u);
  ASSERT_TRUE(tray.HostRegistered());
  ASSERT_TRUE(StatusNotifierWatcherRegistered());
  const unsigned long window = desktop.FindWindow(kTitle);
  ASSERT_NE(window, 0u);

  const QString item = StartToTheTray(window);
  ASSERT_FALSE(item.isEmpty());
  ASSERT_EQ(WiiForm1->Running(), 1);
  ASSERT_TRUE(activations.empty());

  Activate(item);

  // The host's one click arrives as one Trigger, which is the restore on this kind of tray.
  EXPECT_EQ(activations, std::vector{QSystemTrayIcon::Trigger});
  EXPECT_TRUE(Settle([&] { return desktop.IsShown(window); }))
      << "one activation of the icon did not bring the window back";
  EXPECT_EQ(WiiForm1->Running(), 0) << "the link still runs";
  EXPECT_TRUE(Settle([&] { return !tray.Items().contains(item); }))
      << "the icon stayed in the tray: " << tray.Items().join(QStringLiteral(", ")).toStdString();
}

TEST_F(StatusNotifierTray, TheIconWorksTheSameOnTheNextTripToTheTray) {
  const unsigned long window = desktop.FindWindow(kTitle);
  ASSERT_NE(window, 0u);
  for (int trip = 1; trip <= 2; ++trip) {
    SCOPED_TRACE(trip);
    activations.clear();
    const QString item = StartToTheTray(window);
    ASSERT_FALSE(item.isEmpty());
    ASSERT_EQ(WiiForm1->Running(), 1);

    Activate(item);

    EXPECT_EQ(activations, std::vector{QSystemTrayIcon::Trigger});
    ASSERT_TRUE(Settle([&] { return desktop.IsShown(window); }))
        << "one activation of the icon did not bring the window back";
    EXPECT_EQ(WiiForm1->Running(), 0) << "the link still runs";
    ASSERT_TRUE(Settle([&] { return !tray.Items().contains(item); }))
        << "the icon stayed in the tray";
  }
}
}  // namespace
