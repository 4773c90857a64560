/*
 * Converts the filter workspace's records to and from JSON objects. Reading goes through readOr,
 * need and found: an absent or null optional key takes its default, while a missing required key
 * or a value of the wrong type throws. Nested records go through their own fromMap and toMap, so a
 * failure in an inner record ends the outer read too. The toJson methods serialise what toMap
 * builds, and keys that toMap leaves out as defaults read back as those same defaults.
 */
#include "frontend/core/models/filter/records.h"

#include "frontend/core/utils/json.h"
#include "frontend/core/utils/uuid.h"

namespace tw::ui::filter {

Info Info::fromMap(const Map& m) { return {readOr(m, "t", asText, std::string())}; }

json::object Info::toMap() const { return {{"t", t}}; }

Error Error::fromJson() { return fromMap(utils::parseJson(R"({"c":false})").as_object()); }

Error Error::fromMap(const Map& m) {
  return {readOr(m, "c", asBool, false), readOr(m, "r", asRecord<RangeInt>, RangeInt::zero())};
}

json::object Error::toMap() const {
  // Dropping "r" loses nothing, since fromMap restores 0~0 for it: a checked 0~0 tolerance is
  // written as {"c":true} and reads back equal.
  if (range == RangeInt{}) return {{"c", check}};
  return {{"r", range.toMap()}, {"c", check}};
}

std::string Error::toString() const { return utils::toJson(toMap()); }

Params Params::empty(std::string m) {
  Params p;
  p.m = std::move(m);
  p.uid = utils::uuidV1();
  return p;
}

Params Params::fromMap(const Map& m) {
  Params p;
  p.m = readOr(m, "m", asText, std::string());
  // Nested conditions stay raw JSON here, so a malformed child does not fail this read; without
  // the key, p stays null.
  if (const auto* v = found(m, "p")) p.p = *v;
  p.i = readOr(m, "i", asRecord<Info>, Info::empty());
  p.d = readOr(m, "d", asBool, false);
  p.e = readOr(m, "e", asRecord<Error>, Error::zero());
  // The uid is never taken from the map, so reading the same map twice gives two nodes that can be
  // told apart.
  p.uid = utils::uuidV1();
  return p;
}

json::object Params::toMap() const {
  json::object o{{"m", m}, {"p", p}, {"i", i.toMap()}, {"d", d}};
  if (!e.isNull()) o["e"] = e.toMap();
  return o;
}

std::string Params::toJson() const { return utils::toJson(toMap()); }

FileCode FileCode::fromMap(const Map& m) {
  return {readOr(m, "c", asTexts, std::vector<std::string>()), readOr(m, "f", asText, std::string()),
          readOr(m, "b", asText, std::string()), readOr(m, "v", asText, std::string())};
}

json::object FileCode::toMap() const {
  json::object o{{"c", texts(c)}};
  if (!f.empty()) o["f"] = f;
  if (!b.empty()) o["b"] = b;
  if (!v.empty()) o["v"] = v;
  return o;
}

std::string FileCode::toJson() const { return utils::toJson(toMap()); }

FilterParams FilterParams::fromMap(const Map& m) {
  FilterParams f;
  f.co = readOr(m, "co", asText, std::string());
  f.cn = readOr(m, "cn", asRecord<Params>, Params::empty(""));
  f.fi = readOr(m, "fi", asRecord<FileCode>, FileCode{});
  f.sp = readOr(m, "sp", asText, std::string());
  f.od = readOr(m, "od", asText, std::string());
  f.ss = readOr(m, "ss", asInt, std::int64_t{0});
  return f;
}

json::object FilterParams::toMap() const {
  return {{"co", co}, {"cn", cn.toMap()}, {"fi", fi.toMap()}, {"sp", sp}, {"od", od}, {"ss", ss}};
}

std::string FilterParams::toJson() const { return utils::toJson(toMap()); }

FilterCode FilterCode::fromMap(const Map& m) {
  FilterCode f;
  const std::string lt = need(m, "lt", asText);
  bool known = false;
  for (auto id : utils::allIDs()) {
    // Games are matched by exact member name, such as "IdDlt"; a name that matches none ends in
    // typeFail, so no record leaves with the IdEmpty it started with.
    if (utils::memberName(id) == lt) {
      f.game = id;
      known = true;
    }
  }
  if (!known) typeFail("lt", "not a game");
  f.issue = readOr(m, "i", asInt, std::int64_t{0});
  f.code = readOr(m, "c", asText, std::string());
  return f;
}

json::object FilterCode::toMap() const {
  return {{"c", code}, {"i", issue}, {"lt", std::string(utils::memberName(game))}};
}

std::string FilterCode::toJson() const { return utils::toJson(toMap()); }

FilterResult FilterResult::fromMap(const Map& m) {
  // The values fill the struct by position, so their order must follow the field order ono, key,
  // no, co.
  return {readOr(m, "ono", asInt, std::int64_t{0}), readOr(m, "key", asText, std::string()), need(m, "no", asInt),
          need(m, "co", asTexts)};
}

json::object FilterResult::toMap() const { return {{"ono", ono}, {"key", key}, {"no", no}, {"co", texts(co)}}; }

ModuleInfo ModuleInfo::fromMap(const Map& m) {
  ModuleInfo i;
  i.k = need(m, "k", asText);
  i.h = chart::FuncHelp::fromMap(need(m, "h", asMap));
  i.w = need(m, "w", asInt);
  if (const auto* c = found(m, "c")) i.c = *c;
  return i;
}

json::object ModuleInfo::toMap() const { return {{"k", k}, {"h", h.toMap()}, {"w", w}, {"c", c}}; }

std::string ModuleInfo::toJson() const { return utils::toJson(toMap()); }

ModuleInfoList ModuleInfoList::fromMap(const Map& m) {
  return {need(m, "g", asRecords<ModuleInfo>), need(m, "i", asRecords<ModuleInfo>)};
}

ModuleInfoList ModuleInfoList::fromJson(std::string_view text) {
  // Blank text is not valid JSON, so it has to be answered before the parser sees it.
  if (utils::trim(text).empty()) return {};
  auto v = utils::parseJson(text);
  if (v.is_null()) return {};
  return fromMap(asMap(v, "module list"));
}

}  // namespace tw::ui::filter
