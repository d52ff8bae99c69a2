#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/HidReportDescriptor.h"
#include "vm/WiimoteDescriptor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The Wii Remote's descriptor as it reports it over Bluetooth (the same bytes the virtual remote
// of the real-kernel tests presents): output reports 0x10-0x1A, input reports 0x20-0x3F.
Bytes WiiRemoteDescriptor() {
  return Bytes(wiimote_vm::kWiimoteReportDescriptor.begin(),
               wiimote_vm::kWiimoteReportDescriptor.end());
}

Bytes WithTrailingZero(Bytes bytes) {
  bytes.push_back(0x00);
  return bytes;
}

// The boot keyboard of the USB HID documents: modifiers, reserved byte, 6 key codes in; LEDs out.
const Bytes kBootKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// The boot mouse: 3 buttons + padding, X and Y; nested physical collection.
const Bytes kBootMouse = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00,
                          0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,
                          0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05,
                          0x81, 0x01, 0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81,
                          0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0};

// A wireless keyboard receiver: keyboard (ID 1, 8 bytes in, LEDs out), consumer control
// (ID 2, one 16-bit usage) and system control (ID 3, 3 bits + padding).
const Bytes kKeyboardWithMediaKeys = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,
    0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05,
    0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01,
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00,
    0x81, 0x00, 0xC0, 0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x15, 0x00, 0x26, 0x3C, 0x02,
    0x19, 0x00, 0x2A, 0x3C, 0x02, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0, 0x05, 0x01, 0x09, 0x80,
    0xA1, 0x01, 0x85, 0x03, 0x19, 0x81, 0x29, 0x83, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x03,
    0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0xC0};

struct LengthCase {
  const char* name;
  Bytes descriptor;
  uint16_t input;
  uint16_t output;
  uint16_t feature;
  bool usesReportIds;
};

void ExpectLengths(const LengthCase& c) {
  SCOPED_TRACE(c.name);
  const ReportDescriptorLengths lengths = ScanReportDescriptor(c.descriptor);
  EXPECT_EQ(lengths.InputReportByteLength, c.input);
  EXPECT_EQ(lengths.OutputReportByteLength, c.output);
  EXPECT_EQ(lengths.FeatureReportByteLength, c.feature);
  EXPECT_EQ(lengths.UsesReportIds, c.usesReportIds);
  EXPECT_TRUE(lengths.WellFormed);
}

TEST(HidReportDescriptor, WiiRemoteDescriptorIs217BytesAndGives22And22) {
  const Bytes descriptor = WiiRemoteDescriptor();
  ASSERT_EQ(descriptor.size(), 217u);
  for (const Bytes& bytes : {descriptor, WithTrailingZero(descriptor)}) {
    SCOPED_TRACE(bytes.size());
    const ReportDescriptorLengths lengths = ScanReportDescriptor(bytes);
    EXPECT_EQ(lengths.InputReportByteLength, 22);
    EXPECT_EQ(lengths.OutputReportByteLength, 22);
    EXPECT_TRUE(lengths.WellFormed);
  }
}

TEST(HidReportDescriptor, RealDevicesGiveWindowsLengths) {
  const std::vector<LengthCase> cases = {
      {"Wii Remote", WiiRemoteDescriptor(), 22, 22, 0, true},
      {"boot keyboard, no report IDs", kBootKeyboard, 9, 2, 0, false},
      {"boot mouse, no output", kBootMouse, 4, 0, 0, false},
      {"keyboard with media keys, largest report wins", kKeyboardWithMediaKeys, 9, 2, 0, true},
  };
  for (const LengthCase& c : cases) ExpectLengths(c);
}

TEST(HidReportDescriptor, ItemRulesThatChangeLengths) {
  const std::vector<LengthCase> cases = {
      // Pop brings back the 8-bit size: 2x16 + 2x8 bits = 6 bytes.
      {"push and pop restore report size",
       {0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x10, 0x81, 0x02, 0xB4, 0x81, 0x02},
       7,
       0,
       0,
       false},
      // Read as short items, the long item's bytes would turn into a Report Count of 0x30.
      {"long item is stepped over",
       {0x75, 0x08, 0x95, 0x01, 0xFE, 0x02, 0x10, 0x95, 0x30, 0x81, 0x02},
       2,
       0,
       0,
       false},
      {"4-byte item data",
       {0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x03, 0x00, 0x00, 0x00, 0x91, 0x02},
       0,
       4,
       0,
       false},
      {"bits are summed per report, then rounded",
       {0x75, 0x03, 0x95, 0x01, 0x81, 0x02, 0x81, 0x02, 0x81, 0x02},
       3,
       0,
       0,
       false},
      {"feature reports do not count as input or output",
       {0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x85, 0x02, 0x95, 0x40, 0xB1, 0x02},
       3,
       0,
       65,
       true},
      {"one report ID split over two collections adds up",
       {0xA1, 0x01, 0x85, 0x05, 0x75, 0x08, 0x95, 0x03, 0x81, 0x02, 0xC0, 0xA1, 0x01, 0x85, 0x06,
        0x95, 0x04, 0x81, 0x02, 0xC0, 0xA1, 0x01, 0x85, 0x05, 0x95, 0x02, 0x81, 0x02, 0xC0},
       6,
       0,
       0,
       true},
  };
  for (const LengthCase& c : cases) ExpectLengths(c);
}

