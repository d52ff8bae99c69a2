#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QPushButton>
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
  int Choose(const std::string& text, const std::vector<std::string>& choices) override {
    if (choices.empty()) return -1;
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
                    QString::fromStdString(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    std::vector<QPushButton*> buttons;
    for (const std::string& choice : choices)
      buttons.push_back(box.addButton(QString::fromStdString(choice), QMessageBox::ActionRole));
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());  // Escape and the title bar's close answer the last
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
      if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return static_cast<int>(choices.size()) - 1;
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
