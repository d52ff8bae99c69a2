#include <QApplication>
#include <QMessageBox>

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
};
}  // namespace

std::unique_ptr<UserMessages> CreateDialogMessages() {
  return std::make_unique<DialogMessages>();
}
