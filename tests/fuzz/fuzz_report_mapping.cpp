// Input reports of any length and content, as a misbehaving or hostile device could send them,
// through report decoding, the tilt and one-shot mapping and the held-button poll.
//
// Input layout, a sequence of records until the bytes run out:
//   byte 0   ReportLength as the reader would set it: 0..250 as is (so also past the 68-byte
//            buffer), 251..255 for 300, 1000, 65535, 2^31-1 and 2^32-1
//   byte 1   bit 0 motion sensor on, bits 1-2 Two choice (0 grid, 1 overview, 2-3 none),
//            bits 3-5 poll ticks after the report (0..7)
//   then     up to min(ReportLength, 68) bytes written over the start of the buffer; the rest
//            of the buffer keeps what earlier records left there, as the reader's buffer does.
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "fakes/Fakes.h"
#include "translate/KeyTable.h"

namespace {

QApplication* gApp = nullptr;
RecordingForms* gForms = nullptr;

constexpr int kAccelRest = 130;
constexpr size_t kMaxRecords = 256;

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

bool IsUpperHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Names the recording sink may write: the keys of the key table. Anything else ("VK…") is a key
// the table never names.
const std::set<std::string>& AllowedStrokeNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> result;
    for (const KeyName& row : KeyNames()) result.insert(std::string(row.name));
    return result;
  }();
  return names;
}

// Follows the strokes the sink has recorded so far and keeps the set of keys down.
class KeyTracker {
 public:
  void Consume(const std::vector<std::string>& strokes) {
    for (; seen_ < strokes.size(); ++seen_) {
      const std::string& stroke = strokes[seen_];
      FUZZ_CHECK(stroke.size() >= 2 && (stroke[0] == '+' || stroke[0] == '-'),
                 "malformed stroke record '%s'", stroke.c_str());
      const std::string name = stroke.substr(1);
      FUZZ_CHECK(AllowedStrokeNames().count(name) == 1, "stroke of a key outside the key table: %s",
                 stroke.c_str());
      if (stroke[0] == '+')
        down_.insert(name);
      else
        down_.erase(name);
    }
  }
  bool IsDown(const std::string& name) const { return down_.count(name) == 1; }
  std::string DownList() const {
    std::string list;
    for (const std::string& name : down_) list += name + " ";
    return list;
  }
  bool AnyDown() const { return !down_.empty(); }

 private:
  size_t seen_ = 0;
  std::set<std::string> down_;
};

struct TiltFlag {
  decltype(&MappingState::TiltCtrlUpHeld) flag;
  const char* arrow;
};
// Each tilt rule keeps its arrow down for as long as its flag says it is held.
constexpr std::array<TiltFlag, 4> kTiltFlags = {{
    {&MappingState::TiltCtrlUpHeld, "UP"},
    {&MappingState::TiltCtrlDownHeld, "DOWN"},
    {&MappingState::TiltShiftLeftHeld, "LEFT"},
    {&MappingState::TiltShiftRightHeld, "RIGHT"},
}};

void CheckSharedState(RecordingForms& forms) {
  TWiiForm1& link = forms.link();
  FUZZ_CHECK(link.LastReportId.size() == 2 && IsUpperHex(link.LastReportId), "LastReportId '%s'",
             link.LastReportId.c_str());
  FUZZ_CHECK(link.LastButtons.size() <= 4 && IsUpperHex(link.LastButtons), "LastButtons '%s'",
             link.LastButtons.c_str());
  FUZZ_CHECK(link.AccelX >= -kAccelRest && link.AccelX <= 255 - kAccelRest, "AccelX %d",
             link.AccelX);
  FUZZ_CHECK(link.AccelY >= -kAccelRest && link.AccelY <= 255 - kAccelRest, "AccelY %d",
             link.AccelY);
  const int32_t direction = forms.mainForm.LastDirection;
  FUZZ_CHECK(direction >= -1 && direction <= 3, "LastDirection %d", direction);
}

void CheckHeldTiltArrows(RecordingForms& forms, const KeyTracker& keys) {
  for (const TiltFlag& tilt : kTiltFlags) {
    if (forms.mainForm.Translator().State().*tilt.flag == 1)
      FUZZ_CHECK(keys.IsDown(tilt.arrow), "a held tilt's arrow %s is up; down: %s", tilt.arrow,
                 keys.DownList().c_str());
    FUZZ_CHECK(forms.mainForm.Translator().State().*tilt.flag <= 1, "tilt flag %d",
               forms.mainForm.Translator().State().*tilt.flag);
  }
}

void Receive(RecordingForms& forms, std::initializer_list<uint8_t> bytes) {
  InputReportBuffer input;
  std::copy(bytes.begin(), bytes.end(), input.Report.begin());
  input.ReportLength = static_cast<uint32_t>(bytes.size());
  forms.link().HandleInputReport(input);
}

