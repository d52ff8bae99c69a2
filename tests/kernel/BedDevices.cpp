#include "BedDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "KernelHarness.h"

namespace {
int g_devices = 0;

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
  return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  for (dirent* entry; dir && (entry = ::readdir(dir));)
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  if (dir) ::closedir(dir);
  return names;
}

// The value of `key` in a uevent file's KEY=value lines.
std::string UeventValue(const std::string& uevent, const std::string& key) {
  std::istringstream lines(uevent);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}
}  // namespace

int64_t MonotonicMilliseconds() {
  return MonotonicMicroseconds() / 1000;
}

BedDevice::BedDevice(const std::string& tool, std::vector<std::string> arguments) {
  const int number = ++g_devices;
  char uniq[32];
  std::snprintf(uniq, sizeof uniq, "00:1f:32:%02x:%02x:%02x", (getpid() >> 8) & 0xff,
                getpid() & 0xff, number & 0xff);
  uniq_ = uniq;
  // A device that must carry a given unique id (a Bluetooth address, for a pairing) names it.
  for (size_t i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == "--uniq") uniq_ = arguments[i + 1];
  log_ = EnvOr("SCRATCH", "/tmp") + "/" + tool + "-" + std::to_string(getpid()) + "-" +
         std::to_string(number) + ".log";
  std::string command = EnvOr("TOOLS", ".") + "/" + tool + " --uniq '" + uniq_ + "' --log " + log_;
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  input_ = ::popen(command.c_str(), "w");
  if (!input_) throw std::runtime_error("cannot start " + command);
}

BedDevice::~BedDevice() {
  ::pclose(input_);
  // Kept beside the case's other files, to see afterwards what the device went through.
  const std::string artifacts = EnvOr("ARTIFACTS", "");
  if (!artifacts.empty()) {
    std::error_code ignored;
    std::filesystem::copy_file(log_, artifacts + log_.substr(log_.rfind('/')),
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
}

void BedDevice::Command(const std::string& line) {
  std::fputs((line + "\n").c_str(), input_);
  std::fflush(input_);
}

std::vector<BedDevice::Line> BedDevice::Log() const {
  std::vector<Line> lines;
  std::ifstream log(log_);
  for (std::string text; std::getline(log, text);) {
    std::istringstream words(text);
    Line line;
    words >> line.kind >> line.milliseconds;
    std::getline(words >> std::ws, line.text);
    lines.push_back(line);
  }
  return lines;
}

std::vector<BedDevice::Output> BedDevice::Outputs(int64_t sinceMs) const {
  std::vector<Output> outputs;
  for (const Line& line : Log()) {
    if (line.kind != "out" || line.milliseconds < sinceMs) continue;
    std::string hex;
    for (char c : line.text)
      if (c != ' ') hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    outputs.push_back({line.milliseconds, hex});
  }
  return outputs;
}

std::vector<BedDevice::Output> BedDevice::OutputsWhile(const std::string& from,
                                                       const std::string& until) const {
  std::vector<Output> outputs;
  bool inside = false;
  for (const Line& line : Log()) {
    if (line.kind == "event" && line.text.rfind(from, 0) == 0) inside = true;
    if (line.kind == "event" && line.text.rfind(until, 0) == 0) inside = false;
    if (!inside || line.kind != "out") continue;
    std::string hex;
    for (char c : line.text)
      if (c != ' ') hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    outputs.push_back({line.milliseconds, hex});
  }
  return outputs;
}

int64_t BedDevice::LastEvent(const std::string& what) const {
  int64_t last = -1;
  for (const Line& line : Log())
    if (line.kind == "event" && line.text.rfind(what, 0) == 0) last = line.milliseconds;
  return last;
}

std::string BedDevice::Node() const {
  for (const std::string& name : Entries("/sys/class/hidraw")) {
    const std::string uevent = ReadText("/sys/class/hidraw/" + name + "/device/uevent");
    if (UeventValue(uevent, "HID_UNIQ") == uniq_) return "/dev/" + name;
  }
  return {};
}

std::vector<BedDevice::Output> ProgramReports(const std::vector<BedDevice::Output>& outputs,
                                              const std::string& idHex) {
  std::vector<BedDevice::Output> picked;
  for (const BedDevice::Output& out : outputs) {
    const std::string id = out.hex.substr(0, 2);
    if (out.hex.size() == 44 && (id == "11" || id == "12" || id == "00") &&
        (idHex.empty() || id == idHex))
      picked.push_back(out);
  }
  return picked;
}

void PrintTo(const BedDevice::Output& output, std::ostream* os) {
  *os << output.milliseconds << " " << output.hex;
}

std::string HidIdOf(const std::string& node) {
  const std::string name = node.substr(node.rfind('/') + 1);
  return UeventValue(ReadText("/sys/class/hidraw/" + name + "/device/uevent"), "HID_ID");
}

std::vector<OpenDescriptor> DescriptorsOn(const std::string& pid, const std::string& node) {
  std::vector<OpenDescriptor> found;
  const std::string folder = "/proc/" + pid + "/fd";
  for (const std::string& name : Entries(folder)) {
    if (LinkTarget(folder + "/" + name) != node) continue;
    // fdinfo has a line "flags:\t<octal open flags>".
    std::istringstream info(ReadText("/proc/" + pid + "/fdinfo/" + name));
    int mode = -1;
    for (std::string key, value; info >> key >> value;)
      if (key == "flags:") mode = static_cast<int>(std::stol(value, nullptr, 8)) & O_ACCMODE;
    found.push_back({std::stoi(name), mode});
  }
  return found;
}

std::vector<int> ProcessesOf(const std::string& exe) {
  std::vector<int> pids;
  for (const std::string& name : Entries("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (LinkTarget("/proc/" + name + "/exe") == exe) pids.push_back(std::stoi(name));
  }
  return pids;
}

int InputDevicesNamed(const std::string& name) {
  int count = 0;
  for (const std::string& input : Entries("/sys/class/input")) {
    if (input.rfind("input", 0) != 0) continue;
    std::string text = ReadText("/sys/class/input/" + input + "/name");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text == name) ++count;
  }
  return count;
}

int CopyDescriptorOf(int pid, const std::string& node) {
  const std::vector<OpenDescriptor> held = DescriptorsOn(std::to_string(pid), node);
  if (held.empty()) return -1;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return -1;
  const int copy = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, held.front().fd, 0));
  ::close(pidfd);
  return copy;
}
