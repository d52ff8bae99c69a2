// The remote's buttons and tilts, through the program's link, its input core and its XTest
// backend, as the real Marble takes them with each layout: Marble's view read back over D-Bus
// once its animation has ended, before and after every row, and printed for the note.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MarbleGlobe.h"
#include "fakes/Fakes.h"
#include "platform/linux/XTestKeyStrokeSink.h"

namespace {
// Over Munich, high enough to see Europe: every pan has room without reaching a pole.
constexpr int kChangeTimeoutMs = 10000;
constexpr uint8_t kRest = 130;  // the accelerometer byte of a level remote

double LongitudeStep(double from, double to) {
  double step = std::fmod(to - from, 360.0);
  if (step > 180) step -= 360;
  if (step < -180) step += 360;
  return step;
}

// What a row did to the view: the zoom's change and the pan in degrees.
struct Move {
  MarbleView before;
  MarbleView after;
  bool fullScreen;
  int Zoom() const { return after.zoom - before.zoom; }
  double East() const { return LongitudeStep(before.longitude, after.longitude); }
  double North() const { return after.latitude - before.latitude; }
  bool Still() const { return before == after; }
};

struct Row {
  const char* name;
  // The remote held for 300 ms: report id, the two button bytes, the accelerometer's x and y.
  uint8_t id;
  uint8_t byte1;
  uint8_t byte2;
  int tiltX;
  int tiltY;
  // Marble's layout's goal for the row: empty when it passes, what went wrong otherwise.
  std::function<std::string(const Move&)> goal;
};

std::string ZoomsIn(const Move& m) {
  if (m.Zoom() <= 0) return "the zoom did not grow";
  if (std::abs(m.East()) > 0.01 || std::abs(m.North()) > 0.01) return "the centre moved";
  return {};
}
std::string ZoomsOut(const Move& m) {
  if (m.Zoom() >= 0) return "the zoom did not shrink";
  if (std::abs(m.East()) > 0.01 || std::abs(m.North()) > 0.01) return "the centre moved";
  return {};
}
std::function<std::string(const Move&)> Pans(int east, int north) {
  return [east, north](const Move& m) -> std::string {
    if (m.Zoom() != 0) return "the zoom changed";
    if (east != 0 && m.East() * east <= 5.0) return "no pan east/west that way";
    if (east == 0 && std::abs(m.East()) > 0.01) return "the longitude moved";
    if (north != 0 && m.North() * north <= 5.0) return "no pan north/south that way";
    if (north == 0 && std::abs(m.North()) >= 5.0) return "the latitude moved more than a drift";
    return {};
  };
}
std::string GoesHome(const Move& m) {
  return m.Still() ? "the view stayed where it was" : std::string();
}
std::string GoesFullScreen(const Move& m) {
  return m.fullScreen ? std::string() : "the window is not full screen";
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"A held", 0x30, 0x00, 0x08, 0, 0, ZoomsIn},
      {"B held", 0x30, 0x00, 0x04, 0, 0, ZoomsOut},
      {"cross up", 0x30, 0x08, 0x00, 0, 0, Pans(0, +1)},
      {"cross down", 0x30, 0x04, 0x00, 0, 0, Pans(0, -1)},
      {"cross left", 0x30, 0x01, 0x00, 0, 0, Pans(-1, 0)},
      {"cross right", 0x30, 0x02, 0x00, 0, 0, Pans(+1, 0)},
      {"tilt forward", 0x31, 0x00, 0x00, 0, 30, ZoomsIn},
      {"tilt back", 0x31, 0x00, 0x00, 0, -30, ZoomsOut},
      {"tilt left", 0x31, 0x00, 0x00, 30, 0, Pans(-1, 0)},
      {"tilt right", 0x31, 0x00, 0x00, -30, 0, Pans(+1, 0)},
      {"Minus held", 0x30, 0x00, 0x10, 0, 0, ZoomsOut},
      {"Plus held", 0x30, 0x10, 0x00, 0, 0, ZoomsIn},
      {"Two", 0x30, 0x00, 0x01, 0, 0, GoesHome},
      {"One", 0x30, 0x00, 0x02, 0, 0, GoesFullScreen},
  };
  return rows;
}

