// The link's desktop notifications through the real backend on a real dbus-daemon, against
// python3-dbusmock's notification daemon: what the service received, call by call. And where no
// notice can be shown, the link goes on as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "MockLogind.h"
#include "fakes/Fakes.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "sni/SessionBus.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kService = QStringLiteral("org.freedesktop.Notifications");
constexpr int kStartMs = 20000;  // Python with dbus and GLib on a busy machine
// The battery interval given to the link, short enough for many readings within one test.
constexpr int kReadingEveryMs = 20;

// One Notify call as the mock daemon logged it.
struct NotifyCall {
  std::string appName;
  // 0 for a notice of its own, otherwise the id of the notice it replaces.
  unsigned replacesId;
  std::string icon;
  std::string summary;
  std::string body;
  // The text between the braces of the logged dictionary, not parsed; the tests look for
  // substrings in it.
  std::string hints;
  // -1 leaves the time on screen to the service.
  int expireMs;
};

// A session bus of the test's own with the notification daemon's mock on it.
class MockNotificationDaemon {
 public:
  // The connection's name is fixed, so only one of these can exist at a time; the destructor frees
  // the name for the next.
  MockNotificationDaemon() {
    control_ = QDBusConnection::connectToBus(QString::fromStdString(bus_.address()),
                                             QStringLiteral("notifications-mock-control"));
  }
  ~MockNotificationDaemon() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      if (!daemon_.waitForFinished(5000)) daemon_.kill();
      // Needed after a kill, and returns at once when the process has already ended.
      daemon_.waitForFinished(5000);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notifications-mock-control"));
  }

  // False when the daemon exited or did not take its name in time. Nothing is reported here, so
  // the caller has to assert the result.
  bool Start() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QString::fromStdString(bus_.address()));
    daemon_.setProcessEnvironment(environment);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.setStandardOutputFile(QProcess::nullDevice());
    daemon_.start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                            QStringLiteral("--template"), QStringLiteral("notification_daemon"),
                            QStringLiteral("--logfile"), folder_.filePath(QStringLiteral("log"))});
    const bool up = SpinUntil(
        [&] {
          return daemon_.state() == QProcess::NotRunning ||
                 control_.interface()->isServiceRegistered(kService).value();
        },
        kStartMs);
    // The wait also succeeds when the process dies, so the state decides.
    return up && daemon_.state() != QProcess::NotRunning;
  }

  QString Address() const { return QString::fromStdString(bus_.address()); }

  // Reads the whole log anew each time, so the result holds every call so far in the order
  // received; empty before the log exists.
  std::vector<NotifyCall> Calls() const {
    QFile log(folder_.filePath(QStringLiteral("log")));
    if (!log.open(QIODevice::ReadOnly)) return {};
    // A line ending in Notify "app" 0 "icon" "title" "text" [] {"urgency": 1} -1 gives replacesId
    // 0, hints "urgency": 1 and expireMs -1. Only calls without actions match, and the final
    // newline keeps a half-written line from counting.
    static const QRegularExpression call(QStringLiteral(
        R"re(Notify "([^"]*)" (\d+) "([^"]*)" "([^"]*)" "([^"]*)" \[\] \{([^}]*)\} (-?\d+)\n)re"));
    std::vector<NotifyCall> calls;
    for (auto match = call.globalMatch(QString::fromUtf8(log.readAll())); match.hasNext();) {
      const auto m = match.next();
      calls.push_back({m.captured(1).toStdString(), m.captured(2).toUInt(),
                       m.captured(3).toStdString(), m.captured(4).toStdString(),
                       m.captured(5).toStdString(), m.captured(6).toStdString(),
                       m.captured(7).toInt()});
    }
    return calls;
  }

 private:
  PrivateSessionBus bus_;
  QTemporaryDir folder_;
  QProcess daemon_;
  QDBusConnection control_{QString()};
};

std::string Missing() {
  if (!PrivateSessionBus::DaemonInstalled()) return "dbus-daemon is not installed";
  return MockLogind::Missing();  // the same python3-dbusmock
}

// Both windows on the recording services, with the real notification backend on `connect`'s bus.
struct FormsWithRealNotices {
  explicit FormsWithRealNotices(std::function<QDBusConnection()> connect)
      : program([&] {
          // Everything but the notifications stays a recording fake. The lambda fills record while
          // program is being built, which works because record is declared, and so constructed,
          // first.
          PlatformServices services = MakeRecordingServices(record);
          services.notifications = std::make_unique<FreedesktopNotifications>(std::move(connect));
          return services;
        }()) {
    MainForm1 = &mainForm;
    link().OpenKeyStrokeSink();
    // Set before any remote is linked, so the first link already reads at the short interval.
    program.Link().Linked().SetBatteryIntervalMs(kReadingEveryMs);
  }
  // Runs before the members go, so window, program and record still exist when the link is ended.
  ~FormsWithRealNotices() { link().Button2Click(); }
  TWiiForm1& link() { return mainForm.LinkWindow(); }
  // Only places the remote; the caller announces it with record.hid->Change(). The battery is set
  // first, so the link's first reading finds it.
  std::shared_ptr<FakeDeviceState> AddRemote(int battery) {
    auto remote = record.hid->Add(0x057E, 0x0306);
    SetBattery(*remote, battery);
    return remote;
  }
  static void SetBattery(FakeDeviceState& remote, int battery) {
    // Taken because the tests change the battery while the link is reading it.
    std::lock_guard lock(remote.mutex);
    remote.battery = battery;
  }

  // The order matters: destruction runs backwards, so the window goes before the program it refers
  // to, and the record last.
  PlatformRecord record;
  Program program;
  TMainForm1 mainForm{program};
};

