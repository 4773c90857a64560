// Test support: the keys a draw hits in a dimension, read off its flag list,
// which must hold one 0-or-1 flag per key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "backend/filter/omit/omit.h"

namespace tw::filter::omit::testing {

// The keys whose flag is 0, ascending; the list goes back to the pool.
inline std::vector<int> Hits(const Hit& m, const std::vector<std::uint8_t>& numbers) {
  auto b = m.HitOf(numbers);
  EXPECT_EQ(b.size(), static_cast<std::size_t>(m.Len())) << m.Bucket();
  std::vector<int> keys;
  for (std::size_t k = 0; k < b.size(); ++k) {
    EXPECT_TRUE(b[k] == 0 || b[k] == 1) << m.Bucket() << " key " << k;
    if (b[k] == 0) keys.push_back(static_cast<int>(k));
  }
  PutOmitBuffer(std::move(b));
  return keys;
}

}  // namespace tw::filter::omit::testing
