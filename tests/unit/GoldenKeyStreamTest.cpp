// The golden key stream: a long scripted stream of reports and timer ticks, driven through the
// decoder, the input core and the held buttons' poll, gives the key strokes, launches, pauses and
// LED frames recorded in golden/google-earth.stream. The file holds the inputs and what each one
// sent, so a change anywhere on a report's road that changes what reaches the user shows as the
// first line that differs.
//
// The file's inputs come from MakeStream below (fixed seed, no randomness from the machine). To
// record the file anew after a change that is meant to alter the stream, and only then:
//
//   WIITARVO_RECORD_GOLDEN=1 build/default/tests/unit_tests --gtest_filter='GoldenKeyStream.*'
//
// which writes the file into the source tree and skips the comparison. CI never sets it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/Fakes.h"

namespace {
const std::string kGoldenFile = std::string(WIITARVO_GOLDEN_DIR) + "/google-earth.stream";

// ---- The stream's inputs ----

std::string Hex(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

class StreamWriter {
 public:
  // One report as a read delivers it, then the poll's tick 10 ms later; every 20th tick the
  // LED clock's 200 ms tick follows. `length` below the byte count: only that many arrived, the
  // rest is what the reader's buffer still holds.
  void Frame(const std::vector<uint8_t>& bytes, int length = -1) {
    std::string line = "report";
    for (uint8_t b : bytes) line += " " + Hex(b);
    if (length >= 0 && length != static_cast<int>(bytes.size()))
      line += " length " + std::to_string(length);
    lines.push_back(line);
    Tick();
  }
  void Tick() {
    lines.push_back("tick");
    if (++ticks_ % 20 == 0) lines.push_back("led");
  }
  void Say(const std::string& line) { lines.push_back(line); }

  std::vector<std::string> lines;

 private:
  int ticks_ = 0;
};

constexpr uint8_t kLeft = 0x01, kRight = 0x02, kDown = 0x04, kUp = 0x08, kPlus = 0x10;
constexpr uint8_t kTwo = 0x01, kOne = 0x02, kB = 0x04, kA = 0x08, kMinus = 0x10, kHome = 0x80;
constexpr int kRest = 130;

uint8_t Accel(int value) {
  return static_cast<uint8_t>(std::clamp(kRest + value, 0, 255));
}

// The report-path bench's 10,000 reports (bench/common/BenchKit.cpp, MakeReportStream), report
// for report, with the motion sensor and the Two choice changed along the way.
void BenchStream(StreamWriter& out) {
  struct Hold {
    uint8_t first, second;
  };
  constexpr Hold kHolds[] = {
      {0, 0},      {kUp, 0},  {0, 0},           {kLeft, 0}, {0, 0},
      {0, kA},     {0, 0},    {kRight, 0},      {0, 0},     {kDown, 0},
      {0, 0},      {0, kB},   {0, 0},           {kPlus, 0}, {0, 0},
      {0, kMinus}, {0, 0},    {kUp | kLeft, 0}, {0, 0},     {kDown | kRight, 0},
      {0, 0},      {kUp, kA}, {0, 0},           {0, 0},
  };
  constexpr size_t kHoldCount = sizeof(kHolds) / sizeof(kHolds[0]);
  for (size_t i = 0; i < 10000; ++i) {
    if (i == 0) {
      out.Say("motion on");
      out.Say("two grid");
    }
    if (i == 3000) out.Say("two map");
    if (i == 4000) out.Say("motion off");
    if (i == 6000) out.Say("motion on");
    if (i == 8000) out.Say("two none");
    const Hold hold = kHolds[(i / 40) % kHoldCount];
    uint8_t second = hold.second;
    if (i % 997 == 500) second = std::array<uint8_t, 3>{kTwo, kOne, kHome}[(i / 997) % 3];
    if ((i / 8) % 4 == 3) {
      out.Frame({0x30, hold.first, second});
    } else {
      const double t = static_cast<double>(i);
      out.Frame(
          {0x31, hold.first, second,
           static_cast<uint8_t>(kRest + static_cast<int>(std::lround(26 * std::sin(t / 170)))),
           static_cast<uint8_t>(kRest + static_cast<int>(std::lround(22 * std::sin(t / 110)))),
           154});
    }
  }
}

void Motion(StreamWriter& out, uint8_t first, uint8_t second, int x, int y, uint8_t id = 0x31) {
  out.Frame({id, first, second, Accel(x), Accel(y), 154});
}

void Buttons(StreamWriter& out, uint8_t first, uint8_t second, uint8_t id = 0x30) {
  out.Frame({id, first, second});
}

// Each tilt across its press and release limits, one step a report.
void TiltSweeps(StreamWriter& out) {
  out.Say("motion on");
  for (int y = 0; y <= 25; ++y) Motion(out, 0, 0, 0, y);
  for (int y = 25; y >= -25; --y) Motion(out, 0, 0, 0, y);
  for (int y = -25; y <= 0; ++y) Motion(out, 0, 0, 0, y);
  for (int x = 0; x <= 30; ++x) Motion(out, 0, 0, x, 0);
  for (int x = 30; x >= -30; --x) Motion(out, 0, 0, x, 0);
  for (int x = -30; x <= 0; ++x) Motion(out, 0, 0, x, 0);
  // Both axes at once, one let go before the other; forwards to backwards in one report.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{
           {20, 20}, {20, 0}, {0, 0}, {0, 20}, {0, -20}, {0, 0}, {-20, -20}, {0, -20}, {0, 0}})
    Motion(out, 0, 0, x, y);
  // The limits themselves, on 0x33 as well.
  for (int v : {14, 15, 14, 5, 4, -14, -15, -5, -4}) Motion(out, 0, 0, 0, v, 0x33);
  for (int v : {18, 19, 18, 5, 4, -18, -19, -5, -4}) Motion(out, 0, 0, v, 0, 0x33);
  // A held button while a tilt holds its keys: nothing is released until both let go.
  Motion(out, kUp, 0, 0, 20);
  for (int i = 0; i < 4; ++i) Motion(out, 0, 0, 0, 20);
  Motion(out, 0, 0, 0, 0);
  Motion(out, 0, 0, 0, 0);
}

