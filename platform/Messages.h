#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/SystemError.h"

// What the program tells the user: the default beep, a plain message, the standard error box.
class UserMessages {
 public:
  virtual ~UserMessages() = default;
  virtual void Beep() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  // A question with the answers yes and no; true for yes. No is the default answer.
  virtual bool AskYesNo(const std::string& text) = 0;
  // A question answered by one of `choices`, the buttons in their order: the first is the default
  // answer, the last is what closing the box answers. Returns the index of the answer.
  virtual int Choose(const std::string& text, const std::vector<std::string>& choices) = 0;
  // A desktop notification that needs no answer and holds nothing up.
  virtual void Notify(const std::string& text) = 0;
};

std::unique_ptr<UserMessages> CreateDialogMessages();

// Wraps an event handler so that an exception leaving it is shown in the standard error box, in
// the user's words, and the program goes on; no exception unwinds through the toolkit.
template <typename Handler>
auto ShowingErrors(UserMessages* messages, Handler handler) {
  return [messages, handler]() {
    try {
      handler();
    } catch (const std::exception& error) {
      messages->ShowError(ShownText(error));
    }
  };
}
