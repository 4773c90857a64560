/*
 * Builds the ordered list that pairs each item key with a dimension object that turns draws into
 * hits. Single dimensions are added one by one, and the set families come from loops over the set
 * size n. There n names the item, gives the table its number of positions, picks the digit sets
 * and sets Num, so all four must change together.
 */
#include "backend/filter/p3/omit_models.h"

#include "backend/filter/p3/omit_digits.h"
#include "backend/filter/p3/omit_group.h"
#include "backend/filter/p3/omit_shape.h"

namespace tw::filter::p3 {

std::vector<OmitModel> OmitModels() {
  std::vector<OmitModel> out;
  auto add = [&out](std::string key, std::shared_ptr<const filter::omit::Hit> m) {
    out.push_back({std::move(key), std::move(m)});
  };
  // Keys count positions from 1 and the constructor from 0, so "dw1" reads the first digit.
  add("dw1", std::make_shared<OmitHitDw>(0));
  add("dw2", std::make_shared<OmitHitDw>(1));
  add("dw3", std::make_shared<OmitHitDw>(2));
  add("jbhm", std::make_shared<HitP3>());
  add("hz", std::make_shared<HitP3Hz>());
  add("hz.dx", std::make_shared<HitP3HzDx>());
  add("hm012lu", std::make_shared<HitP3012Lu>());
  add("p3.zdh", std::make_shared<HitP3Big>());
  add("p3.zxh", std::make_shared<HitP3Small>());
  add("hzw", std::make_shared<HitP3HzW>());
  add("pjz", std::make_shared<HitP3Pjz>());
  add("joxt", std::make_shared<HitP3Joxt>());
  add("dxxt", std::make_shared<HitP3Dxxt>());
  add("zhxt", std::make_shared<HitP3Zhxt>());
  add("jhjj", std::make_shared<HitP3Kd>());
  add("jobl", std::make_shared<HitP3Jobl>());
  add("zhbl", std::make_shared<HitP3Zhbl>());
  add("dxbl", std::make_shared<HitP3Dxbl>());
  add("bz", std::make_shared<HitBz>());
  add("c3t", std::make_shared<HitC3t>());
  add("cjo", std::make_shared<HitCJo>());
  add("tlj.c", std::make_shared<HitTljC>());
  add("tlj", std::make_shared<HitTlj>());
  add("zu", std::make_shared<HitZu>());
  // A set's num counts the group combinations one set of n digits covers:
  // with a pair or without for zu, without for zu6, with a pair for Zu3,
  // and every straight arrangement for zx.
  add("zu.2m", std::make_shared<HitZu2m>(2, 10, DigitSets(2)));
  for (int n = 3; n <= 9; ++n) {
    // For n = 4 this is 4 sets of three different digits plus 12 ordered pair-and-single choices,
    // 16 in all.
    add("zu." + std::to_string(n) + "m", std::make_shared<HitZu4m>(n, n * (n - 1) * (n - 2) / 6 + n * (n - 1), DigitSets(n)));
  }
  for (int n = 3; n <= 9; ++n) {
    add("zu6." + std::to_string(n) + "m", std::make_shared<HitZu6m>(n, n * (n - 1) * (n - 2) / 6, DigitSets(n)));
  }
  add("zu3", std::make_shared<HitZu3>());
  add("Zu3.1m", std::make_shared<HitZu3m>(1, 1, DigitSets(1)));
  // Two places can hold a repeated digit, so this size takes the 55 pairs from "00" to "99" where
  // the other sizes take sets.
  add("Zu3.2m", std::make_shared<HitZu3m>(2, 6, DigitPairs()));
  for (int n = 3; n <= 10; ++n) {
    add("Zu3." + std::to_string(n) + "m", std::make_shared<HitZu3m>(n, n * (n - 1), DigitSets(n)));
  }
  add("zx", std::make_shared<HitP3Zx>());
  add("3d.zx2m", std::make_shared<HitP3Zx2M>());
  // Repeats and order both count here: n = 3 gives 27 codes.
  for (int n = 3; n <= 9; ++n) add("zx." + std::to_string(n) + "m", std::make_shared<HitZx4m>(n, n * n * n, DigitSets(n)));
  return out;
}

}  // namespace tw::filter::p3
