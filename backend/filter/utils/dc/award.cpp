/*
 * Turns SP values into money and into the formula text shown beside it, and looks up the SP of a
 * single option. The SPs of a bet are multiplied into one product, the rule's One turns that
 * product into the money of a single bet, and the multiple is applied last. GetJcZqSp answers 1
 * wherever it has no value to give, which leaves a product of SPs unchanged.
 */
#include "backend/filter/utils/dc/award.h"

#include <cmath>
#include <cstdio>

#include "backend/filter/utils/stats/floatf/floatf.h"
#include "libs/utils/parseint.h"

namespace tw::filter::utils::dc {

// The steps stay apart, in this order, in double precision: the published
// amounts depend on exactly this rounding (4.5 gives 5.85, 1.55 gives 2.01).
double Bonus(double p) {
  double v = p * 1.3;
  v = v * 100;
  // Since 0.45 is added and not 0.5, half a cent is dropped: 201.5 becomes 201.95 and is cut to
  // 201.
  v = v + 0.45;
  v = std::trunc(v) / 100;
  return v < 2 ? 2 : v;
}

std::string JoinFixed(std::span<const double> sps, int decimals) {
  std::string out;
  // 309 digits, sign, point and terminator leave 40 decimals; snprintf cuts off anything longer.
  char buf[352];  // room for any double in fixed notation
  for (std::size_t i = 0; i < sps.size(); ++i) {
    if (i > 0) out += '*';
    std::snprintf(buf, sizeof buf, "%.*f", decimals, sps[i]);
    out += buf;
  }
  return out;
}

std::string FormatFloatArray(std::span<const double> sps) { return JoinFixed(sps, 6); }

namespace {

// The option's place in the record's list, or -1 for the list's last place.
int Place(std::string_view option, std::span<const char* const> order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (option == order[i]) return static_cast<int>(i);
  }
  // Unknown options end here too, so they read the list's last value, just as "0" does with kSpf
  // (index 2 of 3).
  return -1;
}

double Pick(const std::vector<double>& list, std::size_t size, int place) {
  if (list.size() != size) return 1;
  return list[place < 0 ? size - 1 : static_cast<std::size_t>(place)];
}

}  // namespace

double AwardFunc::Bonus(std::span<const double> sps, std::int64_t mul) const {
  // Rounding and the minimum apply to one bet before the multiple: under Award(), a product of
  // 1.55 with multiple 10 pays 2.01 * 10 = 20.1.
  return One(floatf::Product(sps)) * static_cast<double>(mul);
}

std::string AwardFunc::Text(std::span<const double> sps, std::int64_t mul) const {
  std::string s = "(";
  s += JoinFixed(sps, Decimals);
  s += Factor;
  s += ") * ";
  s += std::to_string(mul);
  return s;
}

const AwardFunc& Award() {
  // 2 * 0.65 is the 1.3 in Bonus; change both together, or the text no longer matches the money.
  static const AwardFunc rule{&Bonus, 6, " * 2 * 0.65", &Passes()};
  return rule;
}

double GetJcZqSp(const spider::bjlot::SpItem* sp, jc::CodeType play, std::string_view option) {
  if (sp == nullptr) return 1;
  static constexpr const char* kSpf[] = {"3", "1"};
  static constexpr const char* kBqc[] = {"33", "31", "30", "13", "11", "10", "03", "01"};
  static constexpr const char* kCbf[] = {"10", "20", "21", "30", "31", "32", "40", "41", "42", "50",
                                         "51", "52", "90", "00", "11", "22", "33", "99", "01", "02",
                                         "12", "03", "13", "23", "04", "14", "24", "05", "15", "25"};
  switch (play) {
    case jc::kSPF: return Pick(sp->Spf, 3, Place(option, kSpf));
    case jc::kRSP: return Pick(sp->Rsp, 3, Place(option, kSpf));
    case jc::kBQC: return Pick(sp->Bqc, 9, Place(option, kBqc));
    case jc::kCBF: return Pick(sp->Cbf, 31, Place(option, kCbf));
    case jc::kJQS: {
      if (sp->Jqs.size() != 8) return 1;
      // The option is itself the index here, so an unknown one gives 1 and not the last value.
      auto n = libs::utils::ParseInt(option);
      if (!n || *n < 0 || *n >= 8) return 1;
      return sp->Jqs[static_cast<std::size_t>(*n)];
    }
    default: return 1;
  }
}

}  // namespace tw::filter::utils::dc
