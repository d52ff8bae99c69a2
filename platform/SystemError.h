#pragma once
// One shape for every failure the platform reports: the call that failed, what it was given and
// the system's code for why. It stays in these terms on its way up; only where it is shown does
// UserReason put it into the user's language, while Describe keeps the call and the object for
// the log, for standard error and for a bug report.
#include <optional>
#include <stdexcept>
#include <string>

class QString;  // the seams' headers stay free of the toolkit; the user's words come from Qt

struct SystemError {
  // e.g. open, HIDIOCGRAWINFO, org.bluez.Device1.Connect
  std::string call = {};
  // What the call was given: a path, a D-Bus object path or name; may be empty.
  std::string object = {};
  // The errno; 0 when the system gave none (a D-Bus error has its name instead).
  int code = 0;
  // The D-Bus error name, e.g. org.bluez.Error.Failed; empty for a system call.
  std::string name = {};
  // The system's or the service's own words, where the code does not say it all.
  std::string detail = {};

  // call("object"): the system's text, e.g. open("/dev/uinput"): Permission denied.
  // A D-Bus error reads call (object): the service's words, as the service's tools write it.
  std::string Describe() const;
};

// A failed call that says no more than its errno.
SystemError ErrnoError(std::string call, std::string object, int code);

// The system's text for an errno value (the backend's words, in English). Safe on any thread.
std::string SystemErrorText(int code);

// Why the call failed, in the user's language: the program's own phrase for the codes a user
// meets and can act on (EACCES, EPERM, ENOENT, ENODEV, EBUSY, EIO), and for any other code the
// system's text in parentheses. A D-Bus error keeps its name in sight: bug reports ask for it.
QString UserReason(const SystemError& error);

// `sentence` (the program's words for what could not be done, in the user's language) with the
// reason after it: "<sentence>: <UserReason>".
QString WithReason(const QString& sentence, const SystemError& error);

// What a call hands back where values are the road: its value, or why there is none.
template <typename T>
struct OrError {
  T value = {};
  std::optional<SystemError> error = {};  // set exactly when value is missing
};

// The exception that carries a SystemError where exceptions are the road. what() is the log's
// form (Describe); ShownText gives what the user reads.
class SystemFailure : public std::runtime_error {
 public:
  // `sentence`: what could not be done, in the user's language already; empty: only the reason.
  SystemFailure(SystemError error, std::string sentence = {});
  const SystemError& error() const { return error_; }
  const std::string& sentence() const { return sentence_; }

 private:
  SystemError error_;
  std::string sentence_;
};

// What an exception that reached a boundary says to the user: a SystemFailure's sentence and
// reason, any other exception's what().
std::string ShownText(const std::exception& error);
