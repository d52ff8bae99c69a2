#include <algorithm>

#include "link/RemoteLink.h"
#include "translate/ReportText.h"

namespace {
// Reads a piece of the report text as hexadecimal, as "0x" + piece converts: an empty piece is 0.
int32_t HexPieceValue(const std::string& piece) {
  int32_t value = 0;
  for (char c : piece) value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
  return value;
}

// A length past the buffer can only come from a misbehaving device; never read beyond it.
uint32_t DeliveredLength(const InputReportBuffer& input) {
  return std::min(input.ReportLength, InputReportBuffer::kCapacity);
}

std::string BuildReportText(const InputReportBuffer& input) {
  const uint32_t length = DeliveredLength(input);
  std::string text;
  text.reserve(3 + 2 * length);
  AppendHexByte(text, input.Report[0]);
  text += ' ';
  for (uint32_t i = 1; i < length; ++i) AppendHexByte(text, input.Report[i]);
  return text;
}

// The core-button bytes that arrived, as hexadecimal text, with the bits in `notButtons` cleared.
std::string ButtonText(const InputReportBuffer& input, uint8_t notButtons) {
  const uint32_t end =
      std::min(DeliveredLength(input), wiimote::kFirstButtonByte + wiimote::kButtonBytes);
  std::string text;
  for (uint32_t i = wiimote::kFirstButtonByte; i < end; ++i)
    AppendHexByte(text, input.Report[i] & static_cast<uint8_t>(~notButtons));
  return text;
}
}  // namespace

void RemoteLink::HandleInputReport(const InputReportBuffer& input) {
  ++ReportCount;
  const std::string reportText = BuildReportText(input);
  LastReportId = Piece(reportText, 1, 2);
  const bool motionReport = LastReportId == "31" || LastReportId == "33";
  if (motionReport) {
    AccelX = HexPieceValue(Piece(reportText, 8, 2)) - wiimote::kAccelRest;
    AccelY = HexPieceValue(Piece(reportText, 10, 2)) - wiimote::kAccelRest;
  }
  LastButtons = ButtonText(input, motionReport ? wiimote::kAccelBitsInButtons : 0);
  ProcessReport();
  ReportDecoded();
}