struct MalformedCase {
  const char* name;
  Bytes descriptor;
  uint16_t input;
  bool wellFormed;
};

TEST(HidReportDescriptor, MalformedInputStopsWithLengthsOfWhatCameBefore) {
  Bytes tooManyPushes(40, 0xA4);
  // push_back rather than insert: GCC 12 warns wrongly about insert here (-Warray-bounds).
  for (uint8_t byte : {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}) tooManyPushes.push_back(byte);
  const std::vector<MalformedCase> cases = {
      {"empty", {}, 0, true},
      {"a lone zero byte", {0x00}, 0, true},
      {"item data cut off", {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x26, 0xFF}, 3, false},
      {"4-byte item cut off", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x97, 0x01, 0x00}, 2, false},
      {"long item header cut off", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xFE, 0x05}, 2, false},
      {"long item data cut off",
       {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xFE, 0x05, 0x00, 0x01},
       2,
       false},
      {"pop without push", {0x75, 0x08, 0x95, 0x01, 0xB4, 0x81, 0x02}, 0, false},
      {"pushes nested too deep", tooManyPushes, 0, false},
      {"report ID 0", {0x75, 0x08, 0x95, 0x01, 0x85, 0x00, 0x81, 0x02}, 0, false},
      {"end collection without collection", {0xC0, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, 2, true},
      {"huge size and count saturate",
       {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02},
       0xFFFF,
       true},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportDescriptorLengths lengths = ScanReportDescriptor(c.descriptor);
    EXPECT_EQ(lengths.InputReportByteLength, c.input);
    EXPECT_EQ(lengths.WellFormed, c.wellFormed);
  }
}

TEST(HidReportDescriptor, EveryCutOfTheWiiRemoteDescriptorStaysWithinTheWhole) {
  const Bytes whole = WiiRemoteDescriptor();
  // The first input report (0x20, 6 bytes) ends at byte 112 (24 header + 10 outputs of 8 + 8).
  const Bytes throughFirstInput(whole.begin(), whole.begin() + 112);
  EXPECT_EQ(ScanReportDescriptor(throughFirstInput).InputReportByteLength, 7);
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const ReportDescriptorLengths lengths = ScanReportDescriptor(std::span(whole.data(), cut));
    EXPECT_LE(lengths.InputReportByteLength, 22);
    EXPECT_LE(lengths.OutputReportByteLength, 22);
  }
  // The descriptor ends "95 15 09 01 81 00 C0": cutting after the 95 leaves an item incomplete.
  EXPECT_FALSE(ScanReportDescriptor(std::span(whole.data(), whole.size() - 6)).WellFormed);
  EXPECT_TRUE(ScanReportDescriptor(std::span(whole.data(), whole.size() - 5)).WellFormed);
}

TEST(HidReportDescriptor, RandomBytesGiveLengthsThatOnlyGrowWithMoreBytes) {
  // Each descriptor sits in its own exactly-sized vector, so an overread shows under ASan; and
  // since bytes after a point cannot undo what came before it, a prefix never gives more.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<size_t> size(1, 64);
  for (int round = 0; round < 5000; ++round) {
    Bytes bytes(size(random));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
    const Bytes prefix(bytes.begin(), bytes.begin() + std::uniform_int_distribution<size_t>(
                                                          0, bytes.size())(random));
    const ReportDescriptorLengths whole = ScanReportDescriptor(bytes);
    const ReportDescriptorLengths part = ScanReportDescriptor(prefix);
    ASSERT_LE(part.InputReportByteLength, whole.InputReportByteLength) << round;
    ASSERT_LE(part.OutputReportByteLength, whole.OutputReportByteLength) << round;
    ASSERT_LE(part.FeatureReportByteLength, whole.FeatureReportByteLength) << round;
  }
}

}  // namespace