void LetReadingsCome() {
  // The condition is never true, so this spins for the full 200 ms, ten reading intervals, giving
  // a repeated or unwanted notice time to show up.
  SpinUntil([] { return false; }, 10 * kReadingEveryMs);
}

class DesktopNotifications : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running at all.
    if (const std::string missing = Missing(); !missing.empty()) GTEST_SKIP() << missing;
  }
};

// Takes the battery through 30, 3, a relink at 22, then 9, and expects exactly one notice for
// each.
TEST_F(DesktopNotifications, TheServiceGetsOneNoticePerLinkAndPerThreshold) {
  MockNotificationDaemon daemon;
  ASSERT_TRUE(daemon.Start()) << "python3-dbusmock's notification daemon did not come up";
  const QString address = daemon.Address();
  FormsWithRealNotices forms(
      [address] { return QDBusConnection::connectToBus(address, QStringLiteral("program")); });
  // Waits for at least this many; a surplus call shows up in the exact list compared at the end.
  const auto callsReach = [&](size_t count) {
    return SpinUntil([&] { return daemon.Calls().size() >= count; });
  };

  auto remote = forms.AddRemote(30);
  forms.record.hid->Change();
  forms.link().Button1Click();
  ASSERT_TRUE(callsReach(1)) << "the start was not told";
  LetReadingsCome();
  // 30 brought no low-battery remark and 22 below does, so the upper threshold lies between them.
  // Falling from 30 to 3 crosses it and 10 % together, and only the more urgent one is told.
  forms.SetBattery(*remote, 3);  // below both at once
  ASSERT_TRUE(callsReach(2)) << "the battery below 10 % was not told";
  LetReadingsCome();
  // The loss of the remote is not told: the expected list has no entry for it.
  forms.record.hid->Remove(remote);
  forms.record.hid->Change();
  // Already low when it links, so the remark is part of the link's notice instead of a second one.
  remote = forms.AddRemote(22);
  forms.record.hid->Change();
  ASSERT_TRUE(callsReach(3)) << "the relink was not told";
  LetReadingsCome();
  // 10 % was told once before the relink; a new link tells it again.
  forms.SetBattery(*remote, 9);
  ASSERT_TRUE(callsReach(4)) << "the relink's own threshold was not told";
  LetReadingsCome();

  const std::vector<NotifyCall> calls = daemon.Calls();
  std::vector<std::string> texts;
  for (const NotifyCall& call : calls) {
    texts.push_back(call.summary + " / " + call.body);
    EXPECT_EQ(call.appName, "Wii-Tarvo: Orbhold");
    EXPECT_EQ(call.icon, "input-gaming");
    EXPECT_EQ(call.expireMs, -1);
    EXPECT_THAT(call.hints, ::testing::HasSubstr(R"("desktop-entry": "wiitarvo-qz")"));
  }
  EXPECT_THAT(
      texts,
      ElementsAre(
          "Wiiリモコンがつながりました / 電池残量 30%",
          "Wiiリモコンの電池残量が10%を下回りました / 電池残量 3%。電池を交換してください。",
          "Wiiリモコンがつながりました / 電池残量 22%。電池が残り少なくなっています。",
          "Wiiリモコンの電池残量が10%を下回りました / 電池残量 9%。電池を交換してください。"));
  // Stops the test here on a wrong count, because the lines below index into calls.
  ASSERT_EQ(calls.size(), 4u);
  // Each notice takes the place of the one before, under the id the service gave the first.
  EXPECT_EQ(calls[0].replacesId, 0u);
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].replacesId, 1u) << "call " << i;
  // Urgency 1 is normal, for the link; 2 is critical, for the battery below 10 %.
  EXPECT_THAT(calls[0].hints, ::testing::HasSubstr(R"("urgency": 1)"));
  EXPECT_THAT(calls[1].hints, ::testing::HasSubstr(R"("urgency": 2)"));
}

TEST_F(DesktopNotifications, WithoutTheServiceTheLinkGoesOnAsBefore) {
  PrivateSessionBus emptyBus;  // a session bus with no notification daemon on it
  struct Case {
    const char* name;
    QString address;
  };
  // The first address connects but nobody owns the service's name; the second cannot be connected
  // to at all.
  const Case cases[] = {
      {"no notification service on the bus", QString::fromStdString(emptyBus.address())},
      {"no session bus", QStringLiteral("unix:path=/nonexistent/wiitarvo-no-bus")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A name per case, or Qt would give the second case the first one's connection and its address
    // would never be tried.
    const QString name = QStringLiteral("program-") + QString::fromUtf8(c.name);
    FormsWithRealNotices forms(
        [address = c.address, name] { return QDBusConnection::connectToBus(address, name); });
    auto remote = forms.AddRemote(30);
    forms.record.hid->Change();
    forms.link().Button1Click();
    LetReadingsCome();
    // With the link's own notice, this makes two occasions for a notice that cannot be shown.
    forms.SetBattery(*remote, 5);
    LetReadingsCome();
    EXPECT_EQ(forms.link().State(), TWiiForm1::LinkState::Linked);
    // The last two bytes are the buttons, so 0x00 and 0x08 read as "0008" in LastButtons.
    remote->QueueReport({0x30, 0x00, 0x08});  // A: the keys still go out
    EXPECT_TRUE(SpinUntil([&] { return forms.link().LastButtons == "0008"; }));
    EXPECT_THAT(forms.record.messages, IsEmpty()) << "a failed notice reached the user";
    forms.link().Button2Click();
    // Takes the connection out of Qt's table, which would otherwise keep it beyond this case.
    QDBusConnection::disconnectFromBus(name);
  }
}
}  // namespace
