#include "link/LinkNotices.h"

void LinkNotices::LinkMade() {
  linked_ = true;
  linkTold_ = false;
  toldBelow_ = 0;
}

void LinkNotices::LinkEnded() {
  linked_ = false;
}

// The lowest threshold that `percent` is below; 0 when it is below none.
int LinkNotices::LowestThresholdAbove(int percent) {
  int lowest = 0;
  for (const int threshold : kThresholds)
    if (percent < threshold) lowest = threshold;
  return lowest;
}

std::optional<LinkNote> LinkNotices::BatteryRead(std::optional<int> percent) {
  if (!linked_) return std::nullopt;
  const int below = percent ? LowestThresholdAbove(*percent) : 0;
  if (!linkTold_) {
    // The link's own note says how low the battery already is; no second note for it.
    linkTold_ = true;
    toldBelow_ = below;
    return LinkNote{LinkNote::Kind::Linked, percent, below};
  }
  if (below == 0 || (toldBelow_ != 0 && below >= toldBelow_)) return std::nullopt;
  toldBelow_ = below;
  return LinkNote{LinkNote::Kind::BatteryLow, percent, below};
}

std::optional<LinkNote> LinkNotices::ReadingOverdue() {
  if (!linked_ || linkTold_) return std::nullopt;
  linkTold_ = true;
  return LinkNote{LinkNote::Kind::Linked, std::nullopt, 0};
}
