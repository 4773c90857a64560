#include "backend/filter/bucket/bucket.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "libs/utils/msgpack/msgpack.h"

namespace tw::filter::bucket {
namespace {

namespace mp = libs::msgpack;
namespace json = boost::json;

void EncodeValue(mp::Encoder& e, const Value& v) {
  e.MapHeader(4);
  e.String("k");
  e.String(v.Key);
  e.String("b");
  e.Int(v.Before);
  e.String("c");
  e.Int(v.Count);
  e.String("t");
  e.TimePoint(v.Update);
}

void EncodeList(mp::Encoder& e, const std::vector<Value>& list) {
  if (list.empty()) {
    e.Nil();
    return;
  }
  e.ArrayHeader(static_cast<std::uint32_t>(list.size()));
  for (const auto& v : list) EncodeValue(e, v);
}

tw::Error DecodeValue(mp::Decoder& d, Value& v) {
  return mp::ReadMap(d, [&v](std::string_view key, mp::Decoder& d, tw::Error& err) {
    if (key == "k") {
      err = mp::ReadText(d, v.Key);
    } else if (key == "b") {
      err = mp::ReadInt(d, v.Before);
    } else if (key == "c") {
      err = mp::ReadInt(d, v.Count);
    } else if (key == "t") {
      err = mp::ReadTimePoint(d, v.Update);
    } else {
      return false;
    }
    return true;
  });
}

tw::Error DecodeList(mp::Decoder& d, std::vector<Value>& list) {
  auto t = d.Peek();
  if (!t) return t.error();
  if (*t == mp::Type::kNil) return d.Nil();
  auto n = d.ArrayHeader();
  if (!n) return n.error();
  list.reserve(*n);
  for (std::uint32_t i = 0; i < *n; ++i) {
    Value v;
    if (auto err = DecodeValue(d, v)) return err;
    list.push_back(std::move(v));
  }
  return {};
}

tw::Error DecodeCurrent(mp::Decoder& d, std::optional<Value>& cur) {
  auto t = d.Peek();
  if (!t) return t.error();
  if (*t == mp::Type::kNil) {
    cur.reset();
    return d.Nil();
  }
  Value v;
  if (auto err = DecodeValue(d, v)) return err;
  cur = std::move(v);
  return {};
}

std::int64_t JsonInt(const json::value* v) {
  if (v == nullptr) return 0;
  if (auto p = v->if_int64()) return *p;
  if (auto p = v->if_uint64()) return static_cast<std::int64_t>(*p);
  if (auto p = v->if_double()) return static_cast<std::int64_t>(*p);
  return 0;
}

std::string JsonText(const json::value* v) {
  if (v == nullptr) return {};
  if (auto p = v->if_string()) return std::string(*p);
  return {};
}

}  // namespace

std::string Encode(const Item& item) {
  std::string out;
  mp::Encoder e(out);
  e.MapHeader(5);
  e.String("k");
  e.String(item.Key);
  e.String("c");
  e.String(item.Caption);
  e.String("i");
  if (item.Current) {
    EncodeValue(e, *item.Current);
  } else {
    e.Nil();
  }
  e.String("u");
  EncodeList(e, item.Undo);
  e.String("r");
  EncodeList(e, item.Redo);
  return out;
}

tw::Result<Item> Decode(std::string_view data) {
  if (data.empty()) return tw::Error("no data");
  mp::Decoder d(data);
  Item item;
  auto err = mp::ReadMap(d, [&item](std::string_view key, mp::Decoder& d, tw::Error& err) {
    if (key == "k") {
      err = mp::ReadText(d, item.Key);
    } else if (key == "c") {
      err = mp::ReadText(d, item.Caption);
    } else if (key == "i") {
      err = DecodeCurrent(d, item.Current);
    } else if (key == "u") {
      err = DecodeList(d, item.Undo);
    } else if (key == "r") {
      err = DecodeList(d, item.Redo);
    } else {
      return false;
    }
    return true;
  });
  if (err) return err;
  return item;
}

json::value ToJson(const Value& v, json::storage_ptr sp) {
  json::object o(sp);
  o.emplace("k", v.Key);
  o.emplace("c", v.Count);
  o.emplace("b", v.Before);
  o.emplace("t", mp::TimePointText(v.Update));
  return o;
}

json::value ToJson(const Item& item, json::storage_ptr sp) {
  json::object o(sp);
  o.emplace("k", item.Key);
  o.emplace("c", item.Caption);
  if (item.Current) {
    o.emplace("i", ToJson(*item.Current, sp));
  } else {
    o.emplace("i", nullptr);
  }
  json::array undo(sp), redo(sp);
  for (const auto& v : item.Undo) undo.push_back(ToJson(v, sp));
  for (const auto& v : item.Redo) redo.push_back(ToJson(v, sp));
  o.emplace("u", std::move(undo));
  o.emplace("r", std::move(redo));
  return o;
}

Value ValueFromJson(const json::value& jv) {
  Value v;
  if (auto o = jv.if_object()) {
    v.Key = JsonText(o->if_contains("k"));
    v.Count = JsonInt(o->if_contains("c"));
  }
  return v;
}

Item ItemFromJson(const json::value& jv) {
  Item item;
  if (auto o = jv.if_object()) {
    item.Key = JsonText(o->if_contains("k"));
    item.Caption = JsonText(o->if_contains("c"));
    if (auto cur = o->if_contains("i"); cur && cur->is_object()) item.Current = ValueFromJson(*cur);
  }
  return item;
}

}  // namespace tw::filter::bucket
