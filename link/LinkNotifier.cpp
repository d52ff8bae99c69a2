/*
 * Turns link changes and battery readings into desktop notices. A new link starts a one-shot
 * timer, and whichever comes first, a reading or the timeout, makes LinkNotices release the link's
 * note. Tell shows a note only when there is one, worded by NoticeFor.
 */
#include "link/LinkNotifier.h"

#include <QTimer>

#include "link/RemoteLink.h"

LinkNotifier::LinkNotifier(RemoteLink& link, DesktopNotifications& notifications, int readingWaitMs,
                           QObject* parent)
    : QObject(parent), link_(link), notifications_(notifications) {
  readingWait_ = new QTimer(this);
  readingWait_->setSingleShot(true);
  readingWait_->setInterval(readingWaitMs);
  connect(readingWait_, &QTimer::timeout, this, &LinkNotifier::ReadingOverdue);
  connect(&link_, &RemoteLink::LinkStateChanged, this, &LinkNotifier::LinkStateChanged);
  connect(&link_.Linked(), &LinkedRemote::BatteryRead, this, &LinkNotifier::BatteryRead);
}

void LinkNotifier::LinkStateChanged() {
  const bool linked = link_.Running();
  // Only a change of Running() passes, so repeated signals neither restart the wait nor make
  // LinkNotices forget what it has told.
  if (linked == linked_) return;  // the battery, or a wait that goes on
  linked_ = linked;
  if (linked) {
    notices_.LinkMade();
    readingWait_->start();
  } else {
    notices_.LinkEnded();
    readingWait_->stop();
  }
}

void LinkNotifier::BatteryRead() {
  if (!linked_) return;
  readingWait_->stop();
  Tell(notices_.BatteryRead(link_.Linked().BatteryPercent));
}

void LinkNotifier::ReadingOverdue() {
  // A reading that arrives after this can still give a low-battery note, as no threshold has been
  // told yet.
  Tell(notices_.ReadingOverdue());
}

void LinkNotifier::Tell(const std::optional<LinkNote>& note) {
  if (note) notifications_.Show(NoticeFor(*note));
}

Notice LinkNotifier::NoticeFor(const LinkNote& note) {
  Notice notice;
  // Zero means below no threshold and has to be ruled out first, since 0 <= 10 would count as
  // critical. A battery at 8% is below 10 and critical; at 20% it is below 25 and normal.
  notice.urgency = note.belowThreshold != 0 && note.belowThreshold <= LinkNotices::kThresholds[1]
                       ? Notice::Urgency::Critical
                       : Notice::Urgency::Normal;
  QString body;
  if (note.kind == LinkNote::Kind::Linked) {
    notice.summary = tr("Wiiリモコンがつながりました").toStdString();
    if (note.percent)
      body = (note.belowThreshold != 0 ? tr("電池残量 %1%。電池が残り少なくなっています。")
                                       : tr("電池残量 %1%"))
                 .arg(*note.percent);
  } else {
    notice.summary =
        tr("Wiiリモコンの電池残量が%1%を下回りました").arg(note.belowThreshold).toStdString();
    body = tr("電池残量 %1%。電池を交換してください。").arg(note.percent.value_or(0));
  }
  notice.body = body.toStdString();
  return notice;
}
