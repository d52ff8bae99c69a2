#pragma once
#include <memory>
#include <string>

// What the program tells the user: the default beep, a plain message, the standard error box.
class UserMessages {
 public:
  virtual ~UserMessages() = default;
  virtual void Beep() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
};

std::unique_ptr<UserMessages> CreateDialogMessages();
