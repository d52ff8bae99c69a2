// Report descriptors of any content, as a device (or a uhid process) may hand to the kernel.
// Beyond "no crash", the lengths are checked against a plain item walk written here, and
// against what any prefix and a few harmless additions must give.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "platform/linux/HidReportDescriptor.h"

namespace {

// The item walk of the HID class definition, kept as direct as possible: short items are a
// prefix byte (size in bits 0-1, with 3 meaning 4 bytes; type in bits 2-3; tag in bits 4-7)
// and their data, little-endian; 0xFE opens a long item with its data size in the next byte.
struct Reference {
  std::array<uint64_t, 3> largest{};  // bytes with the ID byte, per kind; 0 when none
  bool usesIds = false;
  bool wellFormed = true;
};

Reference Walk(std::span<const uint8_t> d) {
  constexpr uint64_t kCap = 0xFFFFull * 8;  // bits: no length goes past 0xFFFF bytes
  struct Globals {
    uint64_t size = 0, count = 0;
    unsigned id = 0;
  };
  Globals g;
  std::vector<Globals> stack;
  std::map<std::pair<int, unsigned>, uint64_t> bits;  // (kind, id) -> bits, capped
  Reference ref;
  size_t i = 0;
  while (i < d.size()) {
    if (d[i] == 0xFE) {
      if (i + 3 > d.size() || i + 3 + d[i + 1] > d.size()) {
        ref.wellFormed = false;
        break;
      }
      i += 3 + d[i + 1];
      continue;
    }
    const unsigned prefix = d[i];
    const size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
    if (i + 1 + n > d.size()) {
      ref.wellFormed = false;
      break;
    }
    uint64_t value = 0;
    for (size_t k = 0; k < n; ++k) value |= uint64_t{d[i + 1 + k]} << (8 * k);
    i += 1 + n;
    const unsigned type = (prefix >> 2) & 3, tag = prefix >> 4;
    if (type == 0) {
      const int kind = tag == 8 ? 0 : tag == 9 ? 1 : tag == 11 ? 2 : -1;
      if (kind < 0) continue;
      uint64_t& b = bits[{kind, g.id}];
      b = std::min(b + std::min(g.size * g.count, kCap), kCap);
    } else if (type == 1) {
      if (tag == 7) g.size = value;
      if (tag == 9) g.count = value;
      if (tag == 8) {
        if (value == 0 || value > 255) {
          ref.wellFormed = false;
          break;
        }
        g.id = static_cast<unsigned>(value);
        ref.usesIds = true;
      }
      if (tag == 10) {
        if (stack.size() >= 32) {
          ref.wellFormed = false;
          break;
        }
        stack.push_back(g);
      }
      if (tag == 11) {
        if (stack.empty()) {
          ref.wellFormed = false;
          break;
        }
        g = stack.back();
        stack.pop_back();
      }
    }
  }
  for (const auto& [key, b] : bits)
    ref.largest[key.first] =
        std::max(ref.largest[key.first], std::min<uint64_t>((b + 7) / 8 + 1, 0xFFFF));
  return ref;
}

std::array<uint16_t, 3> LengthsOf(const ReportDescriptorLengths& r) {
  return {r.InputReportByteLength, r.OutputReportByteLength, r.FeatureReportByteLength};
}

bool Same(const ReportDescriptorLengths& a, const ReportDescriptorLengths& b) {
  return LengthsOf(a) == LengthsOf(b) && a.UsesReportIds == b.UsesReportIds &&
         a.WellFormed == b.WellFormed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> descriptor(data, size);
  const ReportDescriptorLengths lengths = ScanReportDescriptor(descriptor);
  const std::array<uint16_t, 3> got = LengthsOf(lengths);

  // Agreement with the plain walk.
  const Reference ref = Walk(descriptor);
  for (int kind = 0; kind < 3; ++kind)
    FUZZ_CHECK(got[kind] == ref.largest[kind], "kind %d: length %u, the item walk gives %llu", kind,
               got[kind], static_cast<unsigned long long>(ref.largest[kind]));
  FUZZ_CHECK(lengths.UsesReportIds == ref.usesIds, "UsesReportIds %d, walk %d",
             lengths.UsesReportIds, ref.usesIds);
  FUZZ_CHECK(lengths.WellFormed == ref.wellFormed, "WellFormed %d, walk %d", lengths.WellFormed,
             ref.wellFormed);

  // A length counts the ID byte, so a report that exists is at least 1 byte long; a
  // descriptor without main items has none.
  const bool anyMainData = std::any_of(got.begin(), got.end(), [](uint16_t n) { return n > 0; });
  if (size == 0) FUZZ_CHECK(!anyMainData && lengths.WellFormed && !lengths.UsesReportIds, "empty");

  // The scan keeps nothing from one descriptor to the next: the same bytes again give the same.
  FUZZ_CHECK(Same(ScanReportDescriptor(descriptor), lengths), "a second scan differs");

  // Reading is a single pass from the front and lengths only grow: a prefix sees a prefix of
  // the items and can never give more.
  const size_t somewhere = size > 0 ? data[size - 1] % (size + 1) : 0;
  for (const size_t cut : {size / 2, size > 0 ? size - 1 : 0, somewhere}) {
    const ReportDescriptorLengths part = ScanReportDescriptor(descriptor.first(cut));
    const std::array<uint16_t, 3> partLengths = LengthsOf(part);
    for (int kind = 0; kind < 3; ++kind)
      FUZZ_CHECK(partLengths[kind] <= got[kind], "prefix of %zu bytes: kind %d length %u > %u", cut,
                 kind, partLengths[kind], got[kind]);
    FUZZ_CHECK(!part.UsesReportIds || lengths.UsesReportIds, "prefix of %zu uses IDs, whole not",
               cut);
  }

  // Items that carry no length information change nothing: a long item or a local Usage in
  // front, or a whole descriptor that reads to its end followed by a Usage.
  std::vector<uint8_t> bigger = {0xFE, 0x02, 0x00, 0xAA, 0xBB, 0x09, 0x01};
  bigger.insert(bigger.end(), data, data + size);
  FUZZ_CHECK(Same(ScanReportDescriptor(bigger), lengths), "leading long item and Usage changed it");
  if (lengths.WellFormed) {
    std::vector<uint8_t> longer(data, data + size);
    longer.insert(longer.end(), {0x09, 0x01, 0xC0});  // Usage, End Collection
    FUZZ_CHECK(Same(ScanReportDescriptor(longer), lengths), "trailing Usage changed it");
  }
  return 0;
}
