#pragma once
// The test machine's uhid devices and processes as the link's life and the program's life see
// them: a remote or a keyboard of the bed's tools with any identity, which hidraw node it has,
// which descriptors a process holds on it, and the program's processes and input devices.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

// A device made by one of the bed's uhid tools (virtual_remote, uhid_keyboard), fed through its
// standard input. Each gets a uniq text of its own, by which its hidraw node is found.
class BedDevice {
 public:
  BedDevice(const std::string& tool, std::vector<std::string> arguments);
  ~BedDevice();  // ends the tool, which removes the device
  BedDevice(const BedDevice&) = delete;
  BedDevice& operator=(const BedDevice&) = delete;

  void Command(const std::string& line);
  struct Line {
    std::string kind;  // out, in, reply, stream, event
    int64_t milliseconds;
    std::string text;  // hex bytes with spaces, or what the event was
  };
  std::vector<Line> Log() const;
  // Output reports as upper-case hex without spaces, with their times; only those that arrived
  // at or after `sinceMs` (CLOCK_MONOTONIC).
  struct Output {
    int64_t milliseconds;
    std::string hex;
  };
  std::vector<Output> Outputs(int64_t sinceMs = 0) const;
  // Output reports logged from each event line that starts with `from` up to the next one that
  // starts with `until`: what reached the devices made by "create 1234 5678", say, until their
  // "destroy", whatever the clock says.
  std::vector<Output> OutputsWhile(const std::string& from, const std::string& until) const;
  // The time of the last event line that starts with `what` ("create", "destroy"), or -1.
  int64_t LastEvent(const std::string& what) const;
  // The /dev/hidrawN of this device now, or empty while it has none.
  std::string Node() const;
  const std::string& uniq() const { return uniq_; }

 private:
  FILE* input_;
  std::string log_;
  std::string uniq_;
};

void PrintTo(const BedDevice::Output& output, std::ostream* os);

// The output reports that this program writes: LEDs (11), reporting mode (12) and the periodic
// report (00), always at the remote's full length of 22 bytes. hid-wiimote writes LEDs and modes
// shorter, and its 22-byte reports are memory writes (16), so a driver's traffic is never
// mistaken for the program's. `idHex` picks one of the three.
std::vector<BedDevice::Output> ProgramReports(const std::vector<BedDevice::Output>& outputs,
                                              const std::string& idHex = "");

// "HID_ID" of the hid device behind a hidraw node, as udev's property has it ("0003:...").
std::string HidIdOf(const std::string& node);

// A descriptor that a process holds on a device node: its number and how it was opened.
struct OpenDescriptor {
  int fd;
  int accessMode;  // O_RDONLY, O_WRONLY or O_RDWR
  bool operator==(const OpenDescriptor&) const = default;
};
// The descriptors of process `pid` ("self" for this one) open on `node`.
std::vector<OpenDescriptor> DescriptorsOn(const std::string& pid, const std::string& node);

// Pids of the processes running the program file `exe` (a real path).
std::vector<int> ProcessesOf(const std::string& exe);
// How many input devices of that name the kernel has now.
int InputDevicesNamed(const std::string& name);

// Takes a copy of the descriptor that process `pid` holds on `node` (pidfd_getfd), so that what
// it opened there outlives the process; -1 when it holds none or the copy is refused.
int CopyDescriptorOf(int pid, const std::string& node);

int64_t MonotonicMilliseconds();