// Every byte the rules know, the combinations that defeat them and those across both bytes.
void ByteCombinations(StreamWriter& out) {
  const std::vector<std::pair<uint8_t, uint8_t>> holds = {
      {kUp, 0},          {kDown, 0},          {kLeft, 0},          {kRight, 0},    {kUp | kLeft, 0},
      {kUp | kRight, 0}, {kDown | kLeft, 0},  {kDown | kRight, 0}, {0, kA},        {0, kB},
      {0, kMinus},       {kPlus, 0},          {kPlus, kMinus},     {kUp, kA},      {kPlus, kA},
      {kUp | kPlus, 0},  {kUp | kDown, 0},    {kLeft | kRight, 0}, {0x0F, 0},      {0x1F, 0},
      {0, kA | kMinus},  {0, kA | kB},        {0, kHome | kOne},   {0, kA | kOne}, {0, kOne | kTwo},
      {0, kHome | kTwo}, {0, kHome | kMinus}, {0, kHome | kA},     {0x1F, 0x9F},   {0xFF, 0xFF},
      {0x80, 0},         {0x20, 0x20},
  };
  for (const auto& [first, second] : holds) {
    for (int i = 0; i < 4; ++i) Buttons(out, first, second);
    for (int i = 0; i < 2; ++i) Buttons(out, 0, 0);
  }
  // Rolling the thumb from Up through Up and Right to Right.
  for (uint8_t first : {kUp, kUp, uint8_t(kUp | kRight), uint8_t(kUp | kRight), kRight, uint8_t(0)})
    Buttons(out, first, 0);
}

// The accelerometer's low bits in 0x60 of both button bytes: no buttons in 0x31 and 0x33; other
// reports keep them.
void AccelerometerBits(StreamWriter& out) {
  out.Say("motion on");
  for (uint8_t bits : {0x20, 0x40, 0x60}) {
    for (int i = 0; i < 3; ++i) Motion(out, bits, bits, 0, 0);
    for (int i = 0; i < 3; ++i) Motion(out, kUp | bits, bits, 0, 0);
    for (int i = 0; i < 3; ++i) Motion(out, bits, kA | bits, 0, 0, 0x33);
    for (int i = 0; i < 3; ++i) Motion(out, kPlus | bits, kMinus | bits, 0, 0);
    Motion(out, bits, kOne | bits, 0, 0);
    Motion(out, bits, bits, 0, 0);
  }
  for (int i = 0; i < 3; ++i) Buttons(out, 0x60, 0x00);
  for (int i = 0; i < 3; ++i) Buttons(out, kUp | 0x20, 0x00);
  for (int i = 0; i < 3; ++i) Buttons(out, 0x00, kA | 0x40);
  Buttons(out, 0, 0);
}

