#include "platform/Services.h"

PlatformServices CreateSystemServices() {
  PlatformServices services;
  services.createKeyStrokeSink = CreateDesktopKeyStrokeSink;
  services.launcher = CreateDesktopLauncher();
  services.pause = CreateThreadPause();
  return services;
}
