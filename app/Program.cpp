#include "app/Program.h"

Program::Program(PlatformServices services)
    : services_(std::move(services)),
      translator_(*services_.launcher, *services_.pause),
      hasHid_(services_.hid != nullptr) {}

Program::~Program() = default;

RemoteLink& Program::Link() {
  if (!link_) {
    link_ = std::make_unique<RemoteLink>(LinkServices{
        std::move(services_.hid), services_.createKeyStrokeSink, *services_.messages, translator_,
        services_.createSession ? services_.createSession() : nullptr, services_.now});
    if (services_.notifications)
      notifier_ = std::make_unique<LinkNotifier>(*link_, *services_.notifications);
  }
  return *link_;
}
