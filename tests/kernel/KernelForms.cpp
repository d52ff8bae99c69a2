#include "KernelForms.h"

#include <fstream>
#include <sstream>

namespace {
class ReadMessages final : public UserMessages {
 public:
  ReadMessages(std::vector<std::string>* told, int readMs) : told_(told), readMs_(readMs) {}
  void Beep() override { told_->push_back("beep"); }
  void ShowMessage(const std::string& text) override { Box("message: " + text); }
  void ShowError(const std::string& text) override { Box("error: " + text); }
  bool AskYesNo(const std::string& text) override {
    Box("ask: " + text);
    return false;
  }
  int Choose(const std::string& text, const std::vector<std::string>& choices) override {
    Box("choose: " + text);
    return static_cast<int>(choices.size()) - 1;  // closed, as a user who only reads
  }
  void Notify(const std::string& text) override { told_->push_back("notify: " + text); }

 private:
  void Box(std::string line) {
    told_->push_back(std::move(line));
    SpinUntil([] { return false; }, readMs_);
  }
  std::vector<std::string>* told_;
  int readMs_;
};
}  // namespace

KernelForms::KernelForms(bool realPause, int messageBoxMs) {
  PlatformServices services = MakeRecordingServices(record);
  if (messageBoxMs > 0)
    services.messages = std::make_unique<ReadMessages>(&record.messages, messageBoxMs);
  services.hid = CreateSystemHidController();
  services.createKeyStrokeSink = CreateDesktopKeyStrokeSink;
  if (realPause) services.pause = CreateThreadPause();
  program_ = std::make_unique<Program>(std::move(services));
  form_ = std::make_unique<TMainForm1>(*program_);
  MainForm1 = form_.get();
  form_->LinkWindow();  // the tests reach it through WiiForm1 from the start
  form_->installEventFilter(&closes);
}

KernelForms::~KernelForms() {
  form_.reset();
}

bool KernelForms::RemoteListed() {
  for (int i = 0; i < link().ListBox0->count(); ++i)
    if (link().ListBox0->item(i)->text() == "Vendor=057E Product=0306") return true;
  return false;
}

std::string KernelForms::State() {
  const char* reader = !link().ReaderThread()                ? "none"
                       : link().ReaderThread()->isFinished() ? "ended"
                                                             : "reading";
  return "Running=" + std::to_string(link().Running()) + " LastReportId=" + link().LastReportId +
         " LastButtons=" + link().LastButtons + " reports=" + std::to_string(link().ReportCount) +
         " reader=" + reader + " messages=" + std::to_string(record.messages.size()) +
         (record.messages.empty() ? "" : " last: " + record.messages.back());
}

bool KernelForms::SpinUntilTrue(const std::function<bool()>& condition, int ms) {
  return SpinUntil(
      [&] {
        for (EvdevReader* reader : {keyboard.get(), driver.get()})
          if (reader) reader->Poll();
        return condition();
      },
      ms);
}

void KernelForms::Spin(int ms) {
  SpinUntilTrue([] { return false; }, ms);
}

bool KernelForms::StartOn(VirtualRemote& remote) {
  if (!SpinUntilTrue([&] { return RemoteListed(); }, 15000)) return false;
  // udev announces the new node a little after it exists; that announcement is a device
  // change, which stops a link started before it. Let it pass first, as a user's would.
  Spin(700);
  if (!RemoteListed()) return false;
  link().Button1Click();
  if (link().Running() != 1) return false;
  if (!keyboard) keyboard = std::make_unique<EvdevReader>(UinputKeyStrokeSink::kDeviceName);
  return SpinUntilTrue(
      [&] {
        remote.Command("send 30 00 00");
        Spin(50);
        return link().LastReportId == "30";
      },
      10000);
}

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
