#include "platform/linux/DriverKeyGrab.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/SystemError.h"
#include "platform/linux/Udev.h"

namespace {
// Whether the kernel holds any key of the input device down now.
bool AnyKeyDown(int fd) {
  std::array<unsigned char, KEY_MAX / 8 + 1> keys{};
  if (::ioctl(fd, EVIOCGKEY(keys.size()), keys.data()) < 0) return false;
  return std::any_of(keys.begin(), keys.end(), [](unsigned char bits) { return bits != 0; });
}

// Reads what the node has queued for us; only the key state matters, which the kernel keeps.
void DrainEvents(int fd) {
  input_event events[64];
  while (::read(fd, events, sizeof events) > 0) {
  }
}

bool ContainsWord(std::string_view text, std::string_view phrase) {
  for (size_t at = text.find(phrase); at != std::string_view::npos;
       at = text.find(phrase, at + 1)) {
    const size_t after = at + phrase.size();
    const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    const bool endsWord =
        after == text.size() || !std::isalnum(static_cast<unsigned char>(text[after]));
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool AnyError(const std::vector<SystemError>& refusals, std::initializer_list<int> errors) {
  return std::any_of(refusals.begin(), refusals.end(), [&](const SystemError& refusal) {
    return std::find(errors.begin(), errors.end(), refusal.code) != errors.end();
  });
}

QString AdviceFor(const std::vector<SystemError>& refusals) {
  if (AnyError(refusals, {EACCES, EPERM})) {
    return QCoreApplication::translate(
        "DriverKeys",
        "udevルールでユーザーにアクセスを許可するか、デバイスを所有するグループ"
        "(多くは \"input\")にユーザーを加えてから、デバイスを接続し直してください");
  }
  if (AnyError(refusals, {EBUSY})) {
    return QCoreApplication::translate(
        "DriverKeys",
        "別のプログラムがデバイスを使っています。そのプログラムを閉じてから、"
        "もう一度試してください");
  }
  return QCoreApplication::translate("DriverKeys",
                                     "デバイスを接続し直して、もう一度試してください");
}

std::string InputDeviceName(udev_device* eventDevice) {
  udev_device* input = udev_device_get_parent_with_subsystem_devtype(eventDevice, "input", nullptr);
  const char* name = input ? udev_device_get_sysattr_value(input, "name") : nullptr;
  return name ? name : "";
}

// udev's input_id rule sets ID_INPUT_KEY; without udevd running (a bare system) the kernel's own
// key bitmap of the input device tells the same.
bool ReportsKeys(udev_device* eventDevice) {
  const char* idInputKey = udev_device_get_property_value(eventDevice, "ID_INPUT_KEY");
  if (idInputKey && std::string_view(idInputKey) == "1") return true;
  udev_device* input = udev_device_get_parent_with_subsystem_devtype(eventDevice, "input", nullptr);
  if (!input) return false;
  return AnyCapabilityBit(
      ReadSysfsText(std::string(udev_device_get_syspath(input)) + "/capabilities/key"));
}

bool IsEventNode(udev_device* device) {
  const char* sysname = udev_device_get_sysname(device);
  return sysname && std::string_view(sysname).starts_with("event") &&
         udev_device_get_devnode(device) != nullptr;
}

bool IsDriverKeyNode(udev_device* device) {
  return IsEventNode(device) && !MustNotOpenInputDevice(InputDeviceName(device)) &&
         ReportsKeys(device);
}
}  // namespace

bool MustNotOpenInputDevice(std::string_view name) {
  // The hid-wiimote driver names its devices "Nintendo Wii Remote <part>"; opening any of these
  // parts switches the remote into a reporting mode the link did not ask for.
  static constexpr std::array<std::string_view, 10> kSelfEnablingParts = {
      "Accelerometer", "IR",     "Motion Plus", "Extension", "Nunchuk", "Classic Controller",
      "Balance Board", "Guitar", "Drums",       "Turntable"};
  return std::any_of(kSelfEnablingParts.begin(), kSelfEnablingParts.end(),
                     [&](std::string_view part) { return ContainsWord(name, part); });
}

bool AnyCapabilityBit(std::string_view bitmap) {
  return std::any_of(bitmap.begin(), bitmap.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) && c != '0';
  });
}

std::string DescribeRefusedGrabs(const std::vector<SystemError>& refusals) {
  if (refusals.empty()) return {};
  QString causes;
  for (const SystemError& refusal : refusals) {
    if (!causes.isEmpty()) causes += QCoreApplication::translate("DriverKeys", "、");
    causes += QStringLiteral("%1(\"%2\"): %3")
                  .arg(QString::fromStdString(refusal.call), QString::fromStdString(refusal.object),
                       UserReason(refusal));
  }
  return QCoreApplication::translate(
             "DriverKeys",
             "%1 のため、システムのドライバーがこのデバイスのキーも入力するおそれがあります。%2。")
      .arg(causes, AdviceFor(refusals))
      .toStdString();
}

