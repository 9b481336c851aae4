/*
 * Takes two kinds of line apart by comparing their literal parts at computed offsets and scanning
 * digit runs backwards. Both parsers give nullopt at the first mismatch and return the variable
 * parts as text, so leading zeros survive and no number can overflow.
 */
#include "sim/device/status_lines.h"

#include <cstddef>

namespace vqtsim {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks `at` against the size before subtracting, so the unsigned difference cannot wrap.
bool HasAt(const std::string& text, std::size_t at, const char* part, std::size_t size) {
  return text.size() >= at && text.size() - at >= size && text.compare(at, size, part) == 0;
}

// The start of the run of digits that ends at `end` (exclusive); `end` when there is none.
std::size_t DigitRunStart(const std::string& text, std::size_t begin, std::size_t end) {
  while (end > begin && IsDigit(text[end - 1])) --end;
  return end;
}

}  // namespace

std::optional<std::string> ParseBoardTypeLine(const std::string& line) {
  static const char kHead[] = "status.device_info.slot[";
  static const char kTail[] = "].board_type";
  constexpr std::size_t kHeadSize = sizeof(kHead) - 1;
  constexpr std::size_t kTailSize = sizeof(kTail) - 1;
  // The length test comes first because line.size() - kTailSize would wrap on a shorter line.
  if (line.size() < kHeadSize + kTailSize || !HasAt(line, 0, kHead, kHeadSize) ||
      !HasAt(line, line.size() - kTailSize, kTail, kTailSize)) {
    return std::nullopt;
  }
  const std::size_t begin = kHeadSize;
  const std::size_t end = line.size() - kTailSize;
  const std::size_t digits = begin < end && line[begin] == '-' ? begin + 1 : begin;
  // An empty SLOT or a lone "-" leaves digits == end. Otherwise the run must reach back to
  // `digits`: "1a2" fails, as its run starts at the 2.
  if (digits == end || DigitRunStart(line, digits, end) != digits) return std::nullopt;
  return line.substr(begin, end - begin);
}

std::optional<InputStatusPath> ParseInputStatusLine(const std::string& line) {
  static const char kHead[] = "status.";
  static const char kMiddle[] = ".input_";
  constexpr std::size_t kHeadSize = sizeof(kHead) - 1;
  constexpr std::size_t kMiddleSize = sizeof(kMiddle) - 1;
  if (!HasAt(line, 0, kHead, kHeadSize)) return std::nullopt;
  // From the end: the input digits, ".input_", the slot digits; the board is what is left.
  const std::size_t input = DigitRunStart(line, kHeadSize, line.size());
  if (input == line.size() || input - kHeadSize < kMiddleSize) return std::nullopt;
  const std::size_t middle = input - kMiddleSize;
  if (!HasAt(line, middle, kMiddle, kMiddleSize)) return std::nullopt;
  // For "status.sio01.input_2", input is 19, middle 12 and slot 10, which gives "sio", "01" and
  // "2".
  const std::size_t slot = DigitRunStart(line, kHeadSize, middle);
  if (slot == middle || slot == kHeadSize) return std::nullopt;
  // Stops short of BOARD's last byte, at slot - 1, where a line break is accepted.
  for (std::size_t i = kHeadSize; i + 1 < slot; ++i) {
    if (line[i] == '\n' || line[i] == '\r') return std::nullopt;
  }
  return InputStatusPath{line.substr(kHeadSize, slot - kHeadSize), line.substr(slot, middle - slot),
                         line.substr(input)};
}

}  // namespace vqtsim
