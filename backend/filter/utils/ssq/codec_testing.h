// Helpers of the two-zone codec tests, and a property check they share: texts made at random
// from digits, the separators the scanner knows and stray characters never
// crash a reader; a text that is refused gets the game's message with the
// whole text, and one that is read prints a text that reads back to the same
// combination, with its singles all valid.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "backend/filter/utils/buffer_list.h"
#include "backend/filter/utils/codec.h"

namespace tw::filter::utils::ssq::testing {

// The numbers from..to as two digits separated by blanks: "01 02 03".
inline std::string Numbers(int from, int to) {
  std::string s;
  for (int n = from; n <= to; ++n) {
    if (!s.empty()) s += ' ';
    s += static_cast<char>('0' + n / 10);
    s += static_cast<char>('0' + n % 10);
  }
  return s;
}

// The combination of a text that must be read.
inline ByteBuffer MustNew(const Code& code, const std::string& text) {
  auto r = code.New(text);
  EXPECT_TRUE(r.ok()) << text << ": " << r.error().message();
  return r.ok() ? *r : ByteBuffer();
}

// The ranged split of every text's combination gives the bytes of Split for
// ranges from every start to every end in steps (and the whole), writing
// nothing past its range.
inline void CheckRangedSplit(const Code& code, const std::vector<std::string>& texts) {
  const auto len = static_cast<std::size_t>(code.Len());
  for (const std::string& text : texts) {
    const ByteBuffer r = MustNew(code, text);
    BufferList whole;
    code.Split(r, whole);
    ASSERT_EQ(code.SplitSize(r), whole.size()) << text;
    const std::uint64_t n = whole.size();
    const std::uint64_t step = std::max<std::uint64_t>(1, n / 7);
    for (std::uint64_t from = 0; from <= n; from += step) {
      for (std::uint64_t to : {from, std::min(n, from + 1), std::min(n, from + step + 3), n}) {
        std::vector<std::uint8_t> out((to - from) * len + 8, 0xee);
        code.SplitRange(r, from, to, out.data());
        for (std::uint64_t i = from; i < to; ++i) {
          const auto want = whole.Numbers(static_cast<std::size_t>(i));
          ASSERT_TRUE(std::equal(want.begin(), want.end(), out.begin() + static_cast<std::ptrdiff_t>((i - from) * len)))
              << text << " single " << i << " of range " << from << "~" << to;
        }
        for (std::size_t k = (to - from) * len; k < out.size(); ++k) ASSERT_EQ(out[k], 0xee) << text;
      }
    }
  }
}

// frontMax and backMax: the largest number of each zone; half the texts are
// made near those bounds so that many of them are read.
// repeats: the codec reads repeated numbers, so a compound may stand for no
// bet at all; such a combination is only checked for not crashing.
inline void CheckRandomTexts(const Code& code, std::string_view errorPrefix, int frontMax, int backMax,
                             std::uint32_t seed, bool repeats = false) {
  // Separators and stray characters, with a full-width space and a lone
  // continuation byte among them.
  static const std::string kOther[] = {" ", "+", "|", "\t", ",", "  ", "++", "a", "-", "\xe3\x80\x80", "\x80", "\n"};
  std::mt19937 rng(seed);
  auto two = [](std::string& s, unsigned n) {
    s += static_cast<char>('0' + n / 10 % 10);
    s += static_cast<char>('0' + n % 10);
  };
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    if (round % 2 == 0) {
      // A zone of random numbers up to two past its bound, sometimes
      // repeated, then a separator and the other zone.
      for (int zone = 0; zone < 2; ++zone) {
        const int max = zone == 0 ? frontMax : backMax;
        std::vector<unsigned> pool(static_cast<std::size_t>(max + 2));
        for (std::size_t i = 0; i < pool.size(); ++i) pool[i] = static_cast<unsigned>(i + 1);
        std::shuffle(pool.begin(), pool.end(), rng);
        const int count = zone == 0 ? 4 + static_cast<int>(rng() % 9) : static_cast<int>(rng() % 5);
        if (rng() % 20 == 0) pool[1] = pool[0];
        for (int i = 0; i < count; ++i) {
          if (i > 0) text += rng() % 8 == 0 ? "," : " ";
          two(text, pool[static_cast<std::size_t>(i)]);
        }
        if (zone == 0) text += kOther[rng() % 4];
      }
    }
    const int pieces = round % 2 == 0 ? static_cast<int>(rng() % 2) : static_cast<int>(rng() % 60);
    for (int i = 0; i < pieces; ++i) {
      if (rng() % 3 != 0) {
        // Mostly two-digit numbers, some of them out of range or lone digits.
        const unsigned n = rng() % 45;
        if (rng() % 10 != 0) text += static_cast<char>('0' + n / 10);
        text += static_cast<char>('0' + n % 10);
      } else {
        text += kOther[rng() % std::size(kOther)];
      }
    }
    SCOPED_TRACE(text);
    auto r = code.New(text);
    if (!r) {
      EXPECT_EQ(r.error().message(), std::string(errorPrefix) + text);
      continue;
    }
    ++read;
    const std::int64_t bets = code.Count(*r);
    if (repeats && bets == 0) continue;
    ASSERT_GE(bets, 1);
    const std::string printed = code.String(*r);
    auto again = code.New(printed);
    ASSERT_TRUE(again) << printed;
    EXPECT_EQ(code.String(*again), printed);
    EXPECT_EQ(code.Count(*again), bets);
    if (bets <= 2000) {
      BufferList singles;
      code.Split(*r, singles);
      ASSERT_EQ(static_cast<std::int64_t>(singles.size()), bets);
      for (std::size_t i = 0; i < singles.size(); ++i) {
        auto one = code.NewDs(code.String(singles[i]));
        ASSERT_TRUE(one) << code.String(singles[i]);
      }
    }
  }
  // Both paths were taken often enough to mean something.
  EXPECT_GT(read, 100);
  EXPECT_LT(read, 3800);
}

}  // namespace tw::filter::utils::ssq::testing
