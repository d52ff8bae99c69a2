#include "platform/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <optional>

// fontconfig keeps one current configuration per process; FcInit() reads it and sets it, and
// Qt's font database later takes that same one.
struct FontWarmUp::Reading {
  std::future<bool> done = std::async(std::launch::async, [] { return FcInit() == FcTrue; });
  std::optional<bool> result;
};

FontWarmUp::FontWarmUp() : reading_(std::make_unique<Reading>()) {}

FontWarmUp::~FontWarmUp() {
  Wait();
}

bool FontWarmUp::Wait() {
  if (!reading_->result) reading_->result = reading_->done.get();
  return *reading_->result;
}
