// A fixed sequence of numbers for tests that check a sample of generated inputs, so that a
// failure can be repeated: Marsaglia's 32-bit xorshift. A standard engine would serve new
// samples as well; this one keeps the samples these tests have always checked.
#ifndef VQTCLI_TESTS_SUPPORT_XORSHIFT_H
#define VQTCLI_TESTS_SUPPORT_XORSHIFT_H

#include <cstdint>

namespace vqttest {

class Xorshift {
 public:
  explicit Xorshift(std::uint32_t seed) : state_(seed) {}
  std::uint32_t operator()() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

 private:
  std::uint32_t state_;
};

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_XORSHIFT_H
