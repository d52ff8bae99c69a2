// The remote's LEDs echo the last direction as a four-frame running light, one frame per tick.
#include <array>

#include "link/Wiiwindow1.h"
#include "shell/Mainwindow1.h"

namespace {
constexpr int kFrames = 4;

// Rows by direction code: 0 lights closing in, 1 spreading out, 2 running LED4 to LED1,
// 3 running LED1 to LED4. LED1 is the first character.
constexpr std::array<std::array<const char*, kFrames>, 4> kFrameTable = {{
    {"0000", "1001", "0110", "0110"},
    {"0110", "1001", "1001", "0000"},
    {"0001", "0010", "0100", "1000"},
    {"1000", "0100", "0010", "0001"},
}};
}  // namespace

void TMainForm1::Timer1Timer() {
  if (WiiForm1->Running != 1) return;
  // The frame clock runs whatever the direction; a new direction joins at the current frame.
  if (LastDirection >= 0 && LastDirection < static_cast<int32_t>(kFrameTable.size()))
    WiiForm1->SetLeds(kFrameTable[LastDirection][Timer1->Tag]);
  Timer1->Tag = Timer1->Tag + 1 > kFrames - 1 ? 0 : Timer1->Tag + 1;
}
