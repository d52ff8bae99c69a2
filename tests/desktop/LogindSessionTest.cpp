// The login session followed through logind on a real dbus-daemon: the session logind names is
// the one watched, its switches reach the program, and where the session cannot be followed
// the program behaves as if it were always in front.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MockLogind.h"
#include "fakes/Fakes.h"
#include "platform/linux/LogindSession.h"

namespace {
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Standard error of this process, kept in a file while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int file = ::open(path_.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fputs(Text().c_str(), stderr);  // still in the test's output
  }
  std::string Text() const {
    std::fflush(stderr);
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

 private:
  QTemporaryDir folder_;
  QString path_ = folder_.filePath(QStringLiteral("stderr"));
  int saved_ = -1;
};

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class LogindSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = MockLogind::Missing(); !missing.empty())
      GTEST_SKIP() << missing;
  }
  // The session under test on a connection of its own to the mock's bus, recording every
  // change it announces.
  void Follow() {
    session = std::make_unique<LogindSession>([this] { return mock->Connect(kConnection); });
    session->SetActiveChangedHandler([this](bool active) { changes.push_back(active); });
    session->SetAnsweredHandler([this] { ++answers; });
  }
  // The first answer is in, and it was announced once (the link waits for it to link).
  void AwaitAnswer() {
    ASSERT_TRUE(SpinUntil([&] { return session->Answered(); })) << "logind's answer never came";
    EXPECT_EQ(answers, 1);
  }

  const QString kConnection = QStringLiteral("logind-session-under-test");
  std::unique_ptr<MockLogind> mock = std::make_unique<MockLogind>();
  std::unique_ptr<LogindSession> session;  // after the mock: gone before its bus is
  std::vector<bool> changes;
  int answers = 0;
};

TEST_F(LogindSessionTest, StartsWithTheActiveOfTheSessionLogindNames) {
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active ? "session active at start" : "session inactive at start");
    session.reset();
    mock.reset();
    mock = std::make_unique<MockLogind>();
    changes.clear();
    answers = 0;
    ASSERT_TRUE(mock->StartLogind(active));
    Follow();
    AwaitAnswer();
    EXPECT_EQ(session->Active(), active);
    // Active until logind has answered, so an inactive session is one change to false.
    EXPECT_EQ(changes, active ? std::vector<bool>{} : std::vector<bool>{false});
    EXPECT_THAT(mock->GetSessionArguments(), ElementsAre("auto"));
    EXPECT_EQ(mock->ActiveReads(MockLogind::kSessionPath), 1);
    EXPECT_EQ(mock->ActiveReads(MockLogind::kAutoPath), 0);
  }
}

TEST_F(LogindSessionTest, FollowsTheSessionsOwnPathAndNeverSessionAuto) {
  ASSERT_TRUE(mock->StartLogind(true));
  Follow();
  AwaitAnswer();

  struct Step {
    const char* what;
    bool atAuto;       // sent on .../session/auto instead of the session's own path
    bool invalidated;  // announced by name only, so that the value must be read
    bool active;
    std::vector<bool> changes;  // every change announced so far
    int reads;                  // reads of the session's Active so far
  };
  const Step steps[] = {
      {"switched away", false, false, false, {false}, 1},
      {"auto switched back", true, false, true, {false}, 1},
      {"switched back, by name only", false, true, true, {false, true}, 2},
      {"auto switched away, by name only", true, true, false, {false, true}, 2},
      {"switched away again", false, false, false, {false, true, false}, 2},
      {"switched back again", false, false, true, {false, true, false, true}, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const QString path = step.atAuto ? MockLogind::kAutoPath : MockLogind::kSessionPath;
    if (step.invalidated)
      mock->InvalidateActive(path, step.active);
    else
      mock->ChangeActive(path, step.active);
    mock->Flush(QDBusConnection(kConnection));
    EXPECT_THAT(changes, ElementsAreArray(step.changes));
    EXPECT_EQ(session->Active(), step.changes.back());
    EXPECT_EQ(mock->ActiveReads(MockLogind::kSessionPath), step.reads);
    EXPECT_EQ(mock->ActiveReads(MockLogind::kAutoPath), 0);
  }
}

// Where the session cannot be followed the program must link as it always did, and say once
// which call failed.
TEST_F(LogindSessionTest, StaysActiveWhereTheSessionCannotBeFollowed) {
  struct Case {
    const char* what;
    bool bus;
    bool logind;
    void (MockLogind::*getSession)();
    std::string failedCall;
  };
  const Case cases[] = {
      {"no system bus", false, false, nullptr, "connect to the system bus: "},
      {"no logind", true, false, nullptr, "org.freedesktop.login1.Manager.GetSession(\"auto\"): "},
      {"outside any session", true, true, &MockLogind::FailGetSession,
       "org.freedesktop.login1.Manager.GetSession(\"auto\"): Caller does not belong to any known "
       "session (org.freedesktop.login1.NoSessionForPID)"},
      {"session object missing", true, true, &MockLogind::AnswerMissingSession,
       "org.freedesktop.DBus.Properties.Get(\"/org/freedesktop/login1/session/gone\", "
       "\"org.freedesktop.login1.Session.Active\"): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.reset();
    mock.reset();
    mock = std::make_unique<MockLogind>();
    changes.clear();
    answers = 0;
    if (c.logind) {
      ASSERT_TRUE(mock->StartLogind(false));
      (mock.get()->*c.getSession)();
    }
    StderrCapture errors;
    const QString nowhere = QStringLiteral("unix:path=/nonexistent/%1").arg(::getpid());
    session = std::make_unique<LogindSession>([&] {
      return c.bus ? mock->Connect(kConnection)
                   : QDBusConnection::connectToBus(nowhere, QStringLiteral("no-bus"));
    });
    session->SetActiveChangedHandler([this](bool active) { changes.push_back(active); });
    session->SetAnsweredHandler([this] { ++answers; });
    AwaitAnswer();
    EXPECT_TRUE(session->Active());
    session.reset();  // the asking thread is done
    EXPECT_THAT(changes, IsEmpty());
    const std::string text = errors.Text();
    EXPECT_EQ(CountOf(text, "WiiTarvo_QZ: "), 1) << text;
    EXPECT_EQ(CountOf(text, "WiiTarvo_QZ: " + c.failedCall), 1) << text;
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
  }
}

// The program's own factory asks the system bus, wherever DBUS_SYSTEM_BUS_ADDRESS points. Qt
// keeps the first system bus of a process, so this holds only where nothing before it in this
// process opened one (ctest runs each test in a process of its own).
TEST_F(LogindSessionTest, CreateSessionActivityFollowsTheSystemBus) {
  ASSERT_TRUE(mock->StartLogind(false));
  const QByteArray previous = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(mock->address()));
  std::unique_ptr<SessionActivity> activity = CreateSessionActivity();
  std::vector<bool> seen;
  activity->SetActiveChangedHandler([&](bool active) { seen.push_back(active); });
  EXPECT_TRUE(SpinUntil([&] { return !activity->Active(); }))
      << "the system bus's session is inactive, the factory's is not";
  mock->ChangeActive(MockLogind::kSessionPath, true);
  EXPECT_TRUE(SpinUntil([&] { return activity->Active(); }));
  EXPECT_THAT(seen, ElementsAre(false, true));
  activity.reset();
  if (previous.isNull())
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  else
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous);
}
}  // namespace
