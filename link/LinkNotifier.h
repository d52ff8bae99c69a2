#pragma once
// Tells the desktop that a link worked: a notice when the remote is linked (at the user's start
// and at each relink), with its battery once the first reading is in, and a notice when the
// battery runs low (LinkNotices decides which). It only listens to the link; a desktop that
// cannot show notices changes nothing else.
#include <QObject>

#include "link/LinkNotices.h"
#include "platform/Notifications.h"

class QTimer;
class RemoteLink;

class LinkNotifier : public QObject {
  Q_OBJECT

 public:
  // How long the link's notice waits for the first battery reading before it goes without it.
  static constexpr int kReadingWaitMs = 3000;

  LinkNotifier(RemoteLink& link, DesktopNotifications& notifications,
               int readingWaitMs = kReadingWaitMs, QObject* parent = nullptr);

  // The notice a note is shown as, in the program's language.
  static Notice NoticeFor(const LinkNote& note);

 private:
  void LinkStateChanged();
  void BatteryRead();
  void ReadingOverdue();
  void Tell(const std::optional<LinkNote>& note);

  RemoteLink& link_;
  DesktopNotifications& notifications_;
  LinkNotices notices_;
  bool linked_ = false;
  QTimer* readingWait_;
};