// Byte values near the top stand for lengths a byte cannot hold, up to the largest a broken
// backend could claim.
uint32_t ReportLengthOf(uint8_t byte) {
  constexpr std::array<uint32_t, 5> kHuge = {300, 1000, 65535, 0x7FFFFFFF, 0xFFFFFFFF};
  return byte < 251 ? byte : kHuge[byte - 251];
}

// A fresh start for every input, so that a saved crash input replays on its own.
void Reset(RecordingForms& forms) {
  TMainForm1& main = forms.mainForm;
  TWiiForm1& link = forms.link();
  // A report with no one-shot button, so the next input's first press acts.
  main.ComboBox0->setCurrentIndex(0);
  Receive(forms, {0x30, 0x00, 0x00});
  main.Translator().LinkStopped();  // every key up, no tilt held
  main.LastDirection = 0;
  link.Link().Linked().SetRemoteState({});
  forms.record.strokes.clear();
  forms.record.launches.clear();
  forms.record.pauses.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*.debug=false;qt.qpa.*=false");
  // Kept for the whole run and never destroyed: the windows hold on to the application.
  gApp = new QApplication(*argc, *argv);
  gForms = new RecordingForms();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordingForms& forms = *gForms;
  TMainForm1& main = forms.mainForm;
  TWiiForm1& link = forms.link();
  Reset(forms);
  KeyTracker keys;

  InputReportBuffer input;
  size_t expectedLaunches = 0;
  size_t expectedPauses = 0;
  std::string previousSecondByte = "00";
  const std::string launcherPath = main.Edit1->text().toStdString();

  size_t pos = 0;
  for (size_t record = 0; record < kMaxRecords && pos + 2 <= size; ++record) {
    const uint32_t reportLength = ReportLengthOf(data[pos]);
    const uint8_t flags = data[pos + 1];
    pos += 2;
    const size_t fill = std::min<size_t>({reportLength, InputReportBuffer::kCapacity, size - pos});
    std::copy(data + pos, data + pos + fill, input.Report.begin());
    pos += fill;
    input.ReportLength = reportLength;

    const bool motionOn = (flags & 1) != 0;
    const int twoChoice = (flags >> 1) & 3;
    const int ticks = (flags >> 3) & 7;
    main.ComboBox0->setCurrentIndex(motionOn ? 1 : 0);
    main.ComboBox1->setCurrentIndex(twoChoice <= 1 ? twoChoice : -1);

    const int32_t accelXBefore = link.AccelX;
    const int32_t accelYBefore = link.AccelY;
    const size_t strokesBefore = forms.record.strokes.size();

    link.HandleInputReport(input);

    // What the report text must have given, worked out from the bytes themselves.
    const size_t delivered = std::min<uint32_t>(reportLength, InputReportBuffer::kCapacity);
    const size_t dataBytes = delivered > 0 ? delivered - 1 : 0;
    const std::string id = Hex(input.Report.data(), 1);
    const bool carriesAccel = id == "31" || id == "33";
    // Motion reports carry accelerometer bits in 0x60 of both button bytes; they are no buttons.
    std::array<uint8_t, 2> buttonBytes = {input.Report[1], input.Report[2]};
    if (carriesAccel)
      for (uint8_t& byte : buttonBytes) byte &= 0x9F;
    const std::string buttons = Hex(buttonBytes.data(), std::min<size_t>(dataBytes, 2));
    FUZZ_CHECK(link.LastReportId == id, "LastReportId '%s', byte 0 is %s",
               link.LastReportId.c_str(), id.c_str());
    FUZZ_CHECK(link.LastButtons == buttons, "LastButtons '%s', bytes 1-2 give '%s'",
               link.LastButtons.c_str(), buttons.c_str());
    if (carriesAccel) {
      // A missing accelerometer byte reads as 0, the remote lying fully on one side.
      const int32_t x = (dataBytes >= 3 ? input.Report[3] : 0) - kAccelRest;
      const int32_t y = (dataBytes >= 4 ? input.Report[4] : 0) - kAccelRest;
      FUZZ_CHECK(link.AccelX == x && link.AccelY == y, "accel (%d,%d), bytes give (%d,%d)",
                 link.AccelX, link.AccelY, x, y);
    } else {
      FUZZ_CHECK(link.AccelX == accelXBefore && link.AccelY == accelYBefore,
                 "report %s without accelerometer changed accel to (%d,%d)", id.c_str(),
                 link.AccelX, link.AccelY);
    }
    CheckSharedState(forms);
    keys.Consume(forms.record.strokes);
    CheckHeldTiltArrows(forms, keys);

    if (motionOn && carriesAccel) {
      // Past a press threshold the rule must hold; below the release threshold it must not.
      const struct {
        decltype(&MappingState::TiltCtrlUpHeld) flag;
        int32_t value;
        int pressAbove;
      } tilts[] = {{&MappingState::TiltCtrlUpHeld, link.AccelY, 14},
                   {&MappingState::TiltCtrlDownHeld, -link.AccelY, 14},
                   {&MappingState::TiltShiftLeftHeld, link.AccelX, 18},
                   {&MappingState::TiltShiftRightHeld, -link.AccelX, 18}};
      for (const auto& tilt : tilts) {
        if (tilt.value > tilt.pressAbove)
          FUZZ_CHECK(main.Translator().State().*tilt.flag == 1,
                     "tilt %d past its threshold is not held", tilt.value);
        if (tilt.value < 5)
          FUZZ_CHECK(main.Translator().State().*tilt.flag == 0,
                     "tilt %d below release is still held", tilt.value);
      }
    }

    // One-shot buttons act when the second button byte's text becomes theirs.
    const std::vector<std::string> reportStrokes(
        forms.record.strokes.begin() + static_cast<std::ptrdiff_t>(strokesBefore),
        forms.record.strokes.end());
    auto endsWith = [&](const std::vector<std::string>& tail) {
      return reportStrokes.size() >= tail.size() &&
             std::equal(tail.rbegin(), tail.rend(), reportStrokes.rbegin());
    };
    const std::string secondText = buttons.size() == 4 ? buttons.substr(2) : "";
    const bool pressed = secondText != previousSecondByte;
    previousSecondByte = secondText;
    const int secondByte = pressed && dataBytes >= 2 ? buttonBytes[1] : -1;
    if (secondByte == 0x80) {
      ++expectedLaunches;
      FUZZ_CHECK(forms.record.launches.size() == expectedLaunches &&
                     forms.record.launches.back() == launcherPath,
                 "Home: %zu launches, expected %zu", forms.record.launches.size(),
                 expectedLaunches);
    } else if (secondByte == 0x02) {
      ++expectedPauses;
      FUZZ_CHECK(endsWith({"+F11", "-F11"}), "One did not tap F11");
    } else if (secondByte == 0x01) {
      ++expectedPauses;
      if (twoChoice == 0)
        FUZZ_CHECK(endsWith({"+CONTROL", "+L", "-L", "-CONTROL"}), "Two: no grid");
      if (twoChoice == 1) FUZZ_CHECK(endsWith({"+CONTROL", "+M", "-M", "-CONTROL"}), "Two: no map");
    }
    FUZZ_CHECK(forms.record.launches.size() == expectedLaunches, "%zu launches, expected %zu",
               forms.record.launches.size(), expectedLaunches);
    FUZZ_CHECK(forms.record.pauses.size() == expectedPauses, "%zu pauses, expected %zu",
               forms.record.pauses.size(), expectedPauses);
    FUZZ_CHECK(std::all_of(forms.record.pauses.begin(), forms.record.pauses.end(),
                           [](int ms) { return ms == 1000; }),
               "a one-shot pause other than 1000 ms");

    for (int tick = 0; tick < ticks; ++tick) {
      link.Timer1Timer();
      CheckSharedState(forms);
      keys.Consume(forms.record.strokes);
      CheckHeldTiltArrows(forms, keys);
    }
  }

  // The remote at rest and idle: the tilt flags clear, and one poll lifts every key.
  main.ComboBox0->setCurrentIndex(1);
  Receive(forms, {0x31, 0x00, 0x00, 0x82, 0x82, 0x82});
  FUZZ_CHECK(!main.Translator().State().AnyTiltHeld(),
             "a tilt is still held with the remote at rest");
  main.ComboBox0->setCurrentIndex(0);
  Receive(forms, {0x30, 0x00, 0x00});
  link.Timer1Timer();
  keys.Consume(forms.record.strokes);
  FUZZ_CHECK(!keys.AnyDown(), "keys still down after an idle poll: %s", keys.DownList().c_str());
  FUZZ_CHECK(main.LastDirection == -1, "LastDirection %d after an idle poll", main.LastDirection);
  // The sink's own bookkeeping must agree: nothing left for it to lift.
  const size_t strokesBefore = forms.record.strokes.size();
  main.Translator().Keys().ReleaseHeldKeys();
  FUZZ_CHECK(forms.record.strokes.size() == strokesBefore,
             "the sink still held keys the strokes show as up (first: %s)",
             forms.record.strokes.size() > strokesBefore
                 ? forms.record.strokes[strokesBefore].c_str()
                 : "");
  return 0;
}
