/*
 * Builds the digit-group tables and turns a draw into an omission buffer, in which 0 marks a hit
 * key. Both kinds of group dimension reach the counters through Rows(), so Init() only moves the
 * building ahead of the first HitOf(). A bucket name carries the group size, which keeps tables of
 * different sizes apart.
 */
#include "backend/filter/qxc/omit/zu.h"

#include "backend/filter/utils/p5/p5.h"

namespace tw::filter::qxc::omit {

const std::vector<std::array<std::uint8_t, 15>>& GroupTable::Rows() const {
  std::call_once(once_, [this] {
    const utils::p5::code reader(static_cast<std::uint8_t>(N));
    for (const auto& text : Groups) {
      auto g = reader.New(text);
      // Stopping rather than skipping keeps row k equal to key k; keys past the stop stay in Len()
      // but are not hit.
      if (!g) break;
      std::array<std::uint8_t, 15> row{};
      const auto lists = utils::p5::ToDynByteArray(*g);
      for (const auto& l : lists) {
        for (std::uint8_t n : l) {
          if (n < row.size()) ++row[n];
        }
      }
      rows_.push_back(row);
      utils::PutBuffer(*g);
    }
  });
  return rows_;
}

std::string HitDwZu::Bucket() const {
  return "dw.zu." + std::to_string(I) + ".m." + std::to_string(table_.N);
}

OmitBuffer HitDwZu::HitOf(std::span<const std::uint8_t> numbers) const {
  OmitBuffer b = filter::omit::GetOmitBuffer(static_cast<std::size_t>(Len()));
  const auto at = static_cast<std::size_t>(I);
  if (I < 0 || at >= numbers.size() || numbers[at] >= 15) return b;
  const auto& rows = table_.Rows();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k][numbers[at]] > 0) b[k] = 0;
  }
  return b;
}

template <>
std::string HitQZu<4>::Bucket() const {
  return "v2.q4.m." + std::to_string(table_.N);
}
template <>
std::string HitQZu<5>::Bucket() const {
  return "v2.q5.m." + std::to_string(table_.N);
}
template <>
std::string HitQZu<6>::Bucket() const {
  return "v1.q6.m." + std::to_string(table_.N);
}

}  // namespace tw::filter::qxc::omit
