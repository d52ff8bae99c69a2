#pragma once
// What the desktop is told of a link: one note when the remote is linked, with its battery when
// the remote reports it, and one when its battery falls below each threshold, once per link. A
// single reading that falls below both thresholds gives one note, for the lower one. Plain
// values in and out; LinkNotifier carries them to the desktop.
#include <optional>

struct LinkNote {
  enum class Kind { Linked, BatteryLow };
  Kind kind;
  std::optional<int> percent;  // the battery, when the remote reported it
  // The lowest threshold the battery is below (0: none); for BatteryLow the one just crossed.
  int belowThreshold = 0;

  bool operator==(const LinkNote&) const = default;
};

class LinkNotices {
 public:
  // Highest first.
  static constexpr int kThresholds[] = {25, 10};

  // A link was made: its note waits for the first battery reading, or for ReadingOverdue().
  void LinkMade();
  // The link is gone: nothing more is told of it, and the next link is told anew.
  void LinkEnded();
  // A battery reading of the link (none: the remote reports no level).
  std::optional<LinkNote> BatteryRead(std::optional<int> percent);
  // The first reading is late: the link is told without its level.
  std::optional<LinkNote> ReadingOverdue();

 private:
  static int LowestThresholdAbove(int percent);

  bool linked_ = false;
  bool linkTold_ = false;
  int toldBelow_ = 0;  // the lowest threshold told in this link; 0: none
};
