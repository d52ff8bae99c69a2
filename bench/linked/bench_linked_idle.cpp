// CPU and memory of the two windows while the link runs and the remote is idle, on this machine
// (a fake remote that answers the reporting mode with one report of no button, then sends nothing;
// recording key sink), motion sensor off and on, next to an empty Qt event loop as the floor, and
// next to an event loop whose only work is a timer at the periodic report's default interval: the
// link writes that report for as long as it runs, so that wake-up is the least a link can cost.
// With the motion sensor off it also shows the button poll kept awake, and what is left once the
// periodic report and the LED clock are stopped too (the reader, which sleeps until a report
// comes). Prints figures; asserts nothing.
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <cstdio>

#include "common/BenchKit.h"
#include "fakes/Fakes.h"

using benchkit::ResidentKilobytes;

// Share of one core used while the event loop idles for `seconds`.
double IdleShare(int seconds) {
  return benchkit::IdleCpuShare(seconds * 1000);
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;

  const double floor = IdleShare(seconds);
  const long floorRss = ResidentKilobytes();
  double timerFloor;
  {
    QTimer periodic;
    QObject::connect(&periodic, &QTimer::timeout, [] {});
    periodic.start(100);
    timerFloor = IdleShare(seconds);
  }

  RecordingForms forms;
  const auto remote = forms.hid().Add(0x057E, 0x0306);
  forms.hid().Change();
  forms.mainForm.Button1Click();  // into the tray: link, LED timer
  // A remote answers the reporting mode with one report; with no button in it the poll lets go of
  // everything and the LEDs have no direction left to echo. Without it the first start plays
  // direction 0 for as long as nothing is reported.
  remote->QueueReport({0x30, 0x00, 0x00});
  benchkit::IdleCpuShare(300);
  const double off = IdleShare(seconds);
  forms.link().SetButtonPollSleeps(false);
  forms.link().Timer1->start();
  const double offAwake = IdleShare(seconds);
  forms.link().SetButtonPollSleeps(true);
  forms.link().Timer2->stop();
  const double offWithoutPeriodic = IdleShare(seconds);
  forms.mainForm.Timer1()->stop();
  const double readerOnly = IdleShare(seconds);
  forms.mainForm.S1Click();
  forms.mainForm.ComboBox0->setCurrentIndex(1);
  forms.mainForm.Button1Click();  // now with the reporting-mode timer too
  const double on = IdleShare(seconds);
  const long linkedRss = ResidentKilobytes();
  forms.mainForm.S1Click();

  std::printf("linked and idle, %d s each (this machine, fake remote):\n", seconds);
  std::printf("  empty event loop (floor)      %.3f %% of a core\n", floor * 100);
  std::printf(
      "  an empty 100 ms timer         %.3f %% of a core (the periodic report's wake-ups)\n",
      timerFloor * 100);
  std::printf("  motion sensor off             %.3f %% of a core (goal under 1 %%)\n", off * 100);
  std::printf("    with the button poll awake  %.3f %% of a core\n", offAwake * 100);
  std::printf("    less the periodic report    %.3f %% of a core\n", offWithoutPeriodic * 100);
  std::printf("    less the LED clock too      %.3f %% of a core (the reader, asleep)\n",
              readerOnly * 100);
  std::printf("  motion sensor on              %.3f %% of a core (goal under 3 %%)\n", on * 100);
  std::printf("  resident memory: floor %ld kB, linked %ld kB, ratio %.2fx\n", floorRss, linkedRss,
              double(linkedRss) / floorRss);
  return 0;
}
