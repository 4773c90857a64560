// The omission dimensions of "kl8" (game 22): the single numbers 1-80 and
// the pairs of numbers, keyed in the order of Code2M(2, 80): (1, 2) is key 0,
// (79, 80) key 3159. A draw's first 20 numbers are read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/ssq/omit/omit.h"

namespace tw::filter::kl8 {

// Key k is the number k + 1; every key reports cycle 4 and number 1.
class HitKl8 : public ssq::omit::NumberDim {
 public:
  HitKl8();
};

// Key k is the k-th pair a < b of 1-80; every key reports cycle 1 and number
// 3160. A draw that is not ascending still hits the pairs of its numbers
// (each pair taken smaller first); a repeated number pairs with nothing.
class HitKl8Em : public ssq::omit::TupleDim {
 public:
  HitKl8Em();
  filter::omit::OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
};

// Every combination of m of the numbers 1..n in lexicographic order, each
// written '01 02 03'; empty when m < 1 or m > n (n at most 255).
std::vector<std::string> Code2M(int m, int n);

}  // namespace tw::filter::kl8
