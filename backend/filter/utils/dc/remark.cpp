/*
 * Moves a Remark between JSON and its fields. Unmarshal reads a parsed value and stops at the
 * first bad integer; Decode reads text, goes on past bad fields and returns the first error. Both
 * rebuild Idx from ID through UpdateIdx, and Marshal writes Idx out as it stands, so a change to
 * ID needs UpdateIdx before writing.
 */
#include "backend/filter/utils/dc/remark.h"

#include <boost/json/parse.hpp>

#include <limits>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "libs/utils/json/json.h"

namespace tw::filter::utils::dc {

namespace {

namespace bj = boost::json;

// Floating-point numbers are refused even when whole, so 3.0 fails like 3.5, and so are unsigned
// values above the int64 maximum.
tw::Result<std::int64_t> ReadInt(const bj::value& v) {
  if (v.is_int64()) return v.get_int64();
  if (v.is_uint64() && v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(v.get_uint64());
  }
  if (v.is_number()) return tw::Error("number " + json::Serialize(v) + " doesn't fit int64");
  return tw::Error(std::string("value doesn't contain number; it contains ") + jsonf::KindName(v));
}

tw::Error TypeError(const bj::value& v, const char* key, const char* want) {
  return tw::Error(std::string("json: cannot unmarshal ") + jsonf::KindName(v) + " into Remark." + key + " of type " +
                   want);
}

}  // namespace

// Lenient with "i": a value that isn't an array leaves ID alone, and an element that isn't a
// string becomes an empty one so that later ids keep their positions.
tw::Error Remark::Unmarshal(const bj::value* v) {
  if (const auto* i = jsonf::Member(v, "i"); i != nullptr && i->is_array()) {
    std::vector<std::string> ids;
    ids.reserve(i->get_array().size());
    for (const auto& e : i->get_array()) ids.emplace_back(e.is_string() ? std::string(e.get_string()) : std::string());
    ID = std::move(ids);
  }
  for (auto [key, field] : {std::pair{"n", &N}, std::pair{"l", &CoLen}}) {
    if (const auto* m = jsonf::Member(v, key)) {
      auto n = ReadInt(*m);
      if (!n) return n.error();
      *field = *n;
    }
  }
  // A value of another kind clears Type instead of failing.
  if (const auto* t = jsonf::Member(v, "t")) Type = t->is_string() ? std::string(t->get_string()) : std::string();
  if (const auto* s = jsonf::Member(v, "s")) {
    auto n = ReadInt(*s);
    if (!n) return n.error();
    Issue = *n;
  }
  UpdateIdx();
  return {};
}

void Remark::UpdateIdx() {
  Idx.clear();
  // Of equal ids the last position wins: {"a", "b", "a"} gives a = 2 and b = 1.
  for (std::size_t i = 0; i < ID.size(); ++i) Idx[ID[i]] = static_cast<std::int64_t>(i);
}

std::string Remark::Marshal() const {
  std::string out;
  json::Writer w(out);
  w.BeginObject();
  w.Key("i");
  w.BeginArray();
  for (const auto& id : ID) w.String(id);
  w.EndArray();
  w.Key("n");
  w.Int(N);
  w.Key("l");
  w.Int(CoLen);
  w.Key("t");
  w.String(Type);
  // 0 is left out, as are an empty SP and Code below; Decode leaves fields with absent keys as
  // they were.
  if (Issue != 0) {
    w.Key("s");
    w.Int(Issue);
  }
  w.Key("idx");
  w.BeginObject();
  for (const auto& [k, i] : Idx) {
    w.Key(k);
    w.Int(i);
  }
  w.EndObject();
  if (!SP.empty()) {
    w.Key("sp");
    w.BeginArray();
    for (const auto& row : SP) {
      w.BeginArray();
      for (double d : row) w.Double(d);
      w.EndArray();
    }
    w.EndArray();
  }
  if (!Code.empty()) {
    w.Key("c");
    w.String(Code);
  }
  w.EndObject();
  return out;
}

tw::Error Remark::Decode(std::string_view bytes) {
  bj::error_code ec;
  // With ec the parser reports bad text instead of throwing; v is then null and no field is
  // changed apart from the rebuilt Idx.
  const bj::value v = bj::parse(bytes, ec);
  tw::Error first;
  auto fail = [&](tw::Error e) {
    if (!first) first = std::move(e);
  };
  if (ec) {
    fail(tw::Error("json: " + ec.message()));
  } else if (!v.is_object()) {
    if (!v.is_null()) fail(TypeError(v, "", "Remark"));
  } else {
    const auto& o = v.get_object();
    auto member = [&](const char* key) -> const bj::value* {
      const auto* m = o.if_contains(key);
      // An explicit null is treated like an absent key.
      return m == nullptr || m->is_null() ? nullptr : m;
    };
    if (const auto* i = member("i")) {
      if (!i->is_array()) {
        fail(TypeError(*i, "i", "[]string"));
      } else {
        std::vector<std::string> ids;
        for (const auto& e : i->get_array()) {
          if (e.is_string()) {
            ids.emplace_back(e.get_string());
          } else {
            // The empty id holds the place, so Idx still matches the positions in the text.
            ids.emplace_back();
            fail(TypeError(e, "i", "string"));
          }
        }
        ID = std::move(ids);
      }
    }
    for (auto [key, field] : {std::pair{"n", &N}, std::pair{"l", &CoLen}, std::pair{"s", &Issue}}) {
      if (const auto* m = member(key)) {
        // A double is a type error here, while an integer too large for int64 gets ReadInt's
        // message.
        if (m->is_int64() || m->is_uint64()) {
          auto n = ReadInt(*m);
          if (n) *field = *n; else fail(n.error());
        } else {
          fail(TypeError(*m, key, "int64"));
        }
      }
    }
    for (auto [key, field] : {std::pair{"t", &Type}, std::pair{"c", &Code}}) {
      if (const auto* m = member(key)) {
        if (m->is_string()) *field = std::string(m->get_string()); else fail(TypeError(*m, key, "string"));
      }
    }
    if (const auto* sp = member("sp")) {
      if (!sp->is_array()) {
        fail(TypeError(*sp, "sp", "[][]float64"));
      } else {
        std::vector<std::vector<double>> rows;
        for (const auto& r : sp->get_array()) {
          // Added before the check so that a null or bad row still counts as an empty one and
          // later rows keep their index.
          rows.emplace_back();
          if (!r.is_array()) {
            if (!r.is_null()) fail(TypeError(r, "sp", "[]float64"));
            continue;
          }
          for (const auto& d : r.get_array()) {
            if (d.is_number()) rows.back().push_back(d.to_number<double>()); else fail(TypeError(d, "sp", "float64"));
          }
        }
        SP = std::move(rows);
      }
    }
    // "idx" is never trusted: it is rebuilt from "i" below.
  }
  // Runs after failures too, so Idx fits whatever ID holds.
  UpdateIdx();
  return first;
}

}  // namespace tw::filter::utils::dc
