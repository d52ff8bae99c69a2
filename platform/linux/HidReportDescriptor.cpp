#include "platform/linux/HidReportDescriptor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint8_t kLongItemPrefix = 0xFE;

enum class ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

namespace MainTag {
constexpr uint8_t kInput = 0x8;
constexpr uint8_t kOutput = 0x9;
constexpr uint8_t kFeature = 0xB;
}  // namespace MainTag

namespace GlobalTag {
constexpr uint8_t kReportSize = 0x7;
constexpr uint8_t kReportId = 0x8;
constexpr uint8_t kReportCount = 0x9;
constexpr uint8_t kPush = 0xA;
constexpr uint8_t kPop = 0xB;
}  // namespace GlobalTag

// Linux itself allows only 4 levels; a little more room costs nothing and keeps odd but working
// descriptors readable, while a hostile one cannot make the stack grow without bound.
constexpr size_t kMaxPushDepth = 32;

// No length can exceed 0xFFFF bytes, so counting bits beyond that only risks overflow.
constexpr uint64_t kMaxCountedBits = 0xFFFFull * 8;

struct Item {
  ItemType type = ItemType::Main;
  uint8_t tag = 0;
  uint32_t data = 0;
};

enum class ReadStatus { Item, End, CutShort };

class ItemCursor {
 public:
  explicit ItemCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Long items carry nothing that matters for report lengths, so they are stepped over here.
  ReadStatus Next(Item& item) {
    while (pos_ < bytes_.size() && bytes_[pos_] == kLongItemPrefix) {
      if (!SkipLongItem()) return ReadStatus::CutShort;
    }
    if (pos_ >= bytes_.size()) return ReadStatus::End;
    return ReadShortItem(item) ? ReadStatus::Item : ReadStatus::CutShort;
  }

 private:
  size_t Remaining() const { return bytes_.size() - pos_; }

  bool SkipLongItem() {
    if (Remaining() < 3) return false;
    const size_t dataSize = bytes_[pos_ + 1];
    if (Remaining() - 3 < dataSize) return false;
    pos_ += 3 + dataSize;
    return true;
  }

  bool ReadShortItem(Item& item) {
    const uint8_t prefix = bytes_[pos_];
    const size_t sizeCode = prefix & 0x3;
    const size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
    if (Remaining() - 1 < dataSize) return false;
    item.type = static_cast<ItemType>((prefix >> 2) & 0x3);
    item.tag = prefix >> 4;
    item.data = LittleEndian(pos_ + 1, dataSize);
    pos_ += 1 + dataSize;
    return true;
  }

  uint32_t LittleEndian(size_t from, size_t count) const {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint32_t{bytes_[from + i]} << (8 * i);
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Bits declared per report ID for one kind of report (input, output or feature).
class ReportSizes {
 public:
  void Add(uint8_t reportId, uint64_t bits) {
    present_[reportId] = true;
    bits_[reportId] = std::min(bits_[reportId] + bits, kMaxCountedBits);
  }

  uint16_t LargestWithIdByte() const {
    uint64_t largest = 0;
    bool any = false;
    for (size_t id = 0; id < bits_.size(); ++id) {
      if (!present_[id]) continue;
      any = true;
      largest = std::max(largest, (bits_[id] + 7) / 8 + 1);
    }
    return any ? static_cast<uint16_t>(std::min<uint64_t>(largest, 0xFFFF)) : 0;
  }

 private:
  std::array<uint64_t, 256> bits_{};
  std::array<bool, 256> present_{};
};

struct GlobalState {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

class LengthParser {
 public:
  // Returns false when the item cannot be followed and parsing has to stop.
  bool Apply(const Item& item) {
    switch (item.type) {
      case ItemType::Main:
        ApplyMain(item);
        return true;
      case ItemType::Global:
        return ApplyGlobal(item);
      default:
        return true;  // local items (usages, strings) do not change report lengths
    }
  }

  ReportDescriptorLengths Result(bool wellFormed) const {
    ReportDescriptorLengths result;
    result.InputReportByteLength = input_.LargestWithIdByte();
    result.OutputReportByteLength = output_.LargestWithIdByte();
    result.FeatureReportByteLength = feature_.LargestWithIdByte();
    result.UsesReportIds = usesReportIds_;
    result.WellFormed = wellFormed;
    return result;
  }

 private:
  void ApplyMain(const Item& item) {
    ReportSizes* sizes = SizesFor(item.tag);
    if (sizes == nullptr) return;  // collections and undefined main tags carry no data bits
    const uint64_t bits = uint64_t{state_.reportSize} * state_.reportCount;
    sizes->Add(state_.reportId, std::min(bits, kMaxCountedBits));
  }

  ReportSizes* SizesFor(uint8_t mainTag) {
    switch (mainTag) {
      case MainTag::kInput:
        return &input_;
      case MainTag::kOutput:
        return &output_;
      case MainTag::kFeature:
        return &feature_;
      default:
        return nullptr;
    }
  }

  bool ApplyGlobal(const Item& item) {
    switch (item.tag) {
      case GlobalTag::kReportSize:
        state_.reportSize = item.data;
        return true;
      case GlobalTag::kReportCount:
        state_.reportCount = item.data;
        return true;
      case GlobalTag::kReportId:
        return SetReportId(item.data);
      case GlobalTag::kPush:
        return Push();
      case GlobalTag::kPop:
        return Pop();
      default:
        return true;  // usage page, logical/physical ranges, units: no effect on lengths
    }
  }

  bool SetReportId(uint32_t id) {
    // ID 0 is reserved for "no ID" and IDs are one byte; Windows and Linux both reject others.
    if (id == 0 || id > 0xFF) return false;
    state_.reportId = static_cast<uint8_t>(id);
    usesReportIds_ = true;
    return true;
  }

  bool Push() {
    if (stack_.size() >= kMaxPushDepth) return false;
    stack_.push_back(state_);
    return true;
  }

  bool Pop() {
    if (stack_.empty()) return false;
    state_ = stack_.back();
    stack_.pop_back();
    return true;
  }

  GlobalState state_;
  std::vector<GlobalState> stack_;
  ReportSizes input_;
  ReportSizes output_;
  ReportSizes feature_;
  bool usesReportIds_ = false;
};

}  // namespace

ReportDescriptorLengths ScanReportDescriptor(std::span<const uint8_t> descriptor) {
  ItemCursor cursor(descriptor);
  LengthParser parser;
  Item item;
  for (;;) {
    switch (cursor.Next(item)) {
      case ReadStatus::End:
        return parser.Result(true);
      case ReadStatus::CutShort:
        return parser.Result(false);
      case ReadStatus::Item:
        if (!parser.Apply(item)) return parser.Result(false);
        break;
    }
  }
}
