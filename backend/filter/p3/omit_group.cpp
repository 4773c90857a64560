/*
 * Places draws among unordered digit groups and digit sets. The text lists fix the key order: a
 * key is a position in its list, and KeysByCode turns a list into a lookup from direct code to
 * key. Those lookups are function-local statics, built on first use and only read afterwards.
 * SetDim instead scores the draw against every row of its own table.
 */
#include "backend/filter/p3/omit_group.h"

#include <algorithm>
#include <array>

namespace tw::filter::p3 {

using filter::omit::GetOmitBuffer;

namespace {

// Ascending subsets of 0-9 of size n, written out, appended in text order.
void Subsets(int n, int from, std::string& prefix, std::vector<std::string>& out) {
  // Each level starts one digit above the last, so a prefix ascends without repeats. The shared
  // prefix is restored by pop_back before the next digit is tried.
  if (static_cast<int>(prefix.size()) == n) {
    out.push_back(prefix);
    return;
  }
  for (int d = from; d <= 9; ++d) {
    prefix.push_back(static_cast<char>('0' + d));
    Subsets(n, d + 1, prefix, out);
    prefix.pop_back();
  }
}

std::string Text3(int a, int b, int c) { return {static_cast<char>('0' + a), static_cast<char>('0' + b), static_cast<char>('0' + c)}; }

// For every direct code 100 d1 + 10 d2 + d3, the place of its ascending
// text in the list, -1 when the list does not hold it.
std::array<std::int16_t, 1000> KeysByCode(const std::vector<std::string>& list) {
  std::array<std::int16_t, 1000> keys;
  keys.fill(-1);
  for (int code = 0; code < 1000; ++code) {
    std::array<int, 3> d{code / 100, code / 10 % 10, code % 10};
    // Sorting gives all orders of a group one key: 112, 121 and 211 all look up "112".
    std::sort(d.begin(), d.end());
    auto it = std::find(list.begin(), list.end(), Text3(d[0], d[1], d[2]));
    if (it != list.end()) keys[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(it - list.begin());
  }
  return keys;
}

// Like the two shape tests below, this reads three entries unchecked, so HitOf calls Readable
// first.
int CodeOf(std::span<const std::uint8_t> d) { return 100 * d[0] + 10 * d[1] + d[2]; }

bool IsTriple(std::span<const std::uint8_t> d) { return d[0] == d[1] && d[1] == d[2]; }
bool IsGroup6(std::span<const std::uint8_t> d) { return d[0] != d[1] && d[1] != d[2] && d[0] != d[2]; }

// The group keys of every code and the codes per key, built once.
struct ZuTable {
  std::array<std::int16_t, 1000> ids;
  // Must match the length of GroupTexts: 90 groups with a pair plus 120 of three different digits.
  std::array<std::int64_t, 210> idCount{};
};

const ZuTable& Zu() {
  static const ZuTable t = [] {
    ZuTable z;
    z.ids = KeysByCode(GroupTexts());
    for (auto k : z.ids) {
      // Triples have key -1 and are not counted. "112" ends up with 3 codes and "123" with 6.
      if (k >= 0) ++z.idCount[static_cast<std::size_t>(k)];
    }
    return z;
  }();
  return t;
}

const std::array<std::int16_t, 1000>& Zu3Keys() {
  static const std::array<std::int16_t, 1000> t = KeysByCode(Group3Texts());
  return t;
}

}  // namespace

std::vector<std::string> DigitSets(int n) {
  std::vector<std::string> out;
  // Without this test, 0 would yield one empty set.
  if (n < 1 || n > 10) return out;
  std::string prefix;
  Subsets(n, 0, prefix, out);
  return out;
}

std::vector<std::string> DigitPairs() {
  std::vector<std::string> out;
  for (int a = 0; a <= 9; ++a) {
    for (int b = a; b <= 9; ++b) out.push_back({static_cast<char>('0' + a), static_cast<char>('0' + b)});
  }
  return out;
}

std::vector<std::string> GroupTexts() {
  std::vector<std::string> out;
  for (int a = 0; a <= 9; ++a) {
    for (int b = a; b <= 9; ++b) {
      for (int c = b; c <= 9; ++c) {
        // With a <= b <= c, a != c excludes exactly the ten triples.
        if (a != c) out.push_back(Text3(a, b, c));
      }
    }
  }
  return out;
}

std::vector<std::string> Group3Texts() {
  std::vector<std::string> out;
  for (const auto& t : GroupTexts()) {
    // The text is sorted, so equal digits stand side by side and the first and last need no
    // comparison.
    if (t[0] == t[1] || t[1] == t[2]) out.push_back(t);
  }
  return out;
}

std::int64_t HitZu::Num(int k) const {
  return k >= 0 && k < 210 ? Zu().idCount[static_cast<std::size_t>(k)] : 0;
}

OmitBuffer HitZu::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(210);
  // The triple test must come before the lookup: a triple's id is -1, which would turn into a huge
  // index.
  if (!Readable(numbers) || IsTriple(numbers)) return b;
  b[static_cast<std::size_t>(Zu().ids[static_cast<std::size_t>(CodeOf(numbers))])] = 0;
  return b;
}

// Builds the lookup ahead of the first draw.
void HitZu3::Init() const { Zu3Keys(); }

OmitBuffer HitZu3::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(90);
  if (!Readable(numbers)) return b;
  const auto k = Zu3Keys()[static_cast<std::size_t>(CodeOf(numbers))];
  // Triples and groups of three different digits are not in the list, so they mark nothing.
  if (k >= 0) b[static_cast<std::size_t>(k)] = 0;
  return b;
}

OmitBuffer SetDim::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = GetOmitBuffer(static_cast<std::size_t>(Len()));
  if (!Readable(numbers)) return b;
  switch (accept_) {
    case Shape::kAny:
      break;
    case Shape::kNotTriple:
      if (IsTriple(numbers)) return b;
      break;
    case Shape::kGroup3:
      // What is neither a triple nor three different digits has exactly one pair.
      if (IsTriple(numbers) || IsGroup6(numbers)) return b;
      break;
    case Shape::kGroup6:
      if (!IsGroup6(numbers)) return b;
      break;
  }
  // The buffer has Len() slots, so the table must not hold more rows than that.
  const auto& rows = table_.Rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    int score = 0;
    for (std::size_t p = 0; p < 3; ++p) {
      const std::uint8_t c = rows[k][numbers[p]];
      // Scored per position, so a repeated digit counts each time: 1 1 2 against a row holding
      // only 1 scores 2. With counted_ the cell's own value is added instead of 1.
      score += counted_ ? c : (c > 0 ? 1 : 0);
    }
    if (exact_ ? score == need_ : score >= need_) b[k] = 0;
  }
  return b;
}

}  // namespace tw::filter::p3
