#pragma once
// Everything the windows need from the platform, handed to them at construction so that tests
// can hand in recording fakes instead.
#include <functional>
#include <memory>

#include "platform/Hid.h"
#include "platform/KeyStrokes.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "platform/Pause.h"

struct PlatformServices {
  // Called when the link first needs to type; the backend is kept from then on.
  std::function<KeyStrokeSinkResult()> createKeyStrokeSink;
  std::unique_ptr<HidController> hid;
  std::unique_ptr<ProgramLauncher> launcher;
  std::unique_ptr<Pause> pause;
  std::unique_ptr<UserMessages> messages;
};

PlatformServices CreateSystemServices();
