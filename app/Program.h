#pragma once
// The program's one object: it owns the platform services, the input core and the link, and
// hands the windows references to them. The windows show state and forward clicks.
#include <memory>

#include "link/LinkNotifier.h"
#include "link/RemoteLink.h"
#include "platform/Services.h"
#include "translate/InputTranslator.h"

class Program {
 public:
  explicit Program(PlatformServices services);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // What the link has not taken: the launcher, the messages, the tray, the files, pairing.
  PlatformServices& Services() { return services_; }
  InputTranslator& Translator() { return translator_; }
  // The link, made at the first call (the settings window shows without it): it takes the HID
  // layer, the session and the clock from the services, and its notices go to the desktop.
  RemoteLink& Link();
  bool HasLink() const { return link_ != nullptr; }
  // Whether the link has a HID layer to list devices from (none in a few tests).
  bool HasHid() const { return hasHid_; }

 private:
  PlatformServices services_;
  InputTranslator translator_;
  bool hasHid_;
  std::unique_ptr<RemoteLink> link_;
  std::unique_ptr<LinkNotifier> notifier_;  // made with the link, gone before it
};
