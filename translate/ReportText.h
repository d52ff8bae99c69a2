#pragma once
// The input side works on hexadecimal texts of the reports ("30 0008..."), and cuts them by
// position. These helpers are the two rules of that cutting.
#include <cstdint>
#include <string>

// Characters from 1-based `position` on, at most `length` of them; empty past the end.
inline std::string Piece(const std::string& text, size_t position, size_t length) {
  if (position == 0 || position > text.size()) return {};
  return text.substr(position - 1, length);
}

// Two uppercase hexadecimal digits, with a leading zero.
inline void AppendHexByte(std::string& text, uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0x0F];
}
