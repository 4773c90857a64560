/*
 * Sets up game "dlt" with the shared filter code: first the filter entry for its requests, then
 * one table description passed to the two-zone registration.
 */
#include "backend/filter/dlt/filter.h"

#include <memory>

#include "backend/filter/dlt/hmpp.h"
#include "backend/filter/dlt/kjgl.h"
#include "backend/filter/dlt/values.h"
#include "backend/filter/utils/element.h"

namespace tw::filter::dlt {

namespace u = tw::filter::utils;

void Register() {
  u::RegisterFilter(std::make_shared<Filter>(), {lot::kDlt});
  ssq::TableDesc t;
  t.Game = lot::kDlt;
  // The 7 is five fronts plus two backs, the highest count a single can reach.
  t.CountBig = u::FilterIntAdvNew(u::Feature<&CountBig>{}, 7);
  t.HmPp = [] { return std::unique_ptr<u::Module>(std::make_unique<FilterHmPp>()); };
  t.KjGl = [] { return std::unique_ptr<u::Module>(std::make_unique<FilterKjGl>()); };
  t.FrontMax = u::dlt::kFrontMax;
  t.BackMax = u::dlt::kBackMax;
  t.FrontPick = u::dlt::kFrontPick;
  t.BackPick = u::dlt::kBackPick;
  t.KjGlTab = "";
  // Titles follow place order: places 0-4 are fronts, 5-6 backs.
  t.PlaceTitles = {"前1", "前2", "前3", "前4", "前5", "后1", "后2"};
  ssq::RegisterTable(t);
}

}  // namespace tw::filter::dlt
