// The merge of the digit codes. The literal join pass compares every pair of
// the set; two codes can only join when they agree outside position p, so
// the pass groups the set by "code with p blanked" and scans each group in
// set order, which makes the same joins in linear time.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "backend/filter/utils/qxc/qxc.h"

namespace tw::filter::utils::qxc {

namespace {

constexpr unsigned kRefuse = 255;    // exactly the numbers 0-7
constexpr unsigned kRefuseV2 = 127;  // exactly 0-6, the seven-position game's last place

std::int64_t Pass(FCode& set, int p, bool v2) {
  const std::size_t n = set.List.size();
  const std::size_t at = 2 * static_cast<std::size_t>(p);
  const unsigned refuse = v2 && p == 6 ? kRefuseV2 : kRefuse;
  std::unordered_map<std::string, std::vector<std::uint32_t>> groups;
  groups.reserve(n);
  std::string key;
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = set.List.Numbers(i);
    if (b.size() < at + 2) continue;  // no position p: nothing to join it with
    key.assign(reinterpret_cast<const char*>(b.data()), b.size());
    key[at] = key[at + 1] = 0;
    groups[key].push_back(static_cast<std::uint32_t>(i));
  }
  std::int64_t joined = 0;
  for (auto& [k, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<unsigned> value(members.size());
    for (std::size_t m = 0; m < members.size(); ++m) value[m] = PositionValue(set.List.Numbers(members[m]), p);
    std::vector<bool> gone(members.size(), false);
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
  std::unordered_set<std::uint64_t> seen;
  std::vector<std::uint8_t> bytes;
  for (std::size_t p = 0; p < positions; ++p) {
    seen.clear();
    for (std::size_t i = 0; i < set.List.size(); ++i) {
      const auto b = set.List.Numbers(i);
      bytes.assign(b.begin(), b.end());
      if (bytes.size() >= 2 * p + 2) bytes[2 * p] = bytes[2 * p + 1] = 0;
      seen.insert(set.Code->Hash(bytes));
    }
    if (p == 0 || seen.size() < bestCount) {
      best = static_cast<int>(p);
      bestCount = seen.size();
    }
  }
  return best;
}

std::int64_t mergeByIndex(FCode& set, int p) { return Pass(set, p, false); }
std::int64_t mergeByIndexV2(FCode& set, int p) { return Pass(set, p, true); }

void Merge(FCode& set) { Run(set, true); }
void MergeP5(FCode& set) { Run(set, false); }

}  // namespace tw::filter::utils::qxc
