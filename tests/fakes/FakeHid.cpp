#include "fakes/FakeHid.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

void FakeDeviceState::QueueReport(std::vector<uint8_t> report) {
  std::lock_guard lock(mutex);
  queued.push_back(std::move(report));
  changed.notify_all();
}

void FakeDeviceState::FailPendingRead() {
  std::lock_guard lock(mutex);
  failRead = true;
  changed.notify_all();
}

HidCaps FakeHidDevice::GetCaps() {
  std::lock_guard lock(state_->mutex);
  return state_->caps;
}

bool FakeHidDevice::ReadFileEx(uint8_t* buffer, uint32_t length) {
  std::lock_guard lock(state_->mutex);
  if (state_->readCannotStart || state_->failRead) return false;
  ++state_->readsStarted;
  state_->lastReadLength = length;
  buffer_ = buffer;
  length_ = length;
  return true;
}

uint32_t FakeHidDevice::WaitForRead(uint32_t milliseconds) {
  std::unique_lock lock(state_->mutex);
  ++state_->waits;
  const auto readyOrInterrupted = [&] {
    return state_->interrupted || (buffer_ && (!state_->queued.empty() || state_->failRead));
  };
  if (milliseconds == kWaitForever) {
    state_->changed.wait(lock, readyOrInterrupted);
  } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                       readyOrInterrupted)) {
    return kWaitTimeout;
  }
  if (std::exchange(state_->interrupted, false)) return kWaitTimeout;
  if (state_->failRead) return kWaitFailed;
  const std::vector<uint8_t> report = std::move(state_->queued.front());
  state_->queued.pop_front();
  const uint32_t count = std::min<uint32_t>(report.size(), length_);
  std::memcpy(buffer_, report.data(), count);
  lastCount_ = state_->byteCountUnavailable ? 0 : count;
  buffer_ = nullptr;
  std::function<void()> hook = state_->onReadCompleted;
  lock.unlock();
  if (hook) hook();
  return kWaitIoCompletion;
}

void FakeHidDevice::InterruptWait() {
  std::lock_guard lock(state_->mutex);
  state_->interrupted = true;
  state_->changed.notify_all();
}

void FakeHidDevice::CancelIO() {
  std::lock_guard lock(state_->mutex);
  ++state_->cancels;
  buffer_ = nullptr;
}

std::optional<SystemError> FakeHidDevice::LastReadError() const {
  std::lock_guard lock(state_->mutex);
  return state_->readError;
}

std::optional<SystemError> FakeHidDevice::ReopenReadChannel() {
  std::lock_guard lock(state_->mutex);
  state_->queued.clear();
  ++state_->reopens;
  return state_->openError;
}

std::optional<int> FakeHidDevice::BatteryPercent() {
  std::lock_guard lock(state_->mutex);
  return state_->battery;
}

bool FakeHidDevice::OpenFile() {
  std::lock_guard lock(state_->mutex);
  state_->writeCalls.push_back("open");
  return true;
}

bool FakeHidDevice::WriteFile(const uint8_t* buffer, uint32_t length) {
  std::lock_guard lock(state_->mutex);
  state_->writeCalls.push_back("write");
  state_->writes.emplace_back(buffer, buffer + length);
  return true;
}

void FakeHidDevice::CloseFile() {
  std::lock_guard lock(state_->mutex);
  state_->writeCalls.push_back("close");
}

std::string FakeHidDevice::SuppressDriverKeys(bool suppress) {
  std::lock_guard lock(state_->mutex);
  state_->suppressed = suppress ? 1 : 0;
  return suppress ? state_->driverKeysRefusal : std::string();
}

void FakeHidDevice::SetDriverKeysRefusedHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(state_->mutex);
  state_->driverKeysRefused = std::move(handler);
}

std::shared_ptr<FakeDeviceState> FakeHidController::Add(uint16_t vendor, uint16_t product,
                                                        const std::string& uniq) {
  auto state = std::make_shared<FakeDeviceState>();
  state->info = {vendor, product, "/dev/fake" + std::to_string(devices_.size()), uniq};
  devices_.push_back(state);
  return state;
}

void FakeHidController::Remove(const std::shared_ptr<FakeDeviceState>& device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
  device->FailPendingRead();
}

void FakeHidController::Enumerate(const std::function<bool(const HidDeviceInfo&, int)>& callback) {
  for (int i = 0; i < static_cast<int>(devices_.size()); ++i)
    if (!callback(devices_[i]->info, i)) return;
}

std::unique_ptr<HidDevice> FakeHidController::CheckOutByIndex(int index) {
  if (index < 0 || index >= static_cast<int>(devices_.size())) return nullptr;
  if (devices_[index]->checkOutFails) return nullptr;
  return std::make_unique<FakeHidDevice>(devices_[index]);
}

void FakeHidController::SetDeviceChangeHandler(std::function<void()> handler) {
  handler_ = std::move(handler);
}
