// The condition tree, request envelopes, replies and module lists as the
// workspace writes and reads them; the shared ranges and the history query.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <unordered_set>

#include "frontend/core/models/filter/requests.h"
#include "frontend/core/models/query/query_item.h"
#include "frontend/core/utils/json.h"
#include "frontend/core/utils/uuid.h"

namespace tw::ui::filter {
namespace {

// Builds a map from a JSON literal; the top level must be an object. The result is returned by
// value, so it outlives the parsed document.
json::object obj(std::string_view text) { return utils::parseJson(text).as_object(); }
// Records are compared as text, which makes the order of the keys part of what these tests check.
std::string js(const json::object& o) { return utils::toJson(o); }

// An "e" key appears as soon as either the flag or the range differs from the null tolerance; the
// cases set one of them at a time.
TEST(ConditionRecords, KeysWrittenAndLeftOut) {
  Params p = Params::empty("hz");
  EXPECT_EQ(p.toJson(), R"({"m":"hz","p":null,"i":{"t":""},"d":false})");

  Error on{true, RangeInt::zero()};
  EXPECT_EQ(js(on.toMap()), R"({"c":true})");
  // The flag is off but 1~2 is not the zero range, so "r" is written and the tolerance does not
  // count as null.
  Error off{false, RangeInt::def(1, 2)};
  EXPECT_EQ(js(off.toMap()), R"({"r":{"n":1,"x":2},"c":false})");
  EXPECT_FALSE(off.isNull());
  p.e = off;
  EXPECT_EQ(p.toJson(), R"({"m":"hz","p":null,"i":{"t":""},"d":false,"e":{"r":{"n":1,"x":2},"c":false}})");
  p.e = on;  // checking on is not the null tolerance either
  EXPECT_EQ(p.toJson(), R"({"m":"hz","p":null,"i":{"t":""},"d":false,"e":{"c":true}})");

  // The literal without "r" must give the same value as the default-built one, so both have to
  // change together.
  EXPECT_EQ(js(Error::fromJson().toMap()), js(Error::zero().toMap()));
  EXPECT_TRUE(Error::fromJson().isNull());
}

TEST(ConditionRecords, ReadingFillsDefaultsAndMakesNewUids) {
  // Both nodes come from one map, so the difference in uid below can only come from the read
  // itself.
  const auto m = obj(R"({"m":"sjzs"})");
  Params a = Params::fromMap(m), b = Params::fromMap(m);
  EXPECT_EQ(a.m, "sjzs");
  EXPECT_TRUE(a.p.is_null());
  EXPECT_EQ(a.i.t, "");
  EXPECT_FALSE(a.d);
  EXPECT_FALSE(a.e.check);
  EXPECT_EQ(a.e.range, RangeInt::zero());
  EXPECT_NE(a.uid, b.uid);
  // The 1 opening the third group is the UUID version, and [89ab] opening the fourth is the
  // variant.
  EXPECT_TRUE(std::regex_match(a.uid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a.uid;
  // The uid was checked just above, yet it must not show up in the written text.
  EXPECT_EQ(a.toJson(), R"({"m":"sjzs","p":null,"i":{"t":""},"d":false})");

  // A stored group reads back with its members and tolerance untouched.
  const auto group = obj(
      R"({"m":"","p":[{"m":"hz","p":{"v":[1]},"i":{"t":"和值"},"d":true,"e":{"c":true}}],"i":{"t":"组1"},"d":false,"e":{"r":{"n":0,"x":1},"c":true}})");
  // The comparison is textual, so the stored group lists its keys in the order toMap writes them.
  // The inner condition travels through "p" as raw JSON, while the outer tolerance is really
  // parsed and rebuilt.
  EXPECT_EQ(Params::fromMap(group).toJson(), js(group));
}

TEST(ConditionRecords, WrongTypesFailTheRead) {
  // Each text breaks one key, from the top level down into the tolerance's range. There is no
  // coercion: 1 is not a bool, "true" is not a bool, and 1.5 is not an integer.
  for (const char* text : {R"({"m":1})", R"({"d":"true"})", R"({"i":"t"})", R"({"i":{"t":3}})", R"({"e":true})",
                           R"({"e":{"c":1}})", R"({"e":{"r":{"n":1.5}}})", R"({"e":{"r":[1,2]}})"}) {
    EXPECT_THROW(Params::fromMap(obj(text)), utils::TypeError) << text;
  }
  // Unknown keys are passed over; nulls read as the defaults.
  EXPECT_EQ(Params::fromMap(obj(R"({"m":null,"p":null,"i":null,"d":null,"e":null,"x":[1]})")).toJson(),
            R"({"m":"","p":null,"i":{"t":""},"d":false})");
}

TEST(RequestRecords, FileCodeResultAndModuleList) {
  FileCode lines;
  lines.c = {"01 02 03 04 05 06+07"};
  EXPECT_EQ(lines.toJson(), R"({"c":["01 02 03 04 05 06+07"]})");
  // Filled by position in the order c, f, b, v. The empty list is still written as [], unlike the
  // three texts, which vanish when empty.
  FileCode all{{}, "k", "b", "v"};
  EXPECT_EQ(all.toJson(), R"({"c":[],"f":"k","b":"b","v":"v"})");
  // The unknown "k" is neither an error nor kept: it is gone when the record is written again.
  EXPECT_EQ(FileCode::fromMap(obj(R"({"c":["a"],"f":"x","k":"ignored"})")).toJson(), R"({"c":["a"],"f":"x"})");
  EXPECT_THROW(FileCode::fromMap(obj(R"({"c":[1]})")), utils::TypeError);

  // "of" and "rc" are not fields of the record, so they are passed over, while the absent "ono"
  // and "key" fall back to 0 and an empty text.
  auto r = FilterResult::fromMap(obj(R"({"no":2,"co":["a","b"],"of":0,"rc":[]})"));
  EXPECT_EQ(r.ono, 0);
  EXPECT_EQ(r.key, "");
  EXPECT_EQ(js(r.toMap()), R"({"ono":0,"key":"","no":2,"co":["a","b"]})");
  // In turn: "no" missing, "no" null, "co" missing, "no" as text, "co" as a single text. A null
  // required key fails just like a missing one.
  for (const char* bad : {R"({"co":[]})", R"({"no":null,"co":[]})", R"({"no":1})", R"({"no":"1","co":[]})",
                          R"({"no":1,"co":"a"})"}) {
    EXPECT_THROW(FilterResult::fromMap(obj(bad)), utils::TypeError) << bad;
  }

  // Covers both early returns of fromJson: the parsed null, and text that is blank after trimming.
  for (const char* empty : {"null", "", " \n"}) {
    auto l = ModuleInfoList::fromJson(empty);
    EXPECT_TRUE(l.g.empty() && l.i.empty()) << empty;
  }
  auto l = ModuleInfoList::fromJson(
      R"({"g":[{"k":"","h":{"n":"条件组","m":"","t":""},"w":0}],"i":[{"k":"hz","h":{"n":"和值","m":"m","t":"常规","a":"和"},"w":5,"c":{"r":{"n":0,"x":188}}}]})");
  ASSERT_EQ(l.g.size(), 1u);
  EXPECT_EQ(l.g[0].h.avatar, "条件组");  // the name stands in for a missing short label
  EXPECT_TRUE(l.g[0].c.is_null());
  EXPECT_EQ(l.i[0].toJson(),
            R"({"k":"hz","h":{"n":"和值","m":"m","t":"常规","a":"和"},"w":5,"c":{"r":{"n":0,"x":188}}})");
  // With neither a short label nor a name to borrow from, the avatar becomes a question mark.
  EXPECT_EQ(chart::FuncHelp::fromMap(obj(R"({"n":"","m":"","t":""})")).avatar, "?");
  // In turn: no "i", a module without "h", a help without "m", a "w" of 5.0, a top level that is
  // no object, and broken JSON. The last one fails in the parser rather than in a record's read,
  // so the loop accepts any exception.
  for (const char* bad : {R"({"g":[]})", R"({"g":[],"i":[{"k":"hz","w":5}]})",
                          R"({"g":[],"i":[{"k":"hz","h":{"n":"和值","t":""},"w":5}]})",
                          R"({"g":[],"i":[{"k":"hz","h":{"n":"和值","m":"","t":""},"w":5.0}]})", "[1]", "{"}) {
    EXPECT_ANY_THROW(ModuleInfoList::fromJson(bad)) << bad;
  }
}

TEST(RequestRecords, Bodies) {
  Params cond = Params::empty("hz");
  cond.p = json::object{{"v", json::array{1, 2}}, {"d", false}};
  Params group = Params::empty("");
  // A group keeps its conditions as already written maps, so later changes to cond would not reach
  // it.
  group.p = json::array{cond.toMap()};
  FilterParams run;
  run.co = "01 02 03 04 05 06 07+08";
  // The root is itself a node with an empty key, which gives three levels in the expected body:
  // root, group, then the "hz" condition.
  run.cn = runRoot({group});
  run.fi = runSource("", "", 0);
  run.ss = 2024100;
  EXPECT_EQ(runRequest(run).toJson(),
            R"({"m":"f","p":{"co":"01 02 03 04 05 06 07+08","cn":{"m":"","p":[{"m":"","p":[{"m":"hz","p":{"v":[1,2],"d":false},"i":{"t":""},"d":false}],"i":{"t":""},"d":false}],"i":{"t":""},"d":false},"fi":{"c":[]},"sp":"","od":"","ss":2024100},"i":{"t":""},"d":false})");
  // With 0 as the last argument the key "K" is left out; with 5, on the next line, it is written
  // as "f".
  EXPECT_EQ(runSource("B", "K", 0).toJson(), R"({"c":[],"b":"B"})");
  EXPECT_EQ(runSource("B", "K", 5).toJson(), R"({"c":[],"f":"K","b":"B"})");

  // The copy still carries the whole condition tree, but the expected bet body has a root whose
  // "p" is null: betRequest does not send the conditions.
  FilterParams bet = run;
  bet.fi = betSource(false, "B", "");
  EXPECT_EQ(betRequest(bet).toJson(),
            R"({"m":"b","p":{"co":"01 02 03 04 05 06 07+08","cn":{"m":"","p":null,"i":{"t":""},"d":false},"fi":{"c":[],"b":"B"},"sp":"","od":"","ss":2024100},"i":{"t":""},"d":false})");
  // With true as the first argument neither "B" nor "K" reaches the source, and only the empty
  // list remains.
  EXPECT_EQ(betSource(true, "B", "K").toJson(), R"({"c":[]})");

  EXPECT_EQ(codePageRequest("k", 10, 20).toJson(), R"({"m":"c","p":{"f":"k","o":10,"c":20},"i":{"t":""},"d":false})");
  // "t" is written only when the fourth argument is given; the call above leaves it out.
  EXPECT_EQ(js(codePageRequest("k", 0, 0, "txt").p.as_object()), R"({"f":"k","o":0,"c":0,"t":"txt"})");
  EXPECT_EQ(openRequest({"a", "b"}, "/x.txt").toJson(),
            R"({"m":"o","p":{"fi":{"c":["a","b"],"f":"/x.txt"}},"i":{"t":""},"d":false})");
  EXPECT_EQ(filterRoute(utils::ID::IdSsq), "/v1/tools/filter/2");
  EXPECT_EQ(moduleRoute(utils::ID::IdKl8), "/v1/tools/filter/22/module");

  // The payload reads back as written.
  EXPECT_EQ(js(FilterParams::fromMap(run.toMap()).toMap()), js(run.toMap()));
}

TEST(RequestRecords, FilterCodeNamesTheGameByMember) {
  FilterCode c{utils::ID::IdDlt, 2024001, "01 02"};
  EXPECT_EQ(c.toJson(), R"({"c":"01 02","i":2024001,"lt":"IdDlt"})");
  auto back = FilterCode::fromMap(c.toMap());
  EXPECT_EQ(back.game, utils::ID::IdDlt);
  EXPECT_EQ(back.issue, 2024001);
  // "IdNone" matches no member name, and the next line lacks "lt" altogether; both must fail
  // instead of falling back to a default game.
  EXPECT_THROW(FilterCode::fromMap(obj(R"({"lt":"IdNone"})")), utils::TypeError);
  EXPECT_THROW(FilterCode::fromMap(obj(R"({"c":""})")), utils::TypeError);
}

TEST(SharedValues, Ranges) {
  struct Case {
    const char* in;
    // A missing or null bound reads as 0, and 9~1 stays as it is: bounds are neither swapped nor
    // rejected.
    RangeInt want;
  } cases[] = {{"{}", {0, 0}}, {R"({"n":null,"x":5})", {0, 5}}, {R"({"n":9,"x":1})", {9, 1}}};
  for (const auto& c : cases) {
    auto r = RangeInt::fromMap(obj(c.in));
    EXPECT_EQ(r, c.want) << c.in;
    EXPECT_EQ(js(r.toMap()), js(c.want.toMap()));
  }
  EXPECT_EQ(RangeInt::def(9, 1).toString(), "9~1");
  // Equal ranges must hash and compare alike, so the repeated 1~2 collapses, while 2~1 stays a
  // separate entry: two in all.
  std::unordered_set<RangeInt> seen{RangeInt::def(1, 2), RangeInt::def(1, 2), RangeInt::def(2, 1)};
  EXPECT_EQ(seen.size(), 2u);
  // Integer bounds refuse 1.0 although it is whole, as well as text, a bool, and
  // 18446744073709551615, which does not fit a signed 64-bit integer.
  for (const char* bad : {R"({"n":1.0})", R"({"x":"5"})", R"({"n":true})", R"({"n":18446744073709551615})"}) {
    EXPECT_THROW(RangeInt::fromMap(obj(bad)), utils::TypeError) << bad;
  }

  // A double bound does accept the integer 1, and writes it back as 1.0.
  auto d = RangeDouble::fromMap(obj(R"({"n":1,"x":2.5})"));
  EXPECT_EQ(js(d.toMap()), R"({"n":1.0,"x":2.5})");
  EXPECT_EQ(d.toString(), "1.0~2.5");
  EXPECT_EQ((RangeDouble{1.01, 1.2}).toString(), "1.01~1.2");
  // Large values keep plain decimal notation with a trailing .0, not an exponent.
  EXPECT_EQ((RangeDouble{100000000, 0.1}).toString(), "100000000.0~0.1");
  EXPECT_THROW(RangeDouble::fromMap(obj(R"({"n":"1"})")), utils::TypeError);

  // The first pair is "e" and the second is "s". The JSON writes "s" first, while the display text
  // starts with "e", hence 1.0~2.0 before 0.0~3.0.
  RangeDoubleTwo two{{1, 2}, {0, 3}};
  EXPECT_EQ(two.toJson(), R"({"s":{"n":0.0,"x":3.0},"e":{"n":1.0,"x":2.0}})");
  EXPECT_EQ(two.toString(), "1.0~2.0,0.0~3.0");
  EXPECT_EQ(RangeDoubleTwo::fromJson(two.toJson()).toJson(), two.toJson());
  // Both ranges are required: an absent "s" and a null "s" fail alike.
  for (const char* bad : {"[]", R"({"e":{}})", "x", R"({"e":{},"s":null})"}) {
    EXPECT_ANY_THROW(RangeDoubleTwo::fromJson(bad)) << bad;
  }
}

TEST(SharedValues, HitRows) {
  EXPECT_EQ(js(ZxHitItem::zero(3).toMap()), R"({"hit":{"s":{"n":0,"x":0},"e":{"n":0,"x":0}},"id":3,"c":false})");
  ZxHitItem row = ZxHitItem::zero(2);
  // Only "e" changes, so the text shows 0~1 first and the untouched "s" as 0~0 after it.
  row.hit.e = {0, 1};
  EXPECT_EQ(row.toString(), "命中=2[0~1,0~0]");
  // In turn: "c" missing, "s" missing, and "id" given as text.
  for (const char* bad : {R"({"hit":{"e":{},"s":{}},"id":1})", R"({"hit":{"e":{}},"id":1,"c":true})",
                          R"({"hit":{"e":{},"s":{}},"id":"1","c":true})"}) {
    EXPECT_THROW(ZxHitItem::fromMap(obj(bad)), utils::TypeError) << bad;
  }

  const auto m = obj(R"({"a":{"h":2,"r":{"n":0,"x":1}},"b":{"h":3,"r":{"n":1,"x":1}},"r":{"n":-1,"x":1}})");
  auto a = ZxHitDiffItem::fromMap(m), b = ZxHitDiffItem::fromMap(m);
  // The row key is made on each read and stays out of the map, so two reads of one map differ in
  // key but write the same text.
  EXPECT_NE(a.rowKey, b.rowKey);
  EXPECT_EQ(js(a.toMap()), js(b.toMap()));
  EXPECT_EQ(js(a.toMap()), js(m));
  EXPECT_EQ(a.toString(), "(2:0~1)-(3:1~1)=-1~1");
  EXPECT_TRUE(std::regex_match(a.rowKey, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  // Here the outer "r" is absent, while the two sides have theirs, if empty.
  EXPECT_THROW(ZxHitDiffItem::fromMap(obj(R"({"a":{"h":2,"r":{}},"b":{"h":3,"r":{}}})")), utils::TypeError);
}

TEST(Uuid, DistinctTexts) {
  // One set holds both kinds, so a repeat within a version or across the two makes insert report
  // false. The tight loop also asks uuidV1 for many texts in quick succession, which must still
  // differ.
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    EXPECT_TRUE(seen.insert(utils::uuidV1()).second);
    EXPECT_TRUE(seen.insert(utils::uuidV4()).second);
  }
}

TEST(HistoryQuery, DefaultsRoundTripAndSummaries) {
  auto o = query::QueryItem::origin();
  EXPECT_EQ(o.by, 0);
  EXPECT_EQ(o.limit, 30);
  EXPECT_EQ(o.toString(), "最近 30 期");
  const auto m = o.toMap();
  std::vector<std::string> keys;
  for (const auto& kv : m) keys.emplace_back(kv.key());
  // Comparing vectors fixes the order of the keys as well as their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"limit", "issue", "year", "by", "week", "offset", "issue_same", "issue_wei",
                                            "date", "month", "day", "same_month", "same_day"}));
  EXPECT_EQ(js(query::QueryItem::fromMap(m).toMap()), js(m));

  // An empty map does not give the same item as origin(): the limit is 100 here and 30 there.
  auto e = query::QueryItem::fromMap({});
  EXPECT_EQ(e.limit, 100);
  // The start is checked against the item's own end, not the clock, so the result does not depend
  // on the day of the run.
  EXPECT_EQ(e.date.n, e.date.x.minusDays(30));

  auto q = query::QueryItem::fromMap(obj(
      R"({"by":3,"limit":5,"week":{"w":[true,false,true,false,false,false,true]},"date":{"n":"2024-01-31T00:00:00.000","x":"2024-02-01T23:59:59.123456"}})"));
  // Flags 1, 3 and 7 are on; each day keeps its slot between the commas, empty when off, and the
  // limit of 5 follows.
  EXPECT_EQ(q.toString(), "1,,3,,,,7 5 期");
  // Fractions survive at the precision they came with: three digits stay three and six stay six.
  EXPECT_EQ(js(q.date.toMap()), R"({"n":"2024-01-31T00:00:00.000","x":"2024-02-01T23:59:59.123456"})");
  // Changing "by" switches what the summary shows: the weekday flags are still set, yet only
  // issue_same is printed.
  q.by = 5;
  q.issue_same = 99;
  EXPECT_EQ(q.toString(), "99");
  q.by = 11;
  EXPECT_EQ(q.toString(), "");
  // Seven empty slots leave six commas, so an unset week is not an empty text; checked() tells the
  // two states apart.
  EXPECT_EQ(query::WeekRange::def().toString(), ",,,,,,");
  EXPECT_FALSE(query::WeekRange::def().checked());

  for (const char* bad : {R"({"by":"0"})", R"({"limit":3.0})", R"({"date":{"n":"2024-01-31"}})",
                          R"({"date":{"n":"2024-13-01","x":"2024-01-01"}})",
                          R"({"date":{"n":"2024-01-01T00:00:00Z","x":"2024-01-01"}})", R"({"month":[1,"2"]})"}) {
    EXPECT_ANY_THROW(query::QueryItem::fromMap(obj(bad))) << bad;
  }
}

}  // namespace
}  // namespace tw::ui::filter
