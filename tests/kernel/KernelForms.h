#pragma once
// Both windows on the real HID layer and the real uinput backend, with the keys read back; the
// pieces that every real-kernel test of the link needs.
#include <QListWidget>
#include <memory>
#include <string>

#include "KernelHarness.h"
#include "fakes/Fakes.h"
#include "link/DevInThread.h"
#include "platform/linux/UinputKeyStrokeSink.h"

class KernelForms {
 public:
  // With `messageBoxMs`, every message is shown in a box that the user reads for that long, its
  // own event loop serving whatever comes meanwhile, as a real box's does.
  explicit KernelForms(bool realPause = false, int messageBoxMs = 0);
  ~KernelForms();

  TWiiForm1& link() { return form_->LinkWindow(); }
  TMainForm1& form() { return *form_; }
  bool RemoteListed();
  std::string State();
  // Runs the event loop for `ms`, reading the key devices as it goes.
  void Spin(int ms);
  bool SpinUntilTrue(const std::function<bool()>& condition, int ms);
  // Starts the link on the remote once the device list has settled, waits until its reader has
  // the device open (a report sent before that reaches no one), and opens our keyboard.
  bool StartOn(VirtualRemote& remote);

  PlatformRecord record;
  std::unique_ptr<EvdevReader> keyboard;
  std::unique_ptr<EvdevReader> driver;  // hid-wiimote's own key device, when bound
  CloseCounter closes;

 private:
  std::unique_ptr<Program> program_;  // outlives the window
  std::unique_ptr<TMainForm1> form_;
};

// Resident memory of this process, in kB.
long ResidentKilobytes();
