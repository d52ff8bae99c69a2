#include "link/Wiiwindow1.h"

TWiiForm1* WiiForm1 = nullptr;

TWiiForm1::TWiiForm1(QWidget* owner, std::function<KeyStrokeSinkResult()> createKeyStrokeSink)
    : QWidget(owner, Qt::Window), createKeyStrokeSink_(std::move(createKeyStrokeSink)) {
  setWindowTitle(QStringLiteral("WiiRemote"));
}

TWiiForm1::~TWiiForm1() {
  if (WiiForm1 == this) WiiForm1 = nullptr;
}

std::string TWiiForm1::OpenKeyStrokeSink() {
  if (keyStrokeSink_) return {};
  KeyStrokeSinkResult result = createKeyStrokeSink_();
  keyStrokeSink_ = std::move(result.sink);
  return keyStrokeSink_ ? std::string() : result.error;
}

void TWiiForm1::ReleaseHeldKeys() {
  if (keyStrokeSink_) keyStrokeSink_->ReleaseHeldKeys();
}
