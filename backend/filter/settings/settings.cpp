#include "backend/filter/settings/settings.h"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>

#include "libs/utils/msgpack/msgpack.h"

namespace tw::filter::settings {
namespace {

namespace mp = libs::msgpack;
namespace json = boost::json;

// Condition trees nest groups in groups; allow far more than the front end builds.
constexpr unsigned kMaxDepth = 256;

void Walk(const json::value& v, int depth, std::string& out) {
  if (const auto* arr = v.if_array()) {
    for (const auto& e : *arr) Walk(e, depth, out);
    return;
  }
  const auto* obj = v.if_object();
  if (obj == nullptr) return;
  std::string_view title;
  if (const auto* info = obj->if_contains("i"); info != nullptr && info->is_object()) {
    if (const auto* t = info->get_object().if_contains("t"); t != nullptr && t->is_string()) title = t->get_string();
  }
  const json::array* children = nullptr;
  if (const auto* p = obj->if_contains("p"); p != nullptr) children = p->if_array();
  if (!title.empty()) {
    out.append(static_cast<std::size_t>(depth), '\t');
    out += "- ";
    out += title;
    out.push_back('\n');
    ++depth;
  }
  if (children != nullptr) {
    for (const auto& e : *children) Walk(e, depth, out);
  }
}

}  // namespace

void Sort(ItemSlice& items) {
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.Update > b.Update; });
}

std::string ExtractTitles(std::string_view value) {
  json::parse_options opt;
  opt.max_depth = kMaxDepth;
  boost::system::error_code ec;
  json::value root = json::parse(value, ec, {}, opt);
  if (ec) return "解析错误: " + ec.message();
  std::string out;
  Walk(root, 0, out);
  return out;
}

std::string Encode(const Item& item) {
  std::string out;
  mp::Encoder e(out);
  e.MapHeader(5);
  e.String("k");
  e.String(item.Key);
  e.String("t");
  e.String(item.Caption);
  e.String("u");
  e.TimePoint(item.Update);
  e.String("c");
  e.TimePoint(item.Create);
  e.String("r");
  e.String(item.Remark);
  return out;
}

tw::Result<Item> Decode(std::string_view data) {
  if (data.empty()) return tw::Error("no data");
  mp::Decoder d(data);
  Item item;
  auto err = mp::ReadMap(d, [&item](std::string_view key, mp::Decoder& d, tw::Error& err) {
    if (key == "k") {
      err = mp::ReadText(d, item.Key);
    } else if (key == "t") {
      err = mp::ReadText(d, item.Caption);
    } else if (key == "u") {
      err = mp::ReadTimePoint(d, item.Update);
    } else if (key == "c") {
      err = mp::ReadTimePoint(d, item.Create);
    } else if (key == "r") {
      err = mp::ReadText(d, item.Remark);
    } else {
      return false;
    }
    return true;
  });
  if (err) return err;
  return item;
}

json::value ToJson(const Item& item, json::storage_ptr sp) {
  json::object o(sp);
  o.emplace("k", item.Key);
  o.emplace("t", item.Caption);
  o.emplace("c", mp::TimePointText(item.Create));
  o.emplace("u", mp::TimePointText(item.Update));
  o.emplace("r", item.Remark);
  if (!item.File.empty()) o.emplace("f", item.File);
  return o;
}

Item FromJson(const json::value& jv) {
  Item item;
  if (const auto* o = jv.if_object()) {
    if (const auto* k = o->if_contains("k"); k != nullptr && k->is_string()) item.Key = k->get_string();
    if (const auto* t = o->if_contains("t"); t != nullptr && t->is_string()) item.Caption = t->get_string();
  }
  return item;
}

}  // namespace tw::filter::settings