class MarbleThroughTheProgram : public MarbleTest {
 protected:
  void SetUp() override {
    MarbleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    PlatformServices services = MakeRecordingServices(record);
    services.createKeyStrokeSink = [name = server->name()] {
      auto opened = XTestKeyStrokeSink::Open(name);
      return KeyStrokeSinkResult{std::move(opened.value),
                                 opened.error ? opened.error->Describe() : std::string()};
    };
    program = std::make_unique<Program>(std::move(services));
    form = std::make_unique<TMainForm1>(*program);
    MainForm1 = form.get();
    form->ComboBox0->setCurrentIndex(1);  // the motion sensor on: the tilts act
    ASSERT_EQ(form->LinkWindow().OpenKeyStrokeSink(), "");
  }
  void TearDown() override {
    form.reset();
    MainForm1 = nullptr;
    program.reset();
  }

  void Receive(uint8_t id, uint8_t byte1, uint8_t byte2, int x, int y) {
    InputReportBuffer input;
    const std::vector<uint8_t> bytes = {
        id, byte1, byte2, static_cast<uint8_t>(kRest + x), static_cast<uint8_t>(kRest + y), kRest};
    std::copy(bytes.begin(), bytes.end(), input.Report.begin());
    input.ReportLength = static_cast<uint32_t>(id == 0x31 ? bytes.size() : 3);
    form->LinkWindow().HandleInputReport(input);
  }
  // The remote held as a user holds it, 300 ms at the 10 ms ticks of the button poll, then let go.
  void Hold(const Row& row) {
    for (int held = 0; held < 300; held += 10) {
      Receive(row.id, row.byte1, row.byte2, row.tiltX, row.tiltY);
      form->LinkWindow().Timer1Timer();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Receive(row.id, 0x00, 0x00, 0, 0);
    form->LinkWindow().Timer1Timer();
  }

  // Every row in turn, each from where the one before left the view; the readings printed and
  // kept in the test's record. With `goals`, each row must reach Marble's layout's goal.
  void RunTable(const char* layout, bool goals, int changeTimeoutMs) {
    MarbleView before = globe->Settled();
    for (const Row& row : Rows()) {
      Hold(row);
      const MarbleView after = globe->SettledAfterChangeFrom(before, changeTimeoutMs);
      const Move move{before, after, globe->FullScreen()};
      const std::string line = std::string(layout) + " | " + row.name + " | " + Describe(before) +
                               " -> " + Describe(after) + (move.fullScreen ? " | full screen" : "");
      std::cout << "[marble table] " << line << std::endl;
      RecordProperty(
          std::string(layout) + ": " + row.name,
          Describe(before) + " -> " + Describe(after) + (move.fullScreen ? " (full screen)" : ""));
      if (goals) {
        const std::string failed = row.goal(move);
        EXPECT_TRUE(failed.empty()) << line << ": " << failed;
      }
      before = after;
    }
    EXPECT_TRUE(record.launches.empty());
  }

  PlatformRecord record;
  std::unique_ptr<Program> program;  // outlives the window
  std::unique_ptr<TMainForm1> form;
};

TEST_F(MarbleThroughTheProgram, TheMarbleLayoutZoomsPansGoesHomeAndFullScreen) {
  form->ComboBox2->setCurrentIndex(1);
  ASSERT_EQ(form->Translator().ActiveLayout().name, "Marble");
  RunTable("Marble", true, kChangeTimeoutMs);
}

// What the keys of Google Earth do to Marble: recorded for the note, no goal of their own.
TEST_F(MarbleThroughTheProgram, TheGoogleEarthLayoutOnMarbleIsRecorded) {
  ASSERT_EQ(form->Translator().ActiveLayout().name, "Google Earth");
  RunTable("Google Earth", false, 4000);
}
}  // namespace
