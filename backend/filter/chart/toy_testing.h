// A tiny chart set for the development builds' toy game (99: 3 of 1-10 plus
// 1 of 1-5), so trend tables over a real history can be driven through the
// service before the real chart sets exist. Never registered by the shipped
// service.
//
// Table rows: "hm" (the first zone's numbers, run pass), "jo" (odd:even
// ratio, omission statistics), "lm" (neighbour numbers of the previous
// draw), "spj" (sum against the previous draw, no statistics). Line value:
// "hz" (sum of all four numbers). One menu group "走势" of type 3.
#pragma once

namespace tw::filter::chart::testing {

void RegisterToyChartSet();

}  // namespace tw::filter::chart::testing
