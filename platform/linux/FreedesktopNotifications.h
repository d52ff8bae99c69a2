#pragma once
// Notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), which every desktop runs whether or not it has a tray. Calls are asynchronous:
// a service that is slow or missing holds nothing up, and a notice that cannot be shown is
// dropped, said once on standard error.
#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>

#include "platform/Notifications.h"

class FreedesktopNotifications final : public QObject, public DesktopNotifications {
  Q_OBJECT

 public:
  // `connect` gives the bus at the first notice, not before: the start never waits for it.
  explicit FreedesktopNotifications(std::function<QDBusConnection()> connect);

  void Show(const Notice& notice) override;

 private:
  void TellOnce(const QString& why);

  std::function<QDBusConnection()> connect_;
  std::optional<QDBusConnection> bus_;
  uint shownId_ = 0;  // the service's id of the last notice, which the next one replaces
  bool told_ = false;
};
