/*
 * Lists hidraw nodes through udev, hands out a HidrawDevice for a chosen one and reports when
 * nodes come or go. Enumerate stores its scan in lastEnumeration_ and CheckOutByIndex takes an
 * index into that stored list, so an enumeration has to come first and a later one may give an
 * index another meaning. Changes travel from the udev monitor's socket through a QSocketNotifier
 * to OnMonitorReadable, which starts a single-shot timer for hidraw nodes but calls the input
 * handler directly. Notifier and timer both need a running Qt event loop on the thread that set
 * the change handler.
 */
#include <libudev.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Hid.h"
#include "platform/linux/HidReportDescriptor.h"
#include "platform/linux/HidrawDevice.h"
#include "platform/linux/Udev.h"

// ---- The udev-backed controller ----

namespace {

constexpr int kSettleMilliseconds = 50;
constexpr std::streamsize kMaxDescriptorBytes = 65536;

struct EnumeratedNode {
  std::string HidrawSyspath;
  std::string Devnode;
  std::string HidSyspath;
  HidIdentity Identity;
  bool IdentityKnown = false;  // HID_ID was there and well formed
  std::string UniqueID;        // HID_UNIQ, empty when there is none
};

// Gives nullopt when the device vanished between the scan and this lookup, or has no device node
// or hid parent. A missing or malformed HID_ID does not drop the node: its ids stay 0 and
// IdentityKnown tells that apart from ids that were read as 0.
std::optional<EnumeratedNode> DescribeHidrawNode(udev* context, const char* syspath) {
  UdevDevicePtr device(udev_device_new_from_syspath(context, syspath));
  if (!device) return std::nullopt;
  const char* devnode = udev_device_get_devnode(device.get());
  // The parent belongs to `device` and must not be unreferenced here. Its strings go away with it,
  // which is why EnumeratedNode holds copies.
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(device.get(), "hid", nullptr);
  if (!devnode || !hid) return std::nullopt;
  const char* hidId = udev_device_get_property_value(hid, "HID_ID");
  EnumeratedNode node;
  node.HidrawSyspath = syspath;
  node.Devnode = devnode;
  node.HidSyspath = udev_device_get_syspath(hid);
  const auto identity = ParseHidId(hidId ? hidId : "");
  node.Identity = identity.value_or(HidIdentity{});
  node.IdentityKnown = identity.has_value();
  if (const char* uniq = udev_device_get_property_value(hid, "HID_UNIQ")) node.UniqueID = uniq;
  return node;
}

std::vector<EnumeratedNode> ScanHidrawNodes(udev* context) {
  std::vector<EnumeratedNode> nodes;
  UdevEnumeratePtr enumerate(udev_enumerate_new(context));
  if (!enumerate) return nodes;
  udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw");
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    if (auto node = DescribeHidrawNode(context, udev_list_entry_get_name(entry))) {
      nodes.push_back(std::move(*node));
    }
  }
  std::sort(nodes.begin(), nodes.end(), [](const EnumeratedNode& a, const EnumeratedNode& b) {
    return DevnodeLess(a.Devnode, b.Devnode);
  });
  return nodes;
}

