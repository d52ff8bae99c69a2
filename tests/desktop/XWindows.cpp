#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

namespace {
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}
}  // namespace

TolerateXErrors::TolerateXErrors()
    : previous_(reinterpret_cast<void*>(XSetErrorHandler(IgnoreXError))) {}

TolerateXErrors::~TolerateXErrors() {
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& display,
                           const std::string& workingDirectory) {
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test process that dies (an X error ends it through Xlib's handler) leaves no program
    // behind to hold its output open.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("QT_QPA_PLATFORM");
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    ::kill(pid_, SIGTERM);
    Wait();
  }
}

void ChildProcess::Signal(int signalNumber) {
  if (!reaped_) ::kill(pid_, signalNumber);
}

bool ChildProcess::Running() {
  if (reaped_) return false;
  int status;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int ChildProcess::Wait() {
  if (!reaped_) {
    int status;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return status_;
}

XDesktop::XDesktop(const std::string& displayName) {
  display_ = XOpenDisplay(displayName.c_str());
  if (!display_) throw std::runtime_error("cannot open display " + displayName);
}

XDesktop::~XDesktop() {
  XCloseDisplay(display_);
}

namespace {
std::string TitleOf(Display* display, Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display, window, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

void CollectDescendants(Display* display, Window window, std::vector<unsigned long>& out) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(children[i]);
    CollectDescendants(display, children[i], out);
  }
  if (children) XFree(children);
}
}  // namespace

unsigned long XDesktop::FindWindow(const std::string& title, int timeoutMs) {
  unsigned long found = 0;
  WaitFor(
      [&] {
        std::vector<unsigned long> windows;
        CollectDescendants(display_, DefaultRootWindow(display_), windows);
        // Toolkits keep unmapped helper windows with the same title; the one shown is the window.
        for (unsigned long w : windows)
          if (HasTitle(w, title) && IsShown(w)) found = w;
        return found != 0;
      },
      timeoutMs);
  return found;
}

// WM_NAME holds the title as the toolkit gave it: in Latin-1, or in COMPOUND_TEXT when the
// locale it names is not installed. _NET_WM_NAME holds it in UTF-8, where Qt 6.8 appends " — " and
// the program's name; a window whose _NET_WM_NAME is that name alone (the tray icon's) is not it.
bool XDesktop::HasTitle(unsigned long window, const std::string& title) {
  return TitleOf(display_, window) == title ||
         Title(window).rfind(title + " \xE2\x80\x94 ", 0) == 0;
}

bool XDesktop::IsShown(unsigned long window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

void XDesktop::Size(unsigned long window, int& width, int& height) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  width = attributes.width;
  height = attributes.height;
}

unsigned long XDesktop::TrayOwner(int timeoutMs) {
  const Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
  unsigned long owner = 0;
  WaitFor([&] { return (owner = XGetSelectionOwner(display_, selection)) != 0; }, timeoutMs);
  return owner;
}

std::vector<unsigned long> XDesktop::TrayIcons() {
  std::vector<unsigned long> icons;
  const unsigned long owner = TrayOwner(0);
  if (!owner) return icons;
  // Window ids carry their client's id in the high bits. An icon is a window of another client
  // that the tray host has embedded in one of its own windows.
  constexpr unsigned long kClientBits = ~0x1FFFFFUL;
  const unsigned long host = owner & kClientBits;
  std::vector<unsigned long> all;
  CollectDescendants(display_, DefaultRootWindow(display_), all);
  for (unsigned long w : all) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) continue;
    if (children) XFree(children);
    if ((w & kClientBits) != host && (parent & kClientBits) == host && IsShown(w))
      icons.push_back(w);
  }
  return icons;
}

void XDesktop::Click(unsigned long window, int times) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  int x, y;
  Window child;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), attributes.width / 2,
                        attributes.height / 2, &x, &y, &child);
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  for (int i = 0; i < times; ++i) {
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  }
  XSync(display_, False);
}

void XDesktop::TapKey(unsigned long window, const char* keysymName) {
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  const KeyCode keycode = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  XSync(display_, False);
}

void XDesktop::Close(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

namespace {
// The 32-bit items of a property (Xlib hands them out as longs).
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name,
                                        Atom type) {
  Atom actualType;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actualType, &format, &count, &remaining, &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}
}  // namespace

int XDesktop::WmState(unsigned long window) {
  const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  const std::vector<unsigned long> state = LongProperty(display_, window, "WM_STATE", wmState);
  return state.empty() ? -1 : static_cast<int>(state[0]);
}

std::vector<unsigned long> XDesktop::ManagedWindows() {
  return LongProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW);
}

unsigned long XDesktop::ManagedWindowOfClass(const std::string& instance) {
  for (unsigned long window : ManagedWindows()) {
    XClassHint hint{};
    if (!XGetClassHint(display_, window, &hint)) continue;
    const bool match = hint.res_name && instance == hint.res_name;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (match && IsShown(window)) return window;
  }
  return 0;
}

bool XDesktop::HasNetWmState(unsigned long window, const char* state) {
  const Atom wanted = XInternAtom(display_, state, False);
  for (unsigned long atom : LongProperty(display_, window, "_NET_WM_STATE", XA_ATOM))
    if (atom == wanted) return true;
  return false;
}

bool XDesktop::WindowManagerRunning() {
  return !LongProperty(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
              .empty();
}

std::string XDesktop::Title(unsigned long window) {
  // Qt writes the title as UTF-8 in _NET_WM_NAME; WM_NAME may hold a Latin-1 stand-in.
  Atom actualType;
  int format;
  unsigned long count, remaining;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display_, "UTF8_STRING", False), &actualType, &format,
                         &count, &remaining, &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return title.empty() ? TitleOf(display_, window) : title;
}

void XDesktop::Activate(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager or task bar, which the user clicked
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display_, False);
}

bool XDesktop::HasFocus(unsigned long window) {
  Window focus;
  int revert;
  XGetInputFocus(display_, &focus, &revert);
  const Window root = DefaultRootWindow(display_);
  while (focus != None && focus != PointerRoot && focus != root) {
    if (focus == window) return true;
    Window parent, rootReturn, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, focus, &rootReturn, &parent, &children, &count)) return false;
    if (children) XFree(children);
    focus = parent;
  }
  return false;
}

void XDesktop::Focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
}
