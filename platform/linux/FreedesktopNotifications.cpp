#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kServerDecidesExpiry = -1;
// The Desktop Notifications urgency hint is a byte: 0 low, 1 normal, 2 critical.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;
}  // namespace

FreedesktopNotifications::FreedesktopNotifications(std::function<QDBusConnection()> connect)
    : connect_(std::move(connect)) {}

void FreedesktopNotifications::Show(const Notice& notice) {
  if (!bus_) bus_ = connect_();
  if (!bus_->isConnected()) {
    TellOnce(QStringLiteral("no session bus: ") + bus_->lastError().message());
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QVariantMap hints{
      {QStringLiteral("urgency"),
       QVariant::fromValue(notice.urgency == Notice::Urgency::Critical ? kCritical : kNormal)},
      // The menu entry's name: the desktop shows its icon and groups the notices under it.
      {QStringLiteral("desktop-entry"), QStringLiteral("wiitarvo-qz")},
      {QStringLiteral("category"), QStringLiteral("device")},
  };
  call << QStringLiteral("Wii-Tarvo: Orbhold") << shownId_ << QStringLiteral("input-gaming")
       << QString::fromStdString(notice.summary) << QString::fromStdString(notice.body)
       << QStringList() << hints << kServerDecidesExpiry;
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            const QDBusPendingReply<uint> reply = *answered;
            if (reply.isError()) {
              TellOnce(reply.error().name() + QStringLiteral(": ") + reply.error().message());
              return;
            }
            shownId_ = reply.value();
          });
}

void FreedesktopNotifications::TellOnce(const QString& why) {
  if (told_) return;
  told_ = true;
  std::fprintf(stderr, "WiiTarvo_QZ: desktop notifications cannot be shown (%s)\n",
               qUtf8Printable(why));
}

std::unique_ptr<DesktopNotifications> CreateDesktopNotifications() {
  return std::make_unique<FreedesktopNotifications>([] { return QDBusConnection::sessionBus(); });
}