// sysfs serves the descriptor without opening the node, so lengths are known even when the
// user may not open the hidraw node itself.
std::optional<std::vector<uint8_t>> ReadReportDescriptor(const std::string& hidSyspath) {
  std::ifstream file(hidSyspath + "/report_descriptor", std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes(kMaxDescriptorBytes);
  file.read(reinterpret_cast<char*>(bytes.data()), kMaxDescriptorBytes);
  // A descriptor shorter than the buffer ends the read early, which is the normal case, so gcount
  // and not the stream state says how much arrived. A file that opens but yields nothing gives an
  // empty vector, not nullopt.
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

// The stored list may be older than the latest unplug, so the syspath is looked up again. Ids are
// not compared here; HidrawDevice does that when it opens the node.
bool StillPlugged(udev* context, const EnumeratedNode& node) {
  UdevDevicePtr device(udev_device_new_from_syspath(context, node.HidrawSyspath.c_str()));
  return device != nullptr;
}

class HidrawController final : public HidController {
 public:
  HidrawController() : udev_(udev_new()) {}

  void Enumerate(const std::function<bool(const HidDeviceInfo&, int)>& callback) override {
    lastEnumeration_ = udev_ ? ScanHidrawNodes(udev_.get()) : std::vector<EnumeratedNode>{};
    for (size_t index = 0; index < lastEnumeration_.size(); ++index) {
      const EnumeratedNode& node = lastEnumeration_[index];
      const HidDeviceInfo info{node.Identity.VendorID, node.Identity.ProductID, node.Devnode,
                               node.UniqueID};
      // Stopping early only ends the callbacks. The whole scan stays stored, so indexes not yet
      // reported can be checked out too.
      if (!callback(info, static_cast<int>(index))) break;
    }
  }

  // Returns null for an index outside the last scan, a node that is gone or a descriptor that
  // cannot be read. The hidraw node itself is not opened here, so a lack of permission shows only
  // when the device is first read or written.
  std::unique_ptr<HidDevice> CheckOutByIndex(int index) override {
    if (!udev_ || index < 0 || static_cast<size_t>(index) >= lastEnumeration_.size()) {
      return nullptr;
    }
    const EnumeratedNode& node = lastEnumeration_[static_cast<size_t>(index)];
    if (!StillPlugged(udev_.get(), node)) return nullptr;
    const auto descriptor = ReadReportDescriptor(node.HidSyspath);
    if (!descriptor) return nullptr;
    // An unknown bus is passed on as empty, not as 0, because SameHidDevice skips the bus
    // comparison only when there is no value.
    const std::optional<uint16_t> bus =
        node.IdentityKnown ? std::optional<uint16_t>(node.Identity.Bus) : std::nullopt;
    HidrawNode checkedOut{node.Devnode,
                          node.HidSyspath,
                          node.Identity.VendorID,
                          node.Identity.ProductID,
                          ScanReportDescriptor(*descriptor),
                          bus};
    return std::make_unique<HidrawDevice>(std::move(checkedOut));
  }

  void SetInputDeviceAddedHandler(std::function<void()> handler) override {
    inputAddedHandler_ = std::move(handler);
  }

  void SetDeviceChangeHandler(std::function<void()> handler) override {
    handler_ = std::move(handler);
    // Has to come before the singleShot, which uses settleTimer_ as its context object: if the
    // controller is destroyed first, the queued call is dropped with the timer. The handler
    // therefore first runs from the event loop, not inside this setter, and again after each later
    // call of the setter.
    StartWatching();
    QTimer::singleShot(0, settleTimer_.get(), [this] { CallHandler(); });
  }

 private:
  void StartWatching() {
    // The timer doubles as the mark that watching was set up, so a second handler reuses the same
    // monitor. A failed monitor is not tried again.
    if (settleTimer_) return;
    settleTimer_ = std::make_unique<QTimer>();
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(kSettleMilliseconds);
    QObject::connect(settleTimer_.get(), &QTimer::timeout, settleTimer_.get(),
                     [this] { CallHandler(); });
    if (!udev_) return;
    // "udev" delivers events after the udev daemon has applied its rules, so a node's permissions
    // are already set when its event arrives.
    monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), "udev"));
    if (!monitor_) return;  // no live changes; the first call still comes
    // Filters have to be in place before udev_monitor_enable_receiving, which installs them on the
    // socket.
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "hidraw", nullptr);
    // Input devices too: a driver may make a remote's key device after the link is up.
    udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "input", nullptr);
    if (udev_monitor_enable_receiving(monitor_.get()) < 0) {
      monitor_.reset();
      return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_.get()),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { OnMonitorReadable(); });
  }

  // A plug or unplug arrives as a burst of events; the handler runs once after it settles.
  void OnMonitorReadable() {
    bool changed = false;
    bool inputAdded = false;
    // Empties the queue, so a burst read in one go starts the timer once and calls the input
    // handler at most once. Each received device is a reference of our own, released at the end of
    // the round.
    while (udev_device* device = udev_monitor_receive_device(monitor_.get())) {
      const char* action = udev_device_get_action(device);
      const char* subsystem = udev_device_get_subsystem(device);
      const bool isInput = subsystem && std::string_view(subsystem) == "input";
      // A hidraw "add" or "remove" sets only `changed`, an input "add" sets only `inputAdded`, and
      // an input "remove" sets neither.
      if (action && CountsAsDeviceChange(action) && !isInput) changed = true;
      if (action && std::string_view(action) == "add" && isInput) inputAdded = true;
      udev_device_unref(device);
    }
    // start() on a running timer begins the interval anew, so the pause counts from the latest
    // change: events at 0, 30 and 45 ms give one call at about 95 ms.
    if (changed) settleTimer_->start();
    // At once, not after the settling pause: the new device types from its first report.
    if (inputAdded && inputAddedHandler_) inputAddedHandler_();
  }

  void CallHandler() {
    const std::function<void()> handler = handler_;  // the handler may replace itself
    if (handler) handler();
  }

  UdevPtr udev_;
  std::function<void()> inputAddedHandler_;
  std::vector<EnumeratedNode> lastEnumeration_;
  std::function<void()> handler_;
  UdevMonitorPtr monitor_;
  std::unique_ptr<QTimer> settleTimer_;
  std::unique_ptr<QSocketNotifier> notifier_;  // declared after monitor_: goes before its fd
};

}  // namespace

std::unique_ptr<HidController> CreateSystemHidController() {
  return std::make_unique<HidrawController>();
}