std::vector<std::string> FindDriverKeyNodes(const std::string& hidSyspath) {
  std::vector<std::string> devnodes;
  UdevPtr context(udev_new());
  if (!context) return devnodes;
  UdevDevicePtr hid(udev_device_new_from_syspath(context.get(), hidSyspath.c_str()));
  if (!hid) return devnodes;
  UdevEnumeratePtr enumerate(udev_enumerate_new(context.get()));
  if (!enumerate) return devnodes;
  udev_enumerate_add_match_subsystem(enumerate.get(), "input");
  udev_enumerate_add_match_parent(enumerate.get(), hid.get());
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* entry;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevDevicePtr device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (device && IsDriverKeyNode(device.get())) {
      devnodes.emplace_back(udev_device_get_devnode(device.get()));
    }
  }
  std::sort(devnodes.begin(), devnodes.end(), DevnodeLess);
  return devnodes;
}

std::string DriverKeyGrab::GrabKeysOf(const std::string& hidSyspath) {
  std::vector<SystemError> refusals;
  for (const std::string& devnode : FindDriverKeyNodes(hidSyspath)) {
    const auto node = std::find_if(grabbed_.begin(), grabbed_.end(), [&](const GrabbedNode& held) {
      return held.Devnode == devnode;
    });
    if (node == grabbed_.end()) {
      GrabNode(devnode, refusals);
      continue;
    }
    // A retake that was refused is tried again now, if every key is up.
    if (node->refusal == 0) continue;
    DrainEvents(node->Fd);
    if (AnyKeyDown(node->Fd)) continue;
    if (const int error = Retake(*node)) refusals.push_back({"EVIOCGRAB", devnode, error});
  }
  return DescribeRefusedGrabs(refusals);
}

DriverKeyGrab::DriverKeyGrab() = default;

DriverKeyGrab::~DriverKeyGrab() {
  Release();
}

bool DriverKeyGrab::GrabNode(const std::string& devnode, std::vector<SystemError>& refusals) {
  int fd = OpenRetrying(devnode, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    refusals.push_back({"open", devnode, errno});
    return false;
  }
  if (::ioctl(fd, EVIOCGRAB, 1) != 0) {
    refusals.push_back({"EVIOCGRAB", devnode, errno});
    ::close(fd);
    return false;
  }
  GrabbedNode& node = grabbed_.emplace_back();
  node.Devnode = devnode;
  node.Fd = fd;
  if (AnyKeyDown(fd)) LetGoUntilTheKeysAreUp(node);
  return true;
}

// A grab sends nothing to the node's other readers, so a key held as it came stays down for them
// (and repeats on the desktop). The grab is let go until every key is up, so that they see the
// release, and taken again then.
void DriverKeyGrab::LetGoUntilTheKeysAreUp(GrabbedNode& node) {
  ::ioctl(node.Fd, EVIOCGRAB, 0);
  node.keysUpWatch = std::make_unique<QSocketNotifier>(node.Fd, QSocketNotifier::Read);
  QObject::connect(node.keysUpWatch.get(), &QSocketNotifier::activated,
                   [this, fd = node.Fd] { RetakeOnceTheKeysAreUp(fd); });
}

void DriverKeyGrab::RetakeOnceTheKeysAreUp(int fd) {
  const auto node = std::find_if(grabbed_.begin(), grabbed_.end(),
                                 [fd](const GrabbedNode& grabbed) { return grabbed.Fd == fd; });
  if (node == grabbed_.end()) return;
  DrainEvents(fd);
  if (AnyKeyDown(fd)) return;
  const bool toldBefore = node->refusal != 0;
  const int error = Retake(*node);
  if (error == 0 || toldBefore) return;
  // Refused (another program holds the node, say): the driver types too until the next key-up
  // or input device added takes it. The user hears of it once.
  const std::string refusal = DescribeRefusedGrabs({{"EVIOCGRAB", node->Devnode, error}});
  std::fprintf(stderr, "WiiTarvo_QZ: %s\n", refusal.c_str());
  if (refusedHandler_) refusedHandler_(refusal);
}

int DriverKeyGrab::Retake(GrabbedNode& node) {
  if (::ioctl(node.Fd, EVIOCGRAB, 1) != 0) {
    node.refusal = errno;
    return node.refusal;  // the watch stays: the next key-up tries again
  }
  node.refusal = 0;
  // Deleted later: this may run inside the notifier's own signal.
  node.keysUpWatch->setEnabled(false);
  node.keysUpWatch.release()->deleteLater();
  if (AnyKeyDown(node.Fd)) LetGoUntilTheKeysAreUp(node);  // pressed between the look and the grab
  return 0;
}

void DriverKeyGrab::Release() {
  for (GrabbedNode& node : grabbed_) {
    node.keysUpWatch.reset();
    ::ioctl(node.Fd, EVIOCGRAB, 0);
    ::close(node.Fd);
  }
  grabbed_.clear();
}
