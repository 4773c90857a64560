// The seven-position game's group dimensions of the omission store: a key
// per group of digits (a text such as "0123"), hit when the draw's number at
// one position lies in the group (HitDwZu) or when the draw's first four,
// five or six numbers all do (HitQ4Zu, HitQ5Zu, HitQ6Zu). The groups are read
// once, with the five-digit codec set to the group size.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "backend/filter/omit/omit.h"
#include "backend/filter/utils/buffer.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc::omit {

using filter::omit::OmitBuffer;

// The groups' number counts, built once under a guard; shared by the kinds.
class GroupTable {
 public:
  GroupTable(int n, std::vector<std::string> groups) : N(n), Groups(std::move(groups)) {}
  GroupTable(const GroupTable&) = delete;
  GroupTable& operator=(const GroupTable&) = delete;

  int N;                            // numbers per group
  std::vector<std::string> Groups;  // the group texts, in key order

  // One row of 15 counters per group read: counter n = how often n is in
  // the group. The first text the codec refuses ends the table there.
  const std::vector<std::array<std::uint8_t, 15>>& Rows() const;

 private:
  mutable std::once_flag once_;
  mutable std::vector<std::array<std::uint8_t, 15>> rows_;
};

// A group at position I + 1 (0-5).
class HitDwZu : public filter::omit::Hit {
 public:
  HitDwZu(int i, int n, std::int64_t num, std::vector<std::string> groups)
      : I(i), num_(num), table_(n, std::move(groups)) {}
  int I;

  void Init() const { table_.Rows(); }
  std::string Bucket() const override;
  double Cycle(int) const override { return 15000000.0 / static_cast<double>(num_); }
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override;
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return static_cast<int>(table_.Groups.size()); }
  std::int64_t Num(int) const override { return num_; }

 private:
  std::int64_t num_;
  GroupTable table_;
};

// A group that holds the numbers of the first P positions (4, 5 or 6).
template <int P>
class HitQZu : public filter::omit::Hit {
 public:
  HitQZu(int n, std::int64_t num, std::vector<std::string> groups) : num_(num), table_(n, std::move(groups)) {}

  void Init() const { table_.Rows(); }
  std::string Bucket() const override;
  double Cycle(int) const override { return 15000000.0 / static_cast<double>(num_); }
  // Key k is hit when group k's counters for the first P numbers add up to P.
  OmitBuffer HitOf(std::span<const std::uint8_t> numbers) const override {
    OmitBuffer b = filter::omit::GetOmitBuffer(static_cast<std::size_t>(Len()));
    if (numbers.size() < static_cast<std::size_t>(P)) return b;
    const auto& rows = table_.Rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      int sum = 0;
      for (std::size_t p = 0; p < static_cast<std::size_t>(P); ++p) sum += numbers[p] < 15 ? rows[k][numbers[p]] : 0;
      if (sum == P) b[k] = 0;
    }
    return b;
  }
  std::string Key(std::int64_t n) const override { return std::to_string(n); }
  int Len() const override { return static_cast<int>(table_.Groups.size()); }
  std::int64_t Num(int) const override { return num_; }
  // Not offered for these kinds: "implement me".
  tw::Result<int> Index(const utils::ByteBuffer&) const { return tw::Error("implement me"); }

 private:
  std::int64_t num_;
  GroupTable table_;
};

template <>
std::string HitQZu<4>::Bucket() const;
template <>
std::string HitQZu<5>::Bucket() const;
template <>
std::string HitQZu<6>::Bucket() const;

using HitQ4Zu = HitQZu<4>;
using HitQ5Zu = HitQZu<5>;
using HitQ6Zu = HitQZu<6>;

}  // namespace tw::filter::qxc::omit
