#pragma once
// What the user must be told about a change, told after the change. A message box runs its own
// event loop, and whatever that loop serves (a device change, a session switch, a stop, a timer)
// would find the change half done; so each call here is posted to the event loop and shown once
// the caller has returned to it. What was posted is dropped when `context` goes first.
#include <QMetaObject>
#include <QObject>
#include <string>

#include "platform/Messages.h"

class QueuedMessages {
 public:
  QueuedMessages(QObject* context, UserMessages& messages)
      : context_(context), messages_(messages) {}

  void Beep() {
    Post([](UserMessages& messages) { messages.Beep(); });
  }
  void ShowMessage(const std::string& text) {
    Post([text](UserMessages& messages) { messages.ShowMessage(text); });
  }
  void ShowError(const std::string& text) {
    Post([text](UserMessages& messages) { messages.ShowError(text); });
  }

 private:
  // In the order posted: a beep and the message after it stay together.
  template <typename Tell>
  void Post(Tell tell) {
    QMetaObject::invokeMethod(
        context_, [&messages = messages_, tell] { tell(messages); }, Qt::QueuedConnection);
  }

  QObject* context_;
  UserMessages& messages_;
};