// Reads that delivered fewer bytes: none, the ID alone, one button byte, no Y.
void ShortReports(StreamWriter& out) {
  out.Say("motion on");
  Motion(out, kUp, 0, 0, 0);
  out.Frame({0x31, kUp, 0, Accel(0), Accel(0), 154}, 0);
  out.Frame({0x31, kUp, 0, Accel(0), Accel(0), 154}, 0);
  Motion(out, 0, 0, 0, 0);
  out.Frame({0x31, 0, 0}, 1);
  Motion(out, 0, 0, 0, 0);
  Buttons(out, 0, 0);
  out.Frame({0x30, kUp, 0}, 0);
  out.Frame({0x30, kUp, 0}, 1);
  out.Frame({0x30, kUp, 0}, 2);
  out.Frame({0x30, kUp, 0}, 2);
  Buttons(out, 0, 0);
  out.Frame({0x31, kDown, 0, Accel(25)}, 4);
  out.Frame({0x31, kDown, 0, Accel(25)}, 4);
  Motion(out, 0, 0, 0, 0);
  // Home, a read without the second byte, Home again: two presses.
  Buttons(out, 0, kHome);
  out.Frame({0x30, 0, kHome}, 2);
  Buttons(out, 0, kHome);
  out.Frame({0x30, 0, kHome}, 1);
  Buttons(out, 0, kHome);
  Buttons(out, 0, 0);
  out.Say("motion off");
  out.Frame({0x31, 0, 0, Accel(0), Accel(0)}, 0);
  Buttons(out, 0, 0);
}

// A report of another ID is decoded like the others as to its buttons.
void OtherReportId(StreamWriter& out) {
  out.Say("motion on");
  for (int i = 0; i < 4; ++i) Buttons(out, 0, kB, 0x20);
  Buttons(out, 0, 0, 0x20);
  for (int i = 0; i < 3; ++i) Buttons(out, 0x60, 0x00, 0x20);
  Buttons(out, 0, kHome, 0x20);
  Buttons(out, 0, kOne, 0x20);
  out.Frame({0x20, 0, 0, Accel(30), Accel(30), 154});
  Buttons(out, 0, 0, 0x20);
}

// Home held while the remote streams motion reports, its accelerometer bits changing under it.
void HeldOneShots(StreamWriter& out) {
  out.Say("motion on");
  for (int i = 0; i < 60; ++i)
    Motion(out, static_cast<uint8_t>((i % 4) << 5), static_cast<uint8_t>(kHome | ((i % 3) << 5)),
           i % 30 - 10, 10 - i % 25);
  Motion(out, 0, 0, 0, 0);
  for (const char* choice : {"two grid", "two map", "two none"}) {
    out.Say(choice);
    for (int i = 0; i < 30; ++i) Motion(out, 0, kTwo, 0, 0);
    Motion(out, 0, 0, 0, 0);
    for (int i = 0; i < 30; ++i) Motion(out, 0, kOne, 0, 0);
    Motion(out, 0, 0, 0, 0);
  }
  out.Say("two grid");
  // Two while a forward tilt holds CONTROL.
  Motion(out, 0, 0, 0, 20);
  Motion(out, 0, kTwo, 0, 20);
  Motion(out, 0, 0, 0, 20);
  Motion(out, 0, 0, 0, 0);
}

// The motion sensor switched off while a tilt holds its keys, and on again; a stop and a start
// while keys are held.
void MotionAndLinkChanges(StreamWriter& out) {
  out.Say("motion on");
  Motion(out, 0, 0, 0, 20);
  out.Say("motion off");
  for (int i = 0; i < 5; ++i) Motion(out, 0, 0, 0, 0);
  Buttons(out, kLeft, 0);
  Buttons(out, 0, 0);
  out.Say("motion on");
  Motion(out, 0, 0, 0, 0);
  Motion(out, 0, 0, 0, 0);
  Motion(out, kUp, kA, -20, 0);
  Motion(out, kUp, kA | kHome, -20, 0);
  out.Say("stop");
  out.Tick();
  out.Say("start");
  out.Tick();
  Motion(out, kUp, kA | kHome, -20, 0);
  Motion(out, 0, 0, 0, 0);
  Motion(out, 0, 0, 0, 0);
}

