#pragma once
// The reader: reads the remote's input reports on a thread of its own, one read at a time, and
// hands each to the main thread, waiting there until it has been decoded and mapped.
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "link/InputReport.h"
#include "platform/Hid.h"

// The hand-over between the reader and the main thread. The reader blocks in Run() until the
// main thread has run the job, either from its event loop or from inside a stop's WaitFor().
// A blocking queued Qt call alone would deadlock there, since the main thread is not in its
// event loop while it waits for the reader.
class HandOver : public std::enable_shared_from_this<HandOver> {
 public:
  // Reader side: runs `job` on the main thread and waits; rethrows what the job threw.
  void Run(QObject* mainThreadContext, std::function<void()> job);
  // Main side: runs the waiting job, if any.
  void ServePending();
  // Main side: waits until `finished` holds, serving jobs meanwhile.
  void WaitUntil(const std::function<bool()>& finished);
  // Wakes a waiting WaitUntil, for instance when the reader ends.
  void Notify();
  // Main side: whether the main thread is inside a job now (a handler's nested event loop can
  // bring a stop there, and that stop must not wait for the job it is part of).
  bool Serving() const { return serving_; }

 private:
  bool serving_ = false;  // main thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> pending_;
  bool done_ = false;
  std::exception_ptr error_;
};

class TDevInThread : public QThread {
  Q_OBJECT

 public:
  // Starts reading at once. `handOver` runs on the main thread for every completed read;
  // `endedOnItsOwn`, if given, runs there (queued) once the reader has ended although nobody asked
  // it to, so that an idle main thread learns of it without looking.
  TDevInThread(HidDevice* device, QObject* mainThreadContext, std::function<void()> handOver,
               std::function<void()> endedOnItsOwn = {});
  ~TDevInThread() override;

  // Asks the reader to end; a reader waiting for a report hears it at once.
  void Terminate();
  // Waits until the thread has ended, carrying out its hand-overs meanwhile.
  void WaitFor();
  // The reader ended although nobody asked it to: a read failed or its device went away.
  bool EndedOnItsOwn() const { return ended_ && !terminated_; }
  // Whether the main thread is running this reader's hand-over right now.
  bool InsideHandOver() const { return handOver_->Serving(); }
  // For a stop asked for from inside a hand-over: the reader ends once that hand-over returns,
  // and this object deletes itself then, keeping `keepAlive` (its device) until that moment.
  void DeleteWhenEnded(std::shared_ptr<void> keepAlive);

  HidDevice* const Device;
  InputReportBuffer Buffer;  // read by the hand-over only, while the reader waits

 protected:
  void run() override;
  void Execute();

 private:
  bool Terminated() const { return terminated_; }
  // The reader's last act, a function of its own so that the thread sanitizer's rule for Qt's
  // event queue can name it.
  static void PostEndTo(QObject* context, std::shared_ptr<const std::function<void()>> tellEnd);

  // How often DeleteWhenEnded looks whether the reader has ended.
  static constexpr int kEndWatchMs = 10;

  std::atomic<bool> terminated_{false};
  std::atomic<bool> ended_{false};
  QObject* mainThreadContext_;
  std::function<void()> handOverJob_;
  // Made on the main thread and only shared with the call that the reader posts, so that the
  // reader never copies the job itself.
  std::shared_ptr<const std::function<void()>> endedJob_;
  std::shared_ptr<HandOver> handOver_ = std::make_shared<HandOver>();
  std::shared_ptr<void> keepAlive_;
};
