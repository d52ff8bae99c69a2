#include "platform/Services.h"

PlatformServices CreateSystemServices() {
  PlatformServices services;
  services.createKeyStrokeSink = CreateDesktopKeyStrokeSink;
  services.hid = CreateSystemHidController();
  services.launcher = CreateDesktopLauncher();
  services.pause = CreateThreadPause();
  services.messages = CreateDialogMessages();
  return services;
}