// A long stretch chosen by a fixed seed: buttons held for a while (now and then a short read or
// another report ID), the remote tilted in a slow random walk, the choices changed at times.
void RandomStretch(StreamWriter& out) {
  std::mt19937 random(20240528);  // the engine's output is fixed by the standard
  auto below = [&](uint32_t n) { return static_cast<int>(random() % n); };
  const std::vector<std::pair<uint8_t, uint8_t>> pool = {
      {0, 0},
      {0, 0},
      {0, 0},
      {kUp, 0},
      {kDown, 0},
      {kLeft, 0},
      {kRight, 0},
      {kUp | kLeft, 0},
      {kDown | kRight, 0},
      {0, kA},
      {0, kB},
      {0, kMinus},
      {kPlus, 0},
      {kPlus, kMinus},
      {kUp, kA},
      {0, kOne},
      {0, kTwo},
      {0, kHome},
      {kUp | kPlus, 0},
      {0, kHome | kOne},
  };
  int x = 0, y = 0;
  out.Say("motion on");
  for (int stretch = 0; stretch < 200; ++stretch) {
    const int roll = below(40);
    if (roll == 0) out.Say(below(2) ? "motion on" : "motion off");
    if (roll == 1) out.Say(std::array<const char*, 3>{"two grid", "two map", "two none"}[below(3)]);
    const auto [first, second] = pool[below(static_cast<uint32_t>(pool.size()))];
    const int frames = 1 + below(30);
    for (int f = 0; f < frames; ++f) {
      x = std::clamp(x + below(7) - 3, -40, 40);
      y = std::clamp(y + below(7) - 3, -40, 40);
      const int kind = below(100);
      const auto bits = [&] { return static_cast<uint8_t>(below(4) << 5); };
      if (kind < 60)
        Motion(out, first | bits(), second | bits(), x, y, below(8) == 0 ? 0x33 : 0x31);
      else if (kind < 90)
        Buttons(out, first, second);
      else if (kind < 94)
        Buttons(out, first, second, 0x20);
      else
        out.Frame({0x31, first, second, Accel(x), Accel(y), 154}, std::array{0, 1, 2, 4}[below(4)]);
    }
  }
  Buttons(out, 0, 0);
}

std::vector<std::string> MakeStream() {
  StreamWriter out;
  BenchStream(out);
  TiltSweeps(out);
  ByteCombinations(out);
  AccelerometerBits(out);
  ShortReports(out);
  OtherReportId(out);
  HeldOneShots(out);
  MotionAndLinkChanges(out);
  RandomStretch(out);
  return out.lines;
}

// ---- Driving the program ----

// The link running on a fake remote from the settings window's start; each input line is fed
// as the reader, the timers and the user would, and what it sent is returned as one text.
class Player {
 public:
  Player() {
    forms.mainForm.Edit1->setText(QStringLiteral("/opt/globe/globe"));
    remote = forms.hid().Add(0x057E, 0x0306);
    forms.hid().Change();
    forms.mainForm.Button1Click();
  }
  ~Player() { forms.link().Button2Click(); }

  // What the line sent, or "?" and the line when it is no input this player knows.
  std::string Play(const std::string& line) {
    forms.record.strokes.clear();
    forms.record.pauses.clear();
    remote->writes.clear();
    const size_t launchesBefore = forms.record.launches.size();

    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "report") {
      Report(words);
    } else if (word == "tick") {
      forms.record.now += std::chrono::milliseconds(10);
      // The poll sleeps while nothing is held; a sleeping timer does not fire.
      if (forms.link().Timer1->isActive()) forms.link().Timer1Timer();
    } else if (word == "led") {
      if (forms.mainForm.Timer1()->isActive()) forms.mainForm.Timer1Timer();
    } else if (line == "motion on" || line == "motion off") {
      forms.mainForm.ComboBox0->setCurrentIndex(line == "motion on" ? 1 : 0);
    } else if (line == "two grid" || line == "two map" || line == "two none") {
      forms.mainForm.ComboBox1->setCurrentIndex(line == "two grid"  ? 0
                                                : line == "two map" ? 1
                                                                    : -1);
    } else if (line == "stop") {
      forms.link().Button2Click();
    } else if (line == "start") {
      forms.link().Button1Click();
    } else {
      return "? " + line;
    }

