#pragma once
// What a user would see on an X server beyond what XDesktop offers: every shown window of a title
// (a program's message box carries its window's title), and letting another user's program
// connect. Kept apart from the tests because Xlib's macros (None, Bool, Status) clash with
// GoogleTest's names.
#include <string>
#include <vector>

typedef struct _XDisplay Display;

class XProbe {
 public:
  explicit XProbe(const std::string& displayName);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  // Lets programs of any local user connect (the server was started by this one).
  void AllowOtherUsers();
  std::vector<unsigned long> ShownWindowsTitled(const std::string& title);

 private:
  void Collect(unsigned long window, const std::string& title, std::vector<unsigned long>& found);
  Display* display_;
};

// Windows come and go while they are looked at: from now on an X error of a window that went
// makes the call fail (that window is simply not shown) instead of ending the process.
void IgnoreXErrors();
