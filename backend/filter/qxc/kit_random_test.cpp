// The pattern, ratio and zone conditions prepared with random and mutated
// parameters: a refusal is an error, never a crash or a read outside a
// table; prepared ones judge singles and compounds and answer their verdicts.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "backend/filter/qxc/dxbl.h"
#include "backend/filter/qxc/joxt.h"
#include "backend/filter/qxc/kit_testing.h"
#include "backend/filter/qxc/zone.h"

namespace tw::filter::qxc {
namespace {

namespace json = boost::json;

// Beyond depth 2 only the five scalar cases can be drawn, which ends the recursion: a call at
// depth 0 nests at most three containers.
json::value RandomValue(std::mt19937& rng, int depth) {
  static const char* kKeys[] = {"v", "d", "z", "t", "i", "n", "x"};
  switch (rng() % (depth > 2 ? 5 : 7)) {
    // Gives -3 to 10. The cast comes before the subtraction, which would wrap around in unsigned
    // arithmetic.
    case 0: return static_cast<std::int64_t>(rng() % 14) - 3;
    case 1: return rng() % 2 == 0 ? json::value(nullptr) : json::value(rng() % 2 == 0);
    // Reaches about 4.3e15, far past 32 bits but within 64.
    case 2: return static_cast<std::int64_t>(rng()) * 1000003;
    case 3: return "3分区";
    case 4: return 0.5;
    case 5: {
      json::array a;
      const int n = static_cast<int>(rng() % 9);
      for (int i = 0; i < n; ++i) a.push_back(RandomValue(rng, depth + 1));
      return a;
    }
    default: {
      json::object o;
      const int n = static_cast<int>(rng() % 4);
      // A key drawn twice is overwritten, so the object may hold fewer than n members.
      for (int i = 0; i < n; ++i) o[kKeys[rng() % std::size(kKeys)]] = RandomValue(rng, depth + 1);
      return o;
    }
  }
}

// At each non-empty container it goes one level down in two of three cases and otherwise replaces
// the whole node, so even the root can change its type.
void Mutate(json::value& v, std::mt19937& rng) {
  if (v.is_object() && !v.as_object().empty() && rng() % 3 != 0) {
    auto& o = v.as_object();
    return Mutate((o.begin() + static_cast<std::ptrdiff_t>(rng() % o.size()))->value(), rng);
  }
  if (v.is_array() && !v.as_array().empty() && rng() % 3 != 0) {
    auto& a = v.as_array();
    return Mutate(a[rng() % a.size()], rng);
  }
  v = RandomValue(rng, 1);
}

TEST(KitConditions, RandomParametersNeverCrash) {
  struct Kind {
    utils::ModuleNew ctor;
    std::string valid;
  };
  const std::vector<Kind> kinds = {
      {FilterXtNew(FCount012LXt, {"全部", "0路", "1路", "2路"}, 3), R"({"v":[1,2,0]})"},
      {FilterXtNew(FCountDxXt, {"全部", "大号", "小号"}, 0), R"({"v":[1,2,0,1,1,2,1],"d":true})"},
      {FilterBoolValueNew(utils::CountOdd, 3), R"({"v":[true,false,true,false]})"},
      {FilterZoneNew(std::make_shared<FFilterZone>(1000)), R"({"z":{"i":4,"t":"4分区"},"v":[0,3],"t":["a","b","c","d"]})"},
  };
  // Includes an empty record and bytes such as 255, which would lead far outside a digit table if
  // used unchecked as an index.
  const std::vector<std::vector<std::uint8_t>> singles = {{0, 4, 8}, {9, 9, 9}, {1, 2, 3, 4, 5, 6, 14}, {}, {255, 254, 7}};
  // The fixed seed repeats the same parameters on every run, so a failing round can be reproduced.
  std::mt19937 rng(4132);
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    int prepared = 0;
    for (int round = 0; round < 400; ++round) {
      json::value p = json::parse(kinds[k].valid);
      // Even rounds apply one to three mutations. Of the odd ones, those with round % 5 == 1 (1,
      // 11, 21 and so on) keep the valid text, and the rest are wholly random.
      if (round % 2 == 0) {
        for (int i = 0; i < 1 + round % 3; ++i) Mutate(p, rng);
      } else if (round % 5 != 1) {
        p = RandomValue(rng, 0);
      }
      testing::Prepared m(kinds[k].ctor());
      if (m.Prepare(R"({"m":"k","p":)" + json::serialize(p) + "}")) continue;
      ++prepared;
      for (const auto& b : singles) {
        (void)m.Pass(b);
        (void)m.PassFs(b);
        (void)m.Debug(b);
      }
    }
    // The untouched text accounts for 40 of the 400 rounds, so passing 40 takes at least one
    // altered parameter set that was accepted too.
    EXPECT_GT(prepared, 40) << k;
  }
}

}  // namespace
}  // namespace tw::filter::qxc
