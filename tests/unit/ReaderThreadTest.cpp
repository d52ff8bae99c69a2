#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fakes/Fakes.h"
#include "link/DevInThread.h"

namespace {
// A reader on a fake device whose hand-over copies every report it is given.
class ReaderThread : public ::testing::Test {
 protected:
  void Start() {
    device = std::make_unique<FakeHidDevice>(state);
    reader = std::make_unique<TDevInThread>(device.get(), &context, [this] {
      if (throwInHandOver) throw std::runtime_error("mapping failed");
      std::vector<uint8_t> report(
          reader->Buffer.Report.begin(),
          reader->Buffer.Report.begin() + std::min<uint32_t>(reader->Buffer.ReportLength, 68));
      handedOver.push_back(report);
      lengths.push_back(reader->Buffer.ReportLength);
    });
  }
  int ReadsStarted() {
    std::lock_guard lock(state->mutex);
    return state->readsStarted;
  }
  uint32_t LastReadLength() {
    std::lock_guard lock(state->mutex);
    return state->lastReadLength;
  }
  void Stop() {
    reader->Terminate();
    reader->WaitFor();
  }

  QObject context;
  std::shared_ptr<FakeDeviceState> state = std::make_shared<FakeDeviceState>();
  std::unique_ptr<FakeHidDevice> device;
  std::unique_ptr<TDevInThread> reader;
  std::vector<std::vector<uint8_t>> handedOver;
  std::vector<uint32_t> lengths;
  bool throwInHandOver = false;
};

TEST_F(ReaderThread, HandsOverEveryReportInOrderWithItsByteCount) {
  Start();
  for (int i = 0; i < 200; ++i) state->QueueReport({0x30, 0x00, static_cast<uint8_t>(i)});
  ASSERT_TRUE(SpinUntil([&] { return handedOver.size() == 200; }));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(handedOver[i], (std::vector<uint8_t>{0x30, 0x00, static_cast<uint8_t>(i)}));
    EXPECT_EQ(lengths[i], 3u);
  }
  Stop();
}

TEST_F(ReaderThread, StopWhileWaitingCancelsThePendingRead) {
  Start();
  ASSERT_TRUE(SpinUntil([&] { return ReadsStarted() == 1; }));
  Stop();
  EXPECT_TRUE(reader->isFinished());
  EXPECT_EQ(state->cancels, 1);
  EXPECT_TRUE(handedOver.empty());
}

TEST_F(ReaderThread, IdleReaderSleepsInOneWaitUntilAReportOrAStopComes) {
  Start();
  ASSERT_TRUE(SpinUntil([&] { return ReadsStarted() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  {
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->waits, 1) << "the reader woke up on its own while nothing came";
  }
  state->QueueReport({0x30, 0x00, 0x00});
  ASSERT_TRUE(SpinUntil([&] { return handedOver.size() == 1; }));
  ASSERT_TRUE(SpinUntil([&] { return ReadsStarted() == 2; }));
  Stop();
  EXPECT_EQ(state->waits, 2);
  EXPECT_EQ(state->cancels, 1);
}

TEST_F(ReaderThread, StopDuringAHandOverFinishesItAndStartsNoNewRead) {
  std::atomic<bool> completed{false};
  state->onReadCompleted = [&] { completed = true; };
  Start();
  state->QueueReport({0x30, 0x08, 0x00});
  while (!completed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader now waits in Run()
  // No event loop runs here: only the stop's own wait can serve the hand-over.
  Stop();
  EXPECT_EQ(handedOver.size(), 1u);
  EXPECT_EQ(state->readsStarted, 1);
  EXPECT_EQ(state->cancels, 0);
}

TEST_F(ReaderThread, StopAtTheMomentAReadCompletesHandsNothingOver) {
  state->onReadCompleted = [&] { reader->Terminate(); };
  Start();
  state->QueueReport({0x30, 0x08, 0x00});
  ASSERT_TRUE(SpinUntil([&] { return reader->isFinished(); }));
  Stop();
  EXPECT_TRUE(handedOver.empty());
  EXPECT_EQ(state->cancels, 0);
}

TEST_F(ReaderThread, ReadThatCannotStartEndsTheThreadWithoutCancel) {
  state->readCannotStart = true;
  Start();
  ASSERT_TRUE(SpinUntil([&] { return reader->isFinished(); }));
  Stop();  // the owner can still stop and destroy it as usual
  EXPECT_EQ(state->cancels, 0);
}

TEST_F(ReaderThread, DeviceGoneMidReadEndsTheThreadWithoutAHandOver) {
  Start();
  ASSERT_TRUE(SpinUntil([&] { return ReadsStarted() == 1; }));
  state->FailPendingRead();
  ASSERT_TRUE(SpinUntil([&] { return reader->isFinished(); }));
  EXPECT_TRUE(handedOver.empty());
  EXPECT_EQ(state->cancels, 0);
}

TEST_F(ReaderThread, UnknownByteCountIsHandedOverAsZero) {
  state->byteCountUnavailable = true;
  Start();
  state->QueueReport({0x30, 0x08, 0x00});
  ASSERT_TRUE(SpinUntil([&] { return handedOver.size() == 1; }));
  EXPECT_EQ(lengths[0], 0u);
  Stop();
}

TEST_F(ReaderThread, ReadLengthFollowsTheDeviceAndIsCutToTheBuffer) {
  state->caps.InputReportByteLength = 22;
  Start();
  ASSERT_TRUE(SpinUntil([&] { return ReadsStarted() == 1; }));
  EXPECT_EQ(LastReadLength(), 22u);
  {
    std::lock_guard lock(state->mutex);
    state->caps.InputReportByteLength = 500;
  }
  state->QueueReport(std::vector<uint8_t>(500, 0x31));
  ASSERT_TRUE(SpinUntil([&] { return ReadsStarted() == 2; }));
  EXPECT_EQ(LastReadLength(), 68u);
  Stop();
}

TEST_F(ReaderThread, ErrorInTheHandOverEndsTheReaderQuietly) {
  throwInHandOver = true;
  Start();
  state->QueueReport({0x30, 0x08, 0x00});
  state->QueueReport({0x30, 0x08, 0x00});
  ASSERT_TRUE(SpinUntil([&] { return reader->isFinished(); }));
  EXPECT_EQ(state->readsStarted, 1);
  Stop();
}
}  // namespace
