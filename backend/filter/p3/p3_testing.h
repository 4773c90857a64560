// Test helpers of the three-digit conditions.
#pragma once

#include <cstdint>
#include <vector>

namespace tw::filter::p3::testing {

// The bet 0..999 as its hundreds, tens and units digits.
inline std::vector<std::uint8_t> Of(int v) {
  return {static_cast<std::uint8_t>(v / 100), static_cast<std::uint8_t>(v / 10 % 10), static_cast<std::uint8_t>(v % 10)};
}

}  // namespace tw::filter::p3::testing
