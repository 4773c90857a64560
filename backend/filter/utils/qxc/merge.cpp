// The merge of the digit codes. The literal join pass compares every pair of
// the set; two codes can only join when they agree outside position p, so
// the pass groups the set by "code with p blanked" (a sort) and scans each
// group in set order, which makes the same joins without the pairwise scan.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "backend/filter/utils/qxc/qxc.h"

namespace tw::filter::utils::qxc {

namespace {

constexpr unsigned kRefuse = 255;    // exactly the numbers 0-7
constexpr unsigned kRefuseV2 = 127;  // exactly 0-6, the seven-position game's last place

// Whether records i and j agree outside position p (bytes at, at + 1), and
// the order that puts such records next to each other, set order among them.
bool BeforeOutside(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t at) {
  if (a.size() != b.size()) return a.size() < b.size();
  const int head = std::memcmp(a.data(), b.data(), at);
  if (head != 0) return head < 0;
  return std::memcmp(a.data() + at + 2, b.data() + at + 2, a.size() - at - 2) < 0;
}
bool SameOutside(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, std::size_t at) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), at) == 0 &&
         std::memcmp(a.data() + at + 2, b.data() + at + 2, a.size() - at - 2) == 0;
}

std::int64_t Pass(FCode& set, int p, bool v2) {
  const std::size_t n = set.List.size();
  const std::size_t at = 2 * static_cast<std::size_t>(p);
  const unsigned refuse = v2 && p == 6 ? kRefuseV2 : kRefuse;
  // The records that have a position p, grouped by what lies outside it.
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (set.List.Numbers(i).size() >= at + 2) order.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t i, std::uint32_t j) {
    const auto a = set.List.Numbers(i), b = set.List.Numbers(j);
    if (SameOutside(a, b, at)) return i < j;
    return BeforeOutside(a, b, at);
  });
  std::int64_t joined = 0;
  std::vector<unsigned> value;
  std::vector<bool> gone;
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from + 1;
    while (to < order.size() && SameOutside(set.List.Numbers(order[from]), set.List.Numbers(order[to]), at)) ++to;
    const std::span<const std::uint32_t> members(order.data() + from, to - from);
    from = to;
    if (members.size() < 2) continue;
    value.assign(members.size(), 0);
    for (std::size_t m = 0; m < members.size(); ++m) value[m] = PositionValue(set.List.Numbers(members[m]), p);
    gone.assign(members.size(), false);
    for (std::size_t a = 0; a < members.size(); ++a) {
      if (gone[a]) continue;
      unsigned A = value[a];
      for (std::size_t b = a + 1; b < members.size(); ++b) {
        if (gone[b]) continue;
        const unsigned B = value[b];
        const unsigned both = A | B;
        if ((A & B) != 0 || both == A || both == B || A == refuse || B == refuse || A == B) continue;
        A = both;
        gone[b] = true;
        set.Delete(members[b]);
        ++joined;
      }
      if (A != value[a]) {
        ByteBuffer r = set.List.Get(members[a]);
        r.B[at] = static_cast<std::uint8_t>(A & 0xff);
        r.B[at + 1] = static_cast<std::uint8_t>(A >> 8);
        r.IsFs = r.IsBin = true;
        set.List.Set(members[a], r);
      }
    }
  }
  set.Flush();
  return joined;
}

void Run(FCode& set, bool v2) {
  if (set.List.size() < 2 || !set.Code) return;
  set.ToBin();
  while (Pass(set, GetBinCodeMinIndex(set), v2) != 0) {
  }
  set.ToDec();
}

}  // namespace

int FBinIndexDiff(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  int found = 0;
  int count = 0;
  for (std::size_t p = 0; 2 * p + 1 < a.size(); ++p) {
    const bool same = 2 * p + 1 < b.size() && a[2 * p] == b[2 * p] && a[2 * p + 1] == b[2 * p + 1];
    if (same) continue;
    if (++count > 1) return -1;
    found = static_cast<int>(p);
  }
  return found;
}

int GetBinCodeMinIndex(const FCode& set) {
  if (set.List.empty()) return 0;
  const std::size_t positions = set.List.Numbers(0).size() / 2;
  int best = 0;
  std::size_t bestCount = 0;
  // Distinct hash values counted in an open-addressed table of at least
  // twice the set's size: no allocation per value.
  std::size_t cap = 16;
  while (cap < 2 * set.List.size()) cap <<= 1;
  std::vector<std::uint64_t> slot(cap);
  std::vector<bool> used(cap);
  std::vector<std::uint8_t> bytes;
  for (std::size_t p = 0; p < positions; ++p) {
    std::fill(used.begin(), used.end(), false);
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < set.List.size(); ++i) {
      const auto b = set.List.Numbers(i);
      bytes.assign(b.begin(), b.end());
      if (bytes.size() >= 2 * p + 2) bytes[2 * p] = bytes[2 * p + 1] = 0;
      const std::uint64_t h = set.Code->Hash(bytes);
      // The codec's packing leaves most bits alike: mixed before it picks a slot.
      std::uint64_t m = h ^ (h >> 31);
      m *= 0x9e3779b97f4a7c15ULL;
      m ^= m >> 29;
      for (std::size_t k = m & (cap - 1);; k = (k + 1) & (cap - 1)) {
        if (!used[k]) {
          used[k] = true;
          slot[k] = h;
          ++distinct;
          break;
        }
        if (slot[k] == h) break;
      }
    }
    if (p == 0 || distinct < bestCount) {
      best = static_cast<int>(p);
      bestCount = distinct;
    }
  }
  return best;
}

std::int64_t mergeByIndex(FCode& set, int p) { return Pass(set, p, false); }
std::int64_t mergeByIndexV2(FCode& set, int p) { return Pass(set, p, true); }

void Merge(FCode& set) { Run(set, true); }
void MergeP5(FCode& set) { Run(set, false); }

}  // namespace tw::filter::utils::qxc
