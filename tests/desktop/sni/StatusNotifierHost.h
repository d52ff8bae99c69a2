#pragma once
// A notification area of the StatusNotifierItem kind, as KDE Plasma's and the AppIndicator
// extension of Ubuntu's GNOME are, on the session bus of the test: a watcher that owns
// org.kde.StatusNotifierWatcher and keeps the items that register with it, and a host that
// registers itself with the watcher and clicks items over D-Bus.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusPendingCall>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

class QDBusServiceWatcher;

// The watcher. It lives on a thread of its own: Qt asks it synchronously, from the main thread,
// whether a host is there when a tray icon is made, and it must answer while that thread waits.
class StatusNotifierWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  explicit StatusNotifierWatcher(const QDBusConnection& connection);

  // Items as "service/path", the form the watchers of the desktops list them in.
  QStringList RegisteredStatusNotifierItems() const;
  bool IsStatusNotifierHostRegistered() const;
  int ProtocolVersion() const { return 0; }
  // Every RegisterStatusNotifierItem call so far, as "argument (from sender)".
  QStringList Registrations() const;

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& serviceOrPath);
  void RegisterStatusNotifierHost(const QString& service);

 Q_SIGNALS:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();
  void StatusNotifierHostUnregistered();

 private:
  void ServiceGone(const QString& service);

  QDBusServiceWatcher* owners_;  // the bus names of the items and hosts, to see them leave
  mutable QMutex mutex_;         // the test reads the lists from the main thread
  QStringList items_;
  QStringList hosts_;
  QStringList registrations_;
};

// The watcher on its own bus connection and thread, and a host on another connection.
class StatusNotifierDesktop {
 public:
  // Needs the application object and DBUS_SESSION_BUS_ADDRESS; throws when the bus refuses.
  StatusNotifierDesktop();
  ~StatusNotifierDesktop();
  StatusNotifierDesktop(const StatusNotifierDesktop&) = delete;
  StatusNotifierDesktop& operator=(const StatusNotifierDesktop&) = delete;

  QStringList Items() const { return watcher_->RegisteredStatusNotifierItems(); }
  QStringList Registrations() const { return watcher_->Registrations(); }
  bool HostRegistered() const { return watcher_->IsStatusNotifierHostRegistered(); }

  // What the host does on a primary click of an item ("service/path"): Activate(x, y) on its
  // org.kde.StatusNotifierItem interface. The call does not wait: the item may live on the
  // calling thread, which has to run its event loop until the call is finished.
  QDBusPendingCall Activate(const QString& item, int x, int y);

 private:
  void Shutdown();

  QThread thread_;
  QDBusConnection watcherBus_;
  QDBusConnection hostBus_;
  QString hostName_;
  StatusNotifierWatcher* watcher_;
};
