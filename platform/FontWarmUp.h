#pragma once
#include <memory>

// Reads the system's font configuration on a thread of its own while the main thread connects
// to the display. The first text the window lays out needs that configuration, and reading it
// (dozens of XML files on a usual desktop) is the largest single piece of the start-up after the
// display connection itself; on a machine with more than one core the two now overlap.
class FontWarmUp {
 public:
  FontWarmUp();  // starts the reading
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // Waits for the reading to end; returns whether the configuration could be read. Call it before
  // the first font is used, so the toolkit finds the configuration read and does not read it
  // again at the same time.
  bool Wait();

 private:
  struct Reading;
  std::unique_ptr<Reading> reading_;
};
