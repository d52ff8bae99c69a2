#include "link/DevInThread.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>

void HandOver::Run(QObject* mainThreadContext, std::function<void()> job) {
  std::unique_lock lock(mutex_);
  pending_ = std::move(job);
  done_ = false;
  error_ = nullptr;
  // The queued call serves the job from the main event loop; if a stop's WaitUntil serves it
  // first, the queued call later finds nothing pending.
  QMetaObject::invokeMethod(
      mainThreadContext, [self = shared_from_this()] { self->ServePending(); },
      Qt::QueuedConnection);
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_; });
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void HandOver::ServePending() {
  std::function<void()> job;
  {
    std::lock_guard lock(mutex_);
    job = std::exchange(pending_, nullptr);
  }
  if (!job) return;
  std::exception_ptr error;
  serving_ = true;
  try {
    job();
  } catch (...) {
    error = std::current_exception();
  }
  serving_ = false;
  std::lock_guard lock(mutex_);
  error_ = error;
  done_ = true;
  changed_.notify_all();
}

void HandOver::WaitUntil(const std::function<bool()>& finished) {
  for (;;) {
    ServePending();
    std::unique_lock lock(mutex_);
    if (finished()) return;
    changed_.wait_for(lock, std::chrono::milliseconds(10),
                      [&] { return pending_ != nullptr || finished(); });
  }
}

void HandOver::Notify() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

TDevInThread::TDevInThread(HidDevice* device, QObject* mainThreadContext,
                           std::function<void()> handOver, std::function<void()> endedOnItsOwn)
    : Device(device),
      mainThreadContext_(mainThreadContext),
      handOverJob_(std::move(handOver)),
      endedJob_(endedOnItsOwn
                    ? std::make_shared<const std::function<void()>>(std::move(endedOnItsOwn))
                    : nullptr) {
  start();
}

TDevInThread::~TDevInThread() {
  Terminate();
  WaitFor();
}

void TDevInThread::Terminate() {
  // The flag first: the interrupted wait returns to a loop that must find it set.
  terminated_ = true;
  Device->InterruptWait();
}

void TDevInThread::WaitFor() {
  handOver_->WaitUntil([this] { return ended_.load(); });
  wait();
}

void TDevInThread::DeleteWhenEnded(std::shared_ptr<void> keepAlive) {
  Terminate();
  keepAlive_ = std::move(keepAlive);
  // Watched from the main thread, not told by a signal from the reader: a call queued from the
  // reader thread passes through Qt's event queue, whose ordering ThreadSanitizer cannot see.
  auto* watch = new QTimer(this);
  watch->setInterval(kEndWatchMs);
  connect(watch, &QTimer::timeout, this, [this, watch] {
    if (!ended_) return;
    watch->stop();
    wait();
    deleteLater();
  });
  watch->start();
}

void TDevInThread::run() {
  try {
    Execute();
  } catch (...) {
    // An error raised while the main thread handled a report ends the reader quietly.
  }
  // Taken before the end is known: from then on a stop may delete this object. The call is
  // posted before the thread ends, and a stop waits for that end before the context can go; a
  // reader that was told to end (the only kind that can outlive its context) posts nothing.
  std::shared_ptr<const std::function<void()>> tellEnd = terminated_ ? nullptr : endedJob_;
  QObject* context = mainThreadContext_;
  ended_ = true;
  handOver_->Notify();
  if (tellEnd) PostEndTo(context, std::move(tellEnd));
}

[[gnu::noinline]] void TDevInThread::PostEndTo(
    QObject* context, std::shared_ptr<const std::function<void()>> tellEnd) {
  QMetaObject::invokeMethod(
      context, [job = std::move(tellEnd)] { (*job)(); }, Qt::QueuedConnection);
}

void TDevInThread::Execute() {
  uint32_t lastWaitResult = kWaitIoCompletion;
  while (!Terminated()) {
    // The read length follows the device's current input report length, cut to the buffer.
    const uint32_t length =
        std::min<uint32_t>(Device->GetCaps().InputReportByteLength, InputReportBuffer::kCapacity);
    if (!Device->ReadFileEx(Buffer.Report.data(), length)) break;
    // No time limit: a stop interrupts the wait, so an idle link wakes nobody.
    do {
      lastWaitResult = Device->WaitForRead(kWaitForever);
    } while (!Terminated() && lastWaitResult != kWaitIoCompletion && lastWaitResult != kWaitFailed);
    if (lastWaitResult == kWaitFailed) {
      // The read ended in an error (the device went away): there is no report to hand over and
      // nothing left to cancel.
      lastWaitResult = kWaitIoCompletion;
      break;
    }
    if (Terminated()) break;
    Buffer.ReportLength = Device->GetOverlappedReadResult();
    handOver_->Run(mainThreadContext_, handOverJob_);
  }
  if (lastWaitResult != kWaitIoCompletion) Device->CancelIO();
}
