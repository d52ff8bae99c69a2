#pragma once
// logind as a test meets it: a private dbus-daemon standing in for the system bus, with
// python3-dbusmock's logind template on it. Its GetSession answers a real-looking session path,
// as logind does, instead of echoing its argument; the session there has an Active property
// the test switches. What the mock was asked is read back from its log.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <string>

#include "sni/SessionBus.h"

class MockLogind {
 public:
  static const QString kSessionPath;  // what GetSession("auto") answers
  static const QString kAutoPath;     // the path a careless client would watch instead

  // What this machine lacks to run it ("" when nothing): dbus-daemon or python3-dbusmock.
  static std::string Missing();

  MockLogind();  // the bus alone, with no logind on it
  ~MockLogind();
  MockLogind(const MockLogind&) = delete;
  MockLogind& operator=(const MockLogind&) = delete;

  // Starts logind's mock with a session at kSessionPath (and another at kAutoPath) whose Active
  // is `active`. False when it did not come up; the reason went to the test's output.
  bool StartLogind(bool active);
  // GetSession("auto") fails as logind's does for a process outside any session.
  void FailGetSession();
  // GetSession("auto") names a session object that does not exist.
  void AnswerMissingSession();

  // Active of the session at `path` becomes `active`, announced with its value.
  void ChangeActive(const QString& path, bool active);
  // Active becomes `active`, announced only by name (invalidated), so a client must read it.
  void InvalidateActive(const QString& path, bool active);

  const std::string& address() const { return bus_.address(); }
  // A new connection of its own to the bus, as the code under test opens the system bus; from
  // any thread.
  QDBusConnection Connect(const QString& name);
  // Returns once the signals sent so far have reached `connection`'s receivers on this thread
  // and each one's answer, if it asked one question in return, has come back too.
  void Flush(const QDBusConnection& connection);

  // From the mock's log: the reads of the session's Active at `path`, and the GetSession calls
  // with their argument ("auto").
  int ActiveReads(const QString& path) const;
  QStringList GetSessionArguments() const;

 private:
  void Call(const QString& path, const QString& method, const QList<QVariant>& arguments);
  QString LogText() const;

  PrivateSessionBus bus_;
  QTemporaryDir folder_;
  QProcess logind_;
  QDBusConnection control_{QString()};
  std::mutex connectionsMutex_;
  QStringList connections_;  // closed when the mock goes
};
