#include "XProbe.h"

#include <X11/Xlib.h>

#include <stdexcept>

XProbe::XProbe(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
  if (!display_) throw std::runtime_error("cannot open display " + displayName);
}

XProbe::~XProbe() {
  XCloseDisplay(display_);
}

void XProbe::AllowOtherUsers() {
  XDisableAccessControl(display_);
  XSync(display_, False);
}

std::vector<unsigned long> XProbe::ShownWindowsTitled(const std::string& title) {
  std::vector<unsigned long> found;
  Collect(DefaultRootWindow(display_), title, found);
  return found;
}

void XProbe::Collect(unsigned long window, const std::string& title,
                     std::vector<unsigned long>& found) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display_, children[i], &name) && name && title == name &&
        XGetWindowAttributes(display_, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      found.push_back(children[i]);
    if (name) XFree(name);
    Collect(children[i], title, found);
  }
  if (children) XFree(children);
}

namespace {
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}
}  // namespace

void IgnoreXErrors() {
  XSetErrorHandler(IgnoreError);
}
