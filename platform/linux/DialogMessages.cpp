#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

#include "platform/Messages.h"

namespace {
class DialogMessages final : public UserMessages {
 public:
  void Beep() override { QApplication::beep(); }
  void ShowMessage(const std::string& text) override {
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                             QString::fromStdString(text));
  }
  void ShowError(const std::string& text) override {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          QString::fromStdString(text));
  }
  bool AskYesNo(const std::string& text) override {
    return QMessageBox::question(QApplication::activeWindow(),
                                 QApplication::applicationDisplayName(),
                                 QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }
  // Through the desktop's notification service (freedesktop.org Notifications), which every
  // desktop runs whatever its tray; with no session bus the text goes to standard error.
  void Notify(const std::string& text) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    constexpr int kExpireMs = 5000;
    call << QApplication::applicationDisplayName() << 0u << QStringLiteral("input-gaming")
         << QApplication::applicationDisplayName() << QString::fromStdString(text) << QStringList()
         << QVariantMap() << kExpireMs;
    bus.call(call, QDBus::NoBlock);
  }
};
}  // namespace

std::unique_ptr<UserMessages> CreateDialogMessages() {
  return std::make_unique<DialogMessages>();
}
