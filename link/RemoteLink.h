#pragma once
// The search for the remote: the device list, start and stop, waiting for the remote, linking
// again after it went away with a growing pause, and following the user's session. It holds one
// remote at a time in LinkedRemote (its reader, decoding, output reports, battery, grab, poll and
// LED clock), known by its device path. No window: the link window only shows it.
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/LinkStates.h"
#include "link/LinkedRemote.h"
#include "platform/Hid.h"
#include "platform/KeyStrokes.h"
#include "platform/QueuedMessages.h"
#include "platform/Services.h"
#include "platform/SessionActivity.h"
#include "platform/TTimer.h"
#include "translate/InputTranslator.h"

class QTimer;

// What the link is given by its owner.
struct LinkServices {
  std::unique_ptr<HidController> hid;
  // Called when the link first needs to type; the backend is kept from then on.
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink;
  UserMessages& messages;
  // Maps the decoded reports to keys; it types through the backend that the link opens.
  InputTranslator& translator;
  // The user's session; none: always active.
  std::unique_ptr<SessionActivity> session = nullptr;
  // The time the LED clock keeps; none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now = nullptr;
};

class RemoteLink : public QObject {
  Q_OBJECT

 public:
  using LinkState = ::LinkState;  // its steps: LinkLife in link/LinkStates.h

  explicit RemoteLink(LinkServices services, QObject* parent = nullptr);
  ~RemoteLink() override;

  // ---- Device list ----
  // Returns every device, lists the plugged-in ones anew with no line selected, and deals with
  // the linked remote's departure or a remote that arrived while waiting.
  void RefreshDevices();
  const std::vector<QString>& DeviceLines() const { return deviceLines_; }
  // The remotes (057E:0306, 057E:0330) in the device list, as the HID layer described them.
  std::vector<HidDeviceInfo> RemotesListed() const;
  int SelectedRow() const { return selectedRow_; }
  void SelectRow(int row);
  // Reads the selected device's report lengths into InReportSize and OutReportSize.
  void ShowSizes();

  // ---- Start and stop ----
  void Start();  // links the remote listed first, or says why not
  // Who tells the user, after the beep, that a start found no remote (the text says so), once the
  // start has run to its end; none: a plain message.
  void AnswerNoRemoteWith(std::function<void(const std::string& text)> answer) {
    noRemoteAnswer_ = std::move(answer);
  }
  void Stop();  // ends the link or the wait; every key goes up
  // Waits for the remote and links when one is listed, now or later; why not, when no key
  // backend can be had.
  std::string StartWaiting();
  // Whether a lost remote is waited for; unchecking it ends a wait, not a running link.
  void SetAutoReconnect(bool on) { Move(on ? LinkEvent::ReconnectOn : LinkEvent::ReconnectOff); }
  bool AutoReconnect() const { return life_.AutoReconnect(); }
  // The interval of the periodic output report from the next start on; 0 for the default.
  void SetOutputIntervalMs(int ms) { outputIntervalMs_ = ms; }
  LinkState State() const { return life_.State(); }
  bool Running() const { return life_.State() == LinkState::Linked; }
  // Makes sure a key-stroke backend is there; returns why not when none can be had.
  std::string OpenKeyStrokeSink();

  // ---- The remote, while linked ----
  LinkedRemote& Linked() { return linked_; }
  const LinkedRemote& Linked() const { return linked_; }

  // The selected line's report lengths, without the report ID.
  uint16_t InReportSize = 0;
  uint16_t OutReportSize = 0;
  // The devices checked out at the last refresh; entry i belongs to line i.
  std::vector<std::unique_ptr<HidDevice>> Devices;

 signals:
  // The link started, stopped, began or ended waiting, or learnt the battery level.
  void LinkStateChanged();
  // The remote went away while linked.
  void RemoteLost();
  void DeviceListChanged();
  // Another line was selected, or the selected line's report lengths were read.
  void SelectionChanged();
  // A device call failed where the program cannot go on (the settings window closes).
  void DeviceFailed();

 private:
  auto Guarded(void (RemoteLink::*handler)()) {
    return ShowingErrors(&messages_, [this, handler] { (this->*handler)(); });
  }
  // Takes the step `event` leads to and starts or stops the back-off timer as it says; the
  // listeners hear of a new state at TellState(), once the link has done what the step needs.
  LinkLife::Step Take(LinkEvent event);
  void TellState();
  void Move(LinkEvent event) {
    Take(event);
    TellState();
  }
  void SessionActiveChanged(bool active);
  void SessionAnswered();
  void ResumeInSession();
  void LeaveSession();
  bool SelectRemoteLine();
  HidDevice* SelectedDevice();  // throws SystemFailure when the selection names no device
  // Empty when the link runs; else why not, for the user.
  std::string StartLink();
  static std::string CannotOpenMessage(const SystemError& error);
  static std::string ReadFailedMessage(const QString& cause);
  static std::string LinkFailedMessage(const std::string& cause);
  bool LinkDeviceListed();
  // `failure` is told when the step says so.
  void LoseRemote(LinkEvent event, const std::string& failure = {});
  void ReaderEnded();
  void RelinkDue();
  void TryRelink();

  std::unique_ptr<HidController> hidController_;
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink_;
  std::unique_ptr<SessionActivity> session_;
  UserMessages& messages_;
  // What the link tells the user, told once the change that called for it has run to its end.
  QueuedMessages told_{this, messages_};
  std::function<void(const std::string&)> noRemoteAnswer_;  // see AnswerNoRemoteWith()
  InputTranslator& translator_;
  std::vector<QString> deviceLines_;
  std::vector<HidDeviceInfo> deviceInfos_;  // entry i belongs to line i
  int selectedRow_ = -1;
  LinkLife life_;
  LinkState toldState_ = LinkState::Idle;  // the state the listeners last heard of
  int outputIntervalMs_ = 0;
  LinkedRemote linked_;  // after what it is given
  QTimer* relinkTimer_;
};
