#pragma once
#include <QTimer>

// A timer with a spare integer, for the small pieces of state that live beside a timer
// (the reporting-mode toggle, the LED frame clock).
class TTimer : public QTimer {
 public:
  TTimer(QObject* parent, int intervalMs, Qt::TimerType type = Qt::CoarseTimer) : QTimer(parent) {
    setInterval(intervalMs);
    setTimerType(type);
  }
  int Tag = 0;
};
