/*
 * Turns the bytes of one completed read into a RemoteState and puts it to work. HandleInputReport
 * decodes against the previous remote_, stores the result along with its text forms, then lets the
 * mapping and the held-button poll act on it. Since the buffer keeps old bytes between reads,
 * button and accelerometer values are taken only from within the delivered length.
 */
#include <algorithm>

#include "link/LinkedRemote.h"

namespace {
// A length past the buffer can only come from a misbehaving device; never read beyond it.
uint32_t DeliveredLength(const InputReportBuffer& input) {
  return std::min(input.ReportLength, InputReportBuffer::kCapacity);
}

// Two uppercase hexadecimal digits, with a leading zero.
char* WriteHexByte(char* out, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  *out++ = kDigits[byte >> 4];
  *out++ = kDigits[byte & 0x0F];
  return out;
}
}  // namespace

RemoteState DecodeInputReport(const InputReportBuffer& input, const RemoteState& before) {
  using wiimote::ButtonsAccelReport;
  const uint32_t length = DeliveredLength(input);
  // A byte the read did not deliver reads as 0.
  const auto byteAt = [&](size_t offset) -> uint8_t {
    return offset < length ? input.Report[offset] : 0;
  };
  RemoteState state;
  state.reportId = input.Report[0];  // there even when the read gave no byte count
  state.motionReport = state.reportId == wiimote::kReportButtonsAccel ||
                       state.reportId == wiimote::kReportButtonsAccelIr;
  const uint8_t notButtons = state.motionReport ? wiimote::kAccelBitsInButtons : 0;
  // Clamping to 1..3 before taking off the ID byte keeps the unsigned subtraction from wrapping:
  // length 0 gives 0 button bytes, 2 gives 1, 18 gives 2.
  state.buttons.count =
      static_cast<uint8_t>(std::clamp<uint32_t>(length, wiimote::kFirstButtonByte,
                                                wiimote::kFirstButtonByte + wiimote::kButtonBytes) -
                           wiimote::kFirstButtonByte);
  for (uint8_t i = 0; i < state.buttons.count; ++i)
    state.buttons.bytes[i] =
        input.Report[wiimote::kFirstButtonByte + i] & static_cast<uint8_t>(~notButtons);
  if (state.motionReport) {
    // A byte of 130 gives 0; one that was not delivered gives 0 - 130 = -130.
    state.accelX = byteAt(offsetof(ButtonsAccelReport, accelX)) - wiimote::kAccelRest;
    state.accelY = byteAt(offsetof(ButtonsAccelReport, accelY)) - wiimote::kAccelRest;
  } else {
    state.accelX = before.accelX;
    state.accelY = before.accelY;
  }
  return state;
}

void LinkedRemote::SetRemoteState(const RemoteState& state) {
  remote_ = state;
  // Exactly two button bytes at two digits each; no terminator is written, so the strings are
  // assigned by range.
  char text[4];
  char* end = state.reportId ? WriteHexByte(text, *state.reportId) : text;
  LastReportId.assign(text, end);
  end = text;
  for (uint8_t i = 0; i < state.buttons.count; ++i) end = WriteHexByte(end, state.buttons.bytes[i]);
  LastButtons.assign(text, end);
  AccelX = state.accelX;
  AccelY = state.accelY;
}

void LinkedRemote::HandleInputReport(const InputReportBuffer& input) {
  // Counted before ReportDecoded, which recognises the link's first report by comparing this count
  // with reportsAtStart_ + 1.
  ++ReportCount;
  SetRemoteState(DecodeInputReport(input, remote_));
  ProcessReport();
  ReportDecoded();
}