    std::string sent;
    auto add = [&](const std::string& item) { sent += (sent.empty() ? "" : " ") + item; };
    for (const std::string& stroke : forms.record.strokes) add(stroke);
    for (size_t i = launchesBefore; i < forms.record.launches.size(); ++i) add("launch");
    for (int ms : forms.record.pauses) add("pause(" + std::to_string(ms) + ")");
    for (const std::vector<uint8_t>& write : remote->writes) {
      if (write.size() >= 2 && write[0] == 0x11) {
        std::string pattern;
        for (int bit = 4; bit < 8; ++bit) pattern += (write[1] >> bit) & 1 ? '1' : '0';
        add("led(" + pattern + ")");
      } else {
        std::string bytes;
        for (size_t i = 0; i < std::min<size_t>(write.size(), 3); ++i) bytes += Hex(write[i]);
        add("write(" + bytes + ")");
      }
    }
    return sent;
  }

 private:
  // The bytes go into one buffer that lives across reads, as the reader's does: what a short
  // read did not deliver is what the buffer held before.
  void Report(std::istringstream& words) {
    std::string word;
    uint32_t count = 0;
    std::optional<uint32_t> length;
    while (words >> word) {
      if (word == "length") {
        uint32_t n = 0;
        words >> n;
        length = n;
        continue;
      }
      buffer.Report.at(count++) = static_cast<uint8_t>(std::stoul(word, nullptr, 16));
    }
    buffer.ReportLength = length.value_or(count);
    forms.link().HandleInputReport(buffer);
  }

  RecordingForms forms;
  std::shared_ptr<FakeDeviceState> remote;
  InputReportBuffer buffer;
};

// A line of the file: the input, and after " => " what it sent (nothing: no arrow).
struct GoldenLine {
  std::string input;
  std::string sent;
};

std::string Join(const GoldenLine& line) {
  return line.sent.empty() ? line.input : line.input + " => " + line.sent;
}

const char kHeader[] =
    "# The golden key stream of the built-in layout \"Google Earth\" (GoldenKeyStreamTest.cpp).\n"
    "# One input a line, and after \" => \" what it sent, in order:\n"
    "#   report BYTES [length N]  the reader's buffer holds BYTES (report ID first); the read\n"
    "#                            delivered all of them, or only the first N\n"
    "#   tick                     10 ms later: the button poll's tick, if its timer runs\n"
    "#   led                      the LED clock's tick, if its timer runs\n"
    "#   motion on|off            the motion-sensor choice\n"
    "#   two grid|map|none        what Two toggles\n"
    "#   stop, start              the link stopped and started again\n"
    "# Sent: +KEY key down, -KEY key up, launch (the launcher path), pause(ms), led(LED1..LED4).\n"
    "# Recorded, never edited by hand: see the test's header for how to record it anew.\n";

std::vector<GoldenLine> ReadGolden(const std::string& path) {
  std::ifstream file(path);
  std::vector<GoldenLine> lines;
  std::string text;
  while (std::getline(file, text)) {
    if (text.empty() || text[0] == '#') continue;
    const size_t arrow = text.find(" => ");
    if (arrow == std::string::npos)
      lines.push_back({text, {}});
    else
      lines.push_back({text.substr(0, arrow), text.substr(arrow + 4)});
  }
  return lines;
}

TEST(GoldenKeyStream, GoogleEarthLayoutSendsTheRecordedStream) {
  if (std::getenv("WIITARVO_RECORD_GOLDEN")) {
    Player player;
    std::ofstream file(kGoldenFile, std::ios::trunc);
    file << kHeader;
    for (const std::string& input : MakeStream()) file << Join({input, player.Play(input)}) << '\n';
    ASSERT_TRUE(file.good()) << kGoldenFile;
    GTEST_SKIP() << "recorded " << kGoldenFile;
  }

  const std::vector<GoldenLine> golden = ReadGolden(kGoldenFile);
  ASSERT_GT(golden.size(), 20000u) << "no recorded stream in " << kGoldenFile;
  Player player;
  int differences = 0;
  size_t reports = 0;
  for (size_t i = 0; i < golden.size() && differences < 10; ++i) {
    if (golden[i].input.rfind("report", 0) == 0) ++reports;
    const std::string sent = player.Play(golden[i].input);
    if (sent != golden[i].sent) {
      ++differences;
      ADD_FAILURE() << "input " << i + 1 << " (report " << reports << "): " << golden[i].input
                    << "\n  recorded: " << golden[i].sent << "\n  sent now: " << sent;
    }
  }
}

// The file was recorded from this stream: a generator changed without recording again would
// leave the file checking inputs nobody means any more.
TEST(GoldenKeyStream, FileHoldsTheGeneratedInputs) {
  const std::vector<GoldenLine> golden = ReadGolden(kGoldenFile);
  const std::vector<std::string> inputs = MakeStream();
  ASSERT_EQ(golden.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
    ASSERT_EQ(golden[i].input, inputs[i]) << "input " << i + 1;
}
}  // namespace
