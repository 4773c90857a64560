/*
 * Builds 16-byte identifiers and prints them as hyphenated hex text. Both makers draw from one
 * random source per thread, fill a byte array, stamp the version and variant bits into it and hand
 * it to format. The time-based maker also shares its last clock value between threads under a
 * mutex, while its node and clock sequence are drawn once and then kept.
 */
#include "frontend/core/utils/uuid.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace tw::ui::utils {

namespace {

// The generator is seeded from the system's random device on a thread's first call and then
// belongs to that thread, so drawing needs no lock.
std::uint64_t randomBits() {
  thread_local std::mt19937_64 gen([] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }());
  return gen();
}

std::string format(const std::array<std::uint8_t, 16>& b) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits; 32 digits and 4
    // hyphens fill the reserved 36.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(hex[b[i] >> 4]);
    s.push_back(hex[b[i] & 15]);
  }
  return s;
}

}  // namespace

std::string uuidV1() {
  // 100-ns intervals between 1582-10-15 and 1970-01-01.
  constexpr std::uint64_t kGregorianOffset = 0x01B21DD213814000ULL;
  // Guards last: without it two threads could read the same value and hand out one tick twice.
  static std::mutex mu;
  static std::uint64_t last = 0;
  // The mask keeps 48 bits, and the added bit is the lowest of the first node byte, which marks a
  // multicast address.
  static const std::uint64_t node = (randomBits() & 0xFFFFFFFFFFFFULL) | 0x010000000000ULL;
  static const std::uint16_t clockSeq = static_cast<std::uint16_t>(randomBits() & 0x3FFF);
  std::uint64_t t;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    t = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) +
        kGregorianOffset;
    // Several records made within one tick still get distinct texts.
    if (t <= last) t = last + 1;
    // If the clock is set back, t counts on from last by one until the clock has caught up.
    last = t;
  }
  std::array<std::uint8_t, 16> b{};
  const auto low = static_cast<std::uint32_t>(t & 0xFFFFFFFF);
  const auto mid = static_cast<std::uint16_t>((t >> 32) & 0xFFFF);
  // The top 12 time bits sit below the version digit 1.
  const auto high = static_cast<std::uint16_t>(((t >> 48) & 0x0FFF) | 0x1000);
  b[0] = static_cast<std::uint8_t>(low >> 24);
  b[1] = static_cast<std::uint8_t>(low >> 16);
  b[2] = static_cast<std::uint8_t>(low >> 8);
  b[3] = static_cast<std::uint8_t>(low);
  b[4] = static_cast<std::uint8_t>(mid >> 8);
  b[5] = static_cast<std::uint8_t>(mid);
  b[6] = static_cast<std::uint8_t>(high >> 8);
  b[7] = static_cast<std::uint8_t>(high);
  // Six sequence bits follow the fixed variant bits 10, so this byte lies between 0x80 and 0xBF.
  b[8] = static_cast<std::uint8_t>(((clockSeq >> 8) & 0x3F) | 0x80);
  b[9] = static_cast<std::uint8_t>(clockSeq);
  for (int i = 0; i < 6; ++i) b[10 + i] = static_cast<std::uint8_t>(node >> (8 * (5 - i)));
  return format(b);
}

std::string uuidV4() {
  std::array<std::uint8_t, 16> b{};
  const std::uint64_t hi = randomBits(), lo = randomBits();
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<std::uint8_t>(hi >> (8 * i));
    b[8 + i] = static_cast<std::uint8_t>(lo >> (8 * i));
  }
  // Stamped after the random fill, which would overwrite it otherwise: version 4 takes four bits
  // and the variant two, leaving 122 random ones.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return format(b);
}

}  // namespace tw::ui::utils
