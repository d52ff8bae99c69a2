#include "XServer.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

PrivateXServer::PrivateXServer(const std::vector<std::string>& extraArguments) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> arguments = {"Xvfb",        "-displayfd", fd,    "-screen", "0",
                                        "1024x768x24", "-nolisten",  "tcp", "-noreset"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server left behind by a test process that dies
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (is the xvfb package there?)");
  name_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

FocusedRecordingWindow::FocusedRecordingWindow(const std::string& displayName) {
  display_ = XOpenDisplay(displayName.c_str());
  if (!display_) throw std::runtime_error("cannot open display " + displayName);
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  // Under a window manager the map is its to do, and a window manager that is still starting
  // may drop the request: ask again now and then, and give up with a message rather than hang.
  const auto start = std::chrono::steady_clock::now();
  auto askedAt = start - std::chrono::seconds(1);
  for (bool mapped = false; !mapped;) {
    const auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::seconds(20)) {
      XCloseDisplay(display_);
      throw std::runtime_error("the recording window on " + displayName +
                               " was not mapped within 20 s");
    }
    if (now - askedAt >= std::chrono::seconds(1)) {
      XMapWindow(display_, window_);
      XFlush(display_);
      askedAt = now;
    }
    pollfd connection = {ConnectionNumber(display_), POLLIN, 0};
    ::poll(&connection, 1, 50);
    while (!mapped && XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      mapped = event.type == MapNotify;
    }
  }
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

FocusedRecordingWindow::~FocusedRecordingWindow() {
  XCloseDisplay(display_);
}

namespace {
// The keysym of a keycode in the map the server has now: a client's cached map goes stale when the
// layout changes, and would name the old key.
KeySym KeysymInForce(Display* display, unsigned keycode) {
  XkbDescPtr keyboard = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
  KeySym keysym = NoSymbol;
  if (keyboard && keycode >= keyboard->min_key_code && keycode <= keyboard->max_key_code &&
      XkbKeyNumGroups(keyboard, keycode) > 0)
    keysym = XkbKeySymEntry(keyboard, keycode, 0, 0);
  if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
  return keysym;
}

// What a key press types, as an application reads it: the keysym that the event's modifiers and
// group select on its key, in the map the server has now.
KeySym TypedKeysym(Display* display, const XKeyEvent& event) {
  XkbDescPtr keyboard = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
  KeySym keysym = NoSymbol;
  unsigned int consumed = 0;
  if (keyboard)
    XkbTranslateKeyCode(keyboard, static_cast<KeyCode>(event.keycode), event.state, &consumed,
                        &keysym);
  if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
  return keysym;
}

// Hands each key event that arrives to `take` until none has come for 300 ms.
void DrainKeyEvents(Display* display, const std::function<void(const XKeyEvent&)>& take) {
  // Give the server a moment to deliver what other clients sent, then drain.
  const auto quietUntil = [] {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  };
  auto deadline = quietUntil();
  while (std::chrono::steady_clock::now() < deadline) {
    XSync(display, False);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      take(event.xkey);
      deadline = quietUntil();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
}  // namespace

std::vector<std::string> FocusedRecordingWindow::TakeKeyEvents() {
  std::vector<std::string> events;
  DrainKeyEvents(display_, [&](const XKeyEvent& event) {
    const KeySym keysym = KeysymInForce(display_, event.keycode);
    std::string text = (event.type == KeyPress ? "+" : "-") + std::string(XKeysymToString(keysym));
    if (event.state & ControlMask) text += "^";
    events.push_back(text);
  });
  return events;
}

std::vector<std::string> FocusedRecordingWindow::TakeTypedKeysyms() {
  std::vector<std::string> typed;
  DrainKeyEvents(display_, [&](const XKeyEvent& event) {
    if (event.type != KeyPress) return;
    const KeySym keysym = TypedKeysym(display_, event);
    typed.push_back(keysym ? XKeysymToString(keysym) : std::to_string(event.keycode));
  });
  return typed;
}

std::vector<std::string> FocusedRecordingWindow::KeysDown() {
  char keymap[32];
  XQueryKeymap(display_, keymap);
  std::vector<std::string> down;
  for (int keycode = 8; keycode < 256; ++keycode) {
    if (keymap[keycode / 8] & (1 << (keycode % 8))) {
      const KeySym keysym = KeysymInForce(display_, keycode);
      down.push_back(keysym ? XKeysymToString(keysym) : std::to_string(keycode));
    }
  }
  return down;
}
