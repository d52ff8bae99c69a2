// Preloaded into the program by the test of its ending (LD_PRELOAD): its uinput keyboard is not
// destroyed when the program lets go of it, so, with the test holding a copy of the program's
// /dev/uinput descriptor, the keyboard outlives the program with its keys as the program left
// them. Without this the device would go at once, and the kernel lifts every key of a device
// that goes, so a key the program forgot could not be told from one it lifted. Every other
// ioctl() passes through unchanged.
#include <dlfcn.h>
#include <linux/uinput.h>

#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (request == UI_DEV_DESTROY) return 0;
  using Ioctl = int (*)(int, unsigned long, ...);
  static const Ioctl next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
  return next(fd, request, argument);
}
