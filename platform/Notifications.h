#pragma once
// Desktop notifications: a short note on the desktop that needs no answer and holds nothing up.
#include <memory>
#include <string>

struct Notice {
  enum class Urgency { Normal, Critical };
  std::string summary;
  std::string body;  // may be empty
  Urgency urgency = Urgency::Normal;

  bool operator==(const Notice&) const = default;
};

class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;
  // Shows `notice` in place of the last one shown through this object, if that is still up.
  // Where the desktop cannot show it, nothing happens: the caller goes on as before.
  virtual void Show(const Notice& notice) = 0;
};

// The desktop's notification service; it is first asked for at the first notice.
std::unique_ptr<DesktopNotifications> CreateDesktopNotifications();
