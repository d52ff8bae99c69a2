#pragma once
// Recording stand-ins for the platform seams, and a fixture that builds the two windows on them.
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Program.h"
#include "fakes/FakeBluetooth.h"
#include "fakes/FakeHid.h"
#include "fakes/FakeSessionActivity.h"
#include "fakes/RecordingSeams.h"
#include "link/Wiiwindow1.h"
#include "platform/Services.h"
#include "shell/Mainwindow1.h"

// What the platform was asked to do, in order, across the whole test.
struct PlatformRecord {
  std::vector<std::string> strokes;
  std::vector<std::string> launches;
  std::vector<int> pauses;
  // "beep", "message: ...", "error: ...", "notify: ...", "ask: ...",
  // "choose: <text> [<choice> | <choice> ...]"
  std::vector<std::string> messages;
  bool answerYes = false;  // what every yes-or-no question is answered
  // Which of its choices every question with choices is answered; -1: the last (the box closed).
  int choice = -1;
  std::vector<Notice> notices;             // the desktop notifications, in order
  FakeHidController* hid = nullptr;        // owned by the link window
  FakeSessionActivity* session = nullptr;  // owned by the link window
  // What the link's clocks read; the test moves it on.
  std::chrono::steady_clock::time_point now{};
  FakeBluetooth* bluetooth = nullptr;  // the last one made for a pairing; owned by its dialog
  bool trayAvailable = true;
  bool statusNotifierTray = false;
  std::optional<std::string> chosenFile;  // what the file dialog answers; empty: cancelled
  std::string fileDialogError;            // when set, the dialog fails with this text
  std::vector<std::string> fileDialogs;   // the file name each dialog opened with
  std::vector<std::string> programs;      // the paths where a program is installed
  // The program file lives in a folder of its own, so its settings file does too.
  QTemporaryDir programFolder;
  std::string programFile = programFolder.filePath(QStringLiteral("WiiTarvo_QZ")).toStdString();
  std::string settingsFile =
      programFolder.filePath(QStringLiteral("WiiTarvo_QZ.ini")).toStdString();
};

class RecordingMessages final : public UserMessages {
 public:
  explicit RecordingMessages(std::vector<std::string>* messages, const bool* answerYes = nullptr,
                             const int* choice = nullptr)
      : messages_(messages), answerYes_(answerYes), choice_(choice) {}
  void Beep() override { messages_->push_back("beep"); }
  void ShowMessage(const std::string& text) override { messages_->push_back("message: " + text); }
  void ShowError(const std::string& text) override { messages_->push_back("error: " + text); }
  void Notify(const std::string& text) override { messages_->push_back("notify: " + text); }
  bool AskYesNo(const std::string& text) override {
    messages_->push_back("ask: " + text);
    return answerYes_ && *answerYes_;
  }
  int Choose(const std::string& text, const std::vector<std::string>& choices) override {
    std::string line = "choose: " + text + " [";
    for (size_t i = 0; i < choices.size(); ++i) line += (i ? " | " : "") + choices[i];
    messages_->push_back(line + "]");
    const int last = static_cast<int>(choices.size()) - 1;
    return choice_ && *choice_ >= 0 && *choice_ <= last ? *choice_ : last;
  }

 private:
  std::vector<std::string>* messages_;
  const bool* answerYes_;
  const int* choice_;
};

PlatformServices MakeRecordingServices(PlatformRecord& record);

// Counts close requests to a window, the link's way of ending the program.
class CloseCounter : public QObject {
 public:
  int closes = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) ++closes;
    return false;
  }
};

// The keys whose last recorded stroke ("+KEY" or "-KEY") was a key-down, from the strokes alone.
std::set<std::string> KeysLeftDown(const std::vector<std::string>& strokes);

// Runs the Qt event loop until `condition` holds or `timeoutMs` pass; returns the condition.
bool SpinUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Keeps a window unpainted for a test whose event loop turns while the window is shown: Qt draws
// the remote's picture on threads of its own whose order ThreadSanitizer cannot see (the tsan
// preset leaves the painting tests out); where the window is and what it says is what counts.
inline void LeaveUnpainted(QWidget& window) {
  window.setUpdatesEnabled(false);
}

// Both windows on recording services, with the key-stroke backend already open.
struct RecordingForms {
  PlatformRecord record;
  Program program{MakeRecordingServices(record)};
  TMainForm1 mainForm{program};

  RecordingForms();
  TWiiForm1& link() { return mainForm.LinkWindow(); }
  FakeHidController& hid() { return *record.hid; }
  // Hands one report to the decoder, as the reader's hand-over does.
  void Receive(std::initializer_list<uint8_t> bytes);
  std::vector<std::string> TakeStrokes();
  // The settings file's text, or "<no file>".
  std::string SettingsFileText();
};
