#include "backend/filter/kl8/omit.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/kl8/kl8.h"

namespace tw::filter::kl8 {

namespace {

constexpr std::size_t kDraw = utils::kl8::kDraw;

std::vector<std::uint8_t> DrawPlaces() {
  std::vector<std::uint8_t> p(kDraw);
  std::iota(p.begin(), p.end(), std::uint8_t{0});
  return p;
}

}  // namespace

HitKl8::HitKl8() : NumberDim("kl8_2", utils::kl8::kMax, 0, kDraw, 1, 4.0) {}

HitKl8Em::HitKl8Em() : TupleDim("kl8_2m", utils::kl8::kMax, 2, DrawPlaces(), 3160, 1.0) {}

filter::omit::OmitBuffer HitKl8Em::HitOf(std::span<const std::uint8_t> numbers) const {
  // The pair table knows ascending pairs only, so the draw is read sorted.
  std::array<std::uint8_t, kDraw> sorted{};
  const std::size_t n = std::min(numbers.size(), kDraw);
  std::copy_n(numbers.begin(), n, sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
  return TupleDim::HitOf(std::span<const std::uint8_t>(sorted.data(), n));
}

std::vector<std::string> Code2M(int m, int n) {
  std::vector<std::string> out;
  if (m < 1 || m > n || n > 255) return out;
  std::vector<std::uint8_t> numbers(static_cast<std::size_t>(n));
  std::iota(numbers.begin(), numbers.end(), std::uint8_t{1});
  for (const auto& c : utils::Combinations(numbers, m)) {
    std::string s;
    for (std::uint8_t v : c) {
      if (!s.empty()) s += ' ';
      if (v < 10) s += '0';
      s += std::to_string(v);
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tw::filter::kl8
