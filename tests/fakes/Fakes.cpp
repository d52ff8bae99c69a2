#include "fakes/Fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <stdexcept>
#include <utility>

PlatformServices MakeRecordingServices(PlatformRecord& record) {
  PlatformServices services;
  services.createKeyStrokeSink = [&record] {
    return KeyStrokeSinkResult{std::make_unique<RecordingKeyStrokeSink>(&record.strokes), {}};
  };
  services.launcher = std::make_unique<RecordingLauncher>(&record.launches);
  services.pause = std::make_unique<RecordingPause>(&record.pauses);
  services.messages =
      std::make_unique<RecordingMessages>(&record.messages, &record.answerYes, &record.choice);
  auto hid = std::make_unique<FakeHidController>();
  record.hid = hid.get();
  services.hid = std::move(hid);
  auto session = std::make_unique<FakeSessionActivity>();
  record.session = session.get();
  services.session = std::move(session);
  services.now = [&record] { return record.now; };
  services.isTrayAvailable = [&record] { return record.trayAvailable; };
  services.isStatusNotifierTray = [&record] { return record.statusNotifierTray; };
  services.chooseFile = [&record](const std::string& initial) {
    record.fileDialogs.push_back(initial);
    if (!record.fileDialogError.empty()) throw std::runtime_error(record.fileDialogError);
    return record.chosenFile;
  };
  services.createBluetooth = [&record]() -> std::unique_ptr<Bluetooth> {
    auto bluetooth = std::make_unique<FakeBluetooth>();
    bluetooth->adapters = {{"/org/bluez/hci0", "AA:BB:CC:DD:EE:FF", true, false}};
    record.bluetooth = bluetooth.get();
    return bluetooth;
  };
  services.programFilePath = [&record] { return record.programFile; };
  services.isProgram = [&record](const std::string& path) {
    return std::find(record.programs.begin(), record.programs.end(), path) != record.programs.end();
  };
  services.settingsFilePath = [&record] { return record.settingsFile; };
  services.autostartFolder = [&record] {
    return record.programFolder.filePath(QStringLiteral("autostart")).toStdString();
  };
  return services;
}

RecordingForms::RecordingForms() {
  MainForm1 = &mainForm;
  link().OpenKeyStrokeSink();
}

void RecordingForms::Receive(std::initializer_list<uint8_t> bytes) {
  InputReportBuffer input;
  std::copy(bytes.begin(), bytes.end(), input.Report.begin());
  input.ReportLength = static_cast<uint32_t>(bytes.size());
  link().HandleInputReport(input);
}

std::vector<std::string> RecordingForms::TakeStrokes() {
  return std::exchange(record.strokes, {});
}

std::set<std::string> KeysLeftDown(const std::vector<std::string>& strokes) {
  std::set<std::string> down;
  for (const std::string& stroke : strokes) {
    if (stroke[0] == '+')
      down.insert(stroke.substr(1));
    else
      down.erase(stroke.substr(1));
  }
  return down;
}

bool SpinUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

std::string RecordingForms::SettingsFileText() {
  QFile file(QString::fromStdString(record.settingsFile));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<no file>";
}
