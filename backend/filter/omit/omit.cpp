#include "backend/filter/omit/omit.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <utility>

#include "backend/filter/omit/db.h"
#include "backend/filter/utils/cache/cache.h"
#include "backend/lot/his.h"
#include "libs/utils/msgpack/msgpack.h"

namespace tw::filter::omit {

namespace mp = ::tw::libs::msgpack;

tw::Error ErrNoCodec() { return tw::Error("号码参数有误"); }

// ---- the omission buffer pool ----

namespace {

// Enough for every worker's list in flight; more would only hold memory.
constexpr std::size_t kMaxPooled = 256;

struct BufferPool {
  std::mutex mu;
  std::vector<OmitBuffer> free;
};

BufferPool& Pool() {
  // Never destroyed: workers may hand lists back while statics go away.
  static BufferPool* p = new BufferPool();
  return *p;
}

}  // namespace

OmitBuffer GetOmitBuffer(std::size_t n) {
  OmitBuffer b;
  {
    auto& p = Pool();
    std::lock_guard lk(p.mu);
    if (!p.free.empty()) {
      b = std::move(p.free.back());
      p.free.pop_back();
    }
  }
  b.assign(n, 1);
  return b;
}

void PutOmitBuffer(OmitBuffer&& b) {
  if (b.capacity() == 0) return;
  auto& p = Pool();
  std::lock_guard lk(p.mu);
  if (p.free.size() < kMaxPooled) p.free.push_back(std::move(b));
}

OmitBuffer OneKeyHit(int len, int k) {
  OmitBuffer b = GetOmitBuffer(static_cast<std::size_t>(len));
  if (k >= 0 && k < len) b[static_cast<std::size_t>(k)] = 0;
  return b;
}

// ---- MessagePack and JSON forms ----

namespace {

template <class T>
void EncodeUints(mp::Encoder& e, const std::vector<T>& v) {
  e.ArrayHeader(static_cast<std::uint32_t>(v.size()));
  for (auto x : v) e.Uint(x);
}

void EncodeInts(mp::Encoder& e, const std::vector<std::int64_t>& v) {
  e.ArrayHeader(static_cast<std::uint32_t>(v.size()));
  for (auto x : v) e.Int(x);
}

void EncodeDoubles(mp::Encoder& e, const std::vector<double>& v) {
  e.ArrayHeader(static_cast<std::uint32_t>(v.size()));
  for (auto x : v) e.Double(x);
}

void EncodeStrings(mp::Encoder& e, const std::vector<std::string>& v) {
  e.ArrayHeader(static_cast<std::uint32_t>(v.size()));
  for (const auto& x : v) e.String(x);
}

// A nil list reads as an empty one, as other writers leave unset lists nil.
tw::Result<std::uint32_t> ListHeader(mp::Decoder& d) {
  auto t = d.Peek();
  if (!t) return t.error();
  if (*t == mp::Type::kNil) {
    if (auto err = d.Nil()) return err;
    return std::uint32_t{0};
  }
  return d.ArrayHeader();
}

template <class T>
tw::Error DecodeUints(mp::Decoder& d, std::vector<T>& out) {
  auto n = ListHeader(d);
  if (!n) return n.error();
  out.clear();
  out.reserve(*n);
  for (std::uint32_t i = 0; i < *n; ++i) {
    auto v = d.Uint();
    if (!v) return v.error();
    if (*v > std::numeric_limits<T>::max()) return tw::Error("msgpack: integer out of range");
    out.push_back(static_cast<T>(*v));
  }
  return {};
}

tw::Error DecodeInts(mp::Decoder& d, std::vector<std::int64_t>& out) {
  auto n = ListHeader(d);
  if (!n) return n.error();
  out.clear();
  out.reserve(*n);
  for (std::uint32_t i = 0; i < *n; ++i) {
    auto v = d.Int();
    if (!v) return v.error();
    out.push_back(*v);
  }
  return {};
}

tw::Error DecodeDoubles(mp::Decoder& d, std::vector<double>& out) {
  auto n = ListHeader(d);
  if (!n) return n.error();
  out.clear();
  out.reserve(*n);
  for (std::uint32_t i = 0; i < *n; ++i) {
    auto v = d.Double();
    if (!v) return v.error();
    out.push_back(*v);
  }
  return {};
}

tw::Error DecodeStrings(mp::Decoder& d, std::vector<std::string>& out) {
  auto n = ListHeader(d);
  if (!n) return n.error();
  out.clear();
  out.reserve(*n);
  for (std::uint32_t i = 0; i < *n; ++i) {
    std::string s;
    if (auto err = mp::ReadText(d, s)) return err;
    out.push_back(std::move(s));
  }
  return {};
}

tw::Error DecodeBytes(mp::Decoder& d, std::string& out) {
  auto t = d.Peek();
  if (!t) return t.error();
  if (*t == mp::Type::kNil) {
    out.clear();
    return d.Nil();
  }
  auto b = d.Bytes();
  if (!b) return b.error();
  out.assign(b->data(), b->size());
  return {};
}

// Walks a map, handing each key to fn, which reads the value or returns
// false to have it passed over.
template <class Fn>
tw::Error DecodeMap(std::string_view bytes, Fn&& fn) {
  mp::Decoder d(bytes);
  return mp::ReadMap(d, std::forward<Fn>(fn));
}

template <class T>
void JsonUints(json::Writer& w, std::string_view key, const std::vector<T>& v) {
  w.Key(key);
  w.BeginArray();
  for (auto x : v) w.Uint(x);
  w.EndArray();
}

void JsonInts(json::Writer& w, std::string_view key, const std::vector<std::int64_t>& v) {
  w.Key(key);
  w.BeginArray();
  for (auto x : v) w.Int(x);
  w.EndArray();
}

void JsonDoubles(json::Writer& w, std::string_view key, const std::vector<double>& v) {
  w.Key(key);
  w.BeginArray();
  for (auto x : v) w.Double(x);
  w.EndArray();
}

void JsonStrings(json::Writer& w, std::string_view key, const std::vector<std::string>& v) {
  w.Key(key);
  w.BeginArray();
  for (const auto& x : v) w.String(x);
  w.EndArray();
}

}  // namespace

void Item::Reset(const Hit& model) {
  const std::size_t n = static_cast<std::size_t>(std::max(model.Len(), 0));
  Count.assign(n, 0);
  Count2.assign(n, 0);
  Rate.assign(n, 0);
  Mean.assign(n, 0);
  Max.assign(n, 0);
  Previous.assign(n, 0);
  Value.assign(n, 0);
  Preview.assign(n, 0);
  Cover.assign(n, 0);
  Issue.assign(n, std::string());
  Num.resize(n);
  Cycle.resize(n);
  LcMax.assign(n, 0);
  Lc.assign(n, 0);
  LcN.assign(n, 0);
  HcMum.assign(n, 0);
  HcI.assign(n, 0);
  HcI2.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    Num[k] = model.Num(static_cast<int>(k));
    Cycle[k] = model.Cycle(static_cast<int>(k));
  }
}

bool Item::Fits(const Hit& model) const {
  const std::size_t n = static_cast<std::size_t>(std::max(model.Len(), 0));
  for (std::size_t size : {Count.size(), Count2.size(), Rate.size(), Mean.size(), Max.size(), Previous.size(),
                           Value.size(), Preview.size(), Cover.size(), Issue.size(), Num.size(), Cycle.size(),
                           LcMax.size(), Lc.size(), LcN.size(), HcMum.size(), HcI.size(), HcI2.size()}) {
    if (size != n) return false;
  }
  return true;
}

std::string Item::Encode() const {
  std::string out;
  mp::Encoder e(out);
  e.MapHeader(19);
  e.String("c1"); EncodeUints(e, Count);
  e.String("c2"); EncodeDoubles(e, Count2);
  e.String("r"); EncodeDoubles(e, Rate);
  e.String("m"); EncodeDoubles(e, Mean);
  e.String("x"); EncodeUints(e, Max);
  e.String("p"); EncodeUints(e, Previous);
  e.String("v"); EncodeUints(e, Value);
  e.String("pr"); EncodeDoubles(e, Preview);
  e.String("c"); EncodeDoubles(e, Cover);
  e.String("is"); EncodeStrings(e, Issue);
  e.String("n"); EncodeInts(e, Num);
  e.String("cy"); EncodeDoubles(e, Cycle);
  e.String("lcx"); EncodeUints(e, LcMax);
  e.String("lc"); EncodeUints(e, Lc);
  e.String("lcn"); EncodeUints(e, LcN);
  e.String("hcm"); EncodeUints(e, HcMum);
  e.String("hci"); EncodeUints(e, HcI);
  e.String("hci2"); EncodeUints(e, HcI2);
  e.String("s"); e.Int(Since);
  return out;
}

tw::Error Item::Decode(std::string_view bytes) {
  *this = Item();
  return DecodeMap(bytes, [this](std::string_view k, mp::Decoder& d, tw::Error& err) {
    if (k == "c1") err = DecodeUints(d, Count);
    else if (k == "c2") err = DecodeDoubles(d, Count2);
    else if (k == "r") err = DecodeDoubles(d, Rate);
    else if (k == "m") err = DecodeDoubles(d, Mean);
    else if (k == "x") err = DecodeUints(d, Max);
    else if (k == "p") err = DecodeUints(d, Previous);
    else if (k == "v") err = DecodeUints(d, Value);
    else if (k == "pr") err = DecodeDoubles(d, Preview);
    else if (k == "c") err = DecodeDoubles(d, Cover);
    else if (k == "is") err = DecodeStrings(d, Issue);
    else if (k == "n") err = DecodeInts(d, Num);
    else if (k == "cy") err = DecodeDoubles(d, Cycle);
    else if (k == "lcx") err = DecodeUints(d, LcMax);
    else if (k == "lc") err = DecodeUints(d, Lc);
    else if (k == "lcn") err = DecodeUints(d, LcN);
    else if (k == "hcm") err = DecodeUints(d, HcMum);
    else if (k == "hci") err = DecodeUints(d, HcI);
    else if (k == "hci2") err = DecodeUints(d, HcI2);
    else if (k == "s") err = mp::ReadInt(d, Since);
    else return false;
    return true;
  });
}

void Item::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  JsonUints(w, "c1", Count);
  JsonDoubles(w, "c2", Count2);
  JsonDoubles(w, "r", Rate);
  JsonDoubles(w, "m", Mean);
  JsonUints(w, "x", Max);
  JsonUints(w, "p", Previous);
  JsonUints(w, "v", Value);
  JsonDoubles(w, "pr", Preview);
  JsonDoubles(w, "c", Cover);
  JsonStrings(w, "is", Issue);
  JsonInts(w, "n", Num);
  JsonDoubles(w, "cy", Cycle);
  JsonUints(w, "lcx", LcMax);
  JsonUints(w, "lc", Lc);
  JsonUints(w, "lcn", LcN);
  JsonUints(w, "hcm", HcMum);
  JsonUints(w, "hci", HcI);
  JsonUints(w, "hci2", HcI2);
  w.Key("s");
  w.Int(Since);
  w.EndObject();
}

std::string HotItem::Encode() const {
  std::string out;
  mp::Encoder e(out);
  e.MapHeader(2);
  e.String("c1"); EncodeUints(e, Count);
  e.String("s"); e.Int(Since);
  return out;
}

tw::Error HotItem::Decode(std::string_view bytes) {
  *this = HotItem();
  return DecodeMap(bytes, [this](std::string_view k, mp::Decoder& d, tw::Error& err) {
    if (k == "c1") err = DecodeUints(d, Count);
    else if (k == "s") err = mp::ReadInt(d, Since);
    else return false;
    return true;
  });
}

void HotItem::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  JsonUints(w, "c1", Count);
  w.Key("s");
  w.Int(Since);
  w.EndObject();
}

std::string Value::Encode() const {
  std::string out;
  mp::Encoder e(out);
  e.MapHeader(2);
  e.String("v"); EncodeUints(e, Value);
  e.String("p"); EncodeInts(e, Previous);
  return out;
}

tw::Error Value::Decode(std::string_view bytes) {
  Value.clear();
  Previous.clear();
  return DecodeMap(bytes, [this](std::string_view k, mp::Decoder& d, tw::Error& err) {
    if (k == "v") err = DecodeUints(d, Value);
    else if (k == "p") err = DecodeInts(d, Previous);
    else return false;
    return true;
  });
}

void Value::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  JsonUints(w, "v", Value);
  JsonInts(w, "p", Previous);
  w.EndObject();
}

std::string Cache::Encode() const {
  std::string out;
  mp::Encoder e(out);
  e.MapHeader(3);
  e.String("s"); e.Int(Since);
  e.String("t"); e.Bytes(Tag);
  e.String("v"); e.Bytes(Value);
  return out;
}

tw::Error Cache::Decode(std::string_view bytes) {
  *this = Cache();
  return DecodeMap(bytes, [this](std::string_view k, mp::Decoder& d, tw::Error& err) {
    if (k == "s") err = mp::ReadInt(d, Since);
    else if (k == "t") err = DecodeBytes(d, Tag);
    else if (k == "v") err = DecodeBytes(d, Value);
    else return false;
    return true;
  });
}

// ---- counting ----

void Update(Item& s, const Hit& model, const CodeItem& draw, std::int64_t i, Expected how) {
  OmitBuffer flags = model.HitOf(draw.Value.Numbers());
  const std::size_t n = std::min(flags.size(), s.Count.size());
  const double pos = static_cast<double>(i);
  const double keys = static_cast<double>(model.Len());
  const auto issue = static_cast<std::uint32_t>(draw.Issue);
  for (std::size_t k = 0; k < n; ++k) {
    const double cycle = model.Cycle(static_cast<int>(k));
    s.Count2[k] = how == Expected::kByCycle ? pos / cycle : pos / keys;
    if (flags[k] != 0) {
      if (s.Value[k] == 0) s.HcI[k] = issue;  // a new gap starts
      s.LcN[k] = 0;
      s.Value[k] += 1;
      // Equal counts too: of two equal gaps the later one is named.
      if (s.Value[k] >= s.Max[k]) {
        s.Max[k] = s.Value[k];
        s.HcI2[k] = issue;
        s.Issue[k] = std::to_string(s.HcI[k]) + "~" + std::to_string(s.HcI2[k]);
      }
      if (s.Mean[k] > 0) s.Preview[k] = s.Value[k] / s.Mean[k];
      s.Cover[k] = (static_cast<double>(s.Previous[k]) - static_cast<double>(s.Value[k])) / cycle;
    } else {
      if (s.Value[k] == 0) {
        s.Lc[k] += 1;
        s.LcN[k] += 1;
        if (s.LcN[k] > s.LcMax[k]) s.LcMax[k] = s.LcN[k];
      }
      s.HcMum[k] += s.Value[k];
      s.Previous[k] = s.Value[k];
      s.Value[k] = 0;
      s.Count[k] += 1;
      s.Rate[k] = s.Count[k] / pos;
      s.Mean[k] = static_cast<double>(s.HcMum[k]) / s.Count[k];
    }
  }
  PutOmitBuffer(std::move(flags));
  s.Since = draw.Since;
}

tw::Result<Item> CalcOmitByCode(const std::vector<CodeItem>& draws, const Hit& model) {
  Item s;
  if (draws.empty()) return s;
  s.Reset(model);
  std::int64_t i = 0;
  for (const auto& d : draws) Update(s, model, d, ++i, Expected::kByCycle);
  // Working state of the update rule, not part of the answer.
  s.LcN.clear();
  s.HcMum.clear();
  s.HcI.clear();
  s.HcI2.clear();
  return s;
}

tw::Result<HotItem> CalcHotByCode(const std::vector<CodeItem>& draws, const Hit& model) {
  HotItem h;
  h.Count.assign(static_cast<std::size_t>(std::max(model.Len(), 0)), 0);
  for (const auto& d : draws) {
    OmitBuffer flags = model.HitOf(d.Value.Numbers());
    const std::size_t n = std::min(flags.size(), h.Count.size());
    for (std::size_t k = 0; k < n; ++k) {
      if (flags[k] == 0) h.Count[k] += 1;
    }
    PutOmitBuffer(std::move(flags));
  }
  h.Since = draws.empty() ? 0 : draws.back().Since;
  return h;
}

// ---- loading draws ----

tw::Result<std::vector<CodeItem>> ToCodeItem(const std::vector<db::Item>& rows, const utils::Code& codec) {
  std::vector<CodeItem> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    auto b = codec.NewDs(row.Code);
    if (!b) continue;
    out.push_back(CodeItem{std::move(*b), row.Issue, row.Since});
  }
  return out;
}

tw::Result<std::vector<CodeItem>> LoadCode(lot::ID game, const db::Time& from, const db::Time& to, bool desc,
                                           const utils::Code& codec) {
  auto h = lot::Registry().Get(game);
  if (!h) return h.error();
  auto rows = (*h)->QueryByDate(from, to, desc);
  if (!rows) return rows.error();
  return ToCodeItem(*rows, codec);
}

tw::Result<std::vector<CodeItem>> LoadCodeTop100(lot::ID game, std::int64_t issue, std::int64_t n,
                                                 const utils::Code& codec) {
  if (n <= 0) n = 100;
  auto h = lot::Registry().Get(game);
  if (!h) return h.error();
  auto rows = (*h)->QueryTop(n, issue);
  if (!rows) return rows.error();
  return ToCodeItem(*rows, codec);
}

tw::Result<CodeItem> LoadLastCode(lot::ID game, const utils::Code& codec) {
  auto h = lot::Registry().Get(game);
  if (!h) return h.error();
  auto rows = (*h)->Query(1, 0, true);
  if (!rows) return rows.error();
  auto draws = ToCodeItem(*rows, codec);
  if (!draws) return draws.error();
  if (draws->empty()) return tw::Error("无效开奖数据");
  return std::move(draws->front());
}

std::int64_t GetIssueSince(lot::ID game, std::int64_t issue) {
  auto h = lot::Registry().Get(game);
  if (!h) return -1;
  return (*h)->SinceByIssue(issue);
}

db::Time LastYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::tm jan1{};
  jan1.tm_year = local.tm_year;
  jan1.tm_mon = 0;
  jan1.tm_mday = 1;
  // The nanosecond keeps a draw stamped exactly at midnight out of both the
  // base and the current year's pass, which share the bound.
  return db::Time{static_cast<std::int64_t>(timegm(&jan1)), 1, 0};
}

db::Time ZeroTime() { return db::Time{-62135596800, 0, 0}; }

// ---- hot/cold counts ----

std::string HotCacheKey(lot::ID game, const Hit& model, std::int64_t issue, std::int64_t n) {
  char head[64];
  std::snprintf(head, sizeof head, "%lld_cold_hot_%lld_", static_cast<long long>(game), static_cast<long long>(n));
  return head + model.Key(issue) + model.Bucket();
}

tw::Result<HotItem> QueryCodeHot(lot::ID game, const Hit& model, std::int64_t issue, std::int64_t n,
                                 const utils::Code& codec) {
  const std::string key = HotCacheKey(game, model, issue, n);
  const std::int64_t stamp = GetIssueSince(game, issue);
  auto& cache = utils::cache::ByteCache();
  if (auto bytes = cache.Get(key)) {
    HotItem cached;
    if (!cached.Decode(*bytes) && cached.Since == stamp) return cached;
  }
  auto draws = LoadCodeTop100(game, issue, n, codec);
  if (!draws) return draws.error();
  auto hot = CalcHotByCode(*draws, model);
  if (!hot) return hot.error();
  hot->Since = stamp;
  // A failed store only costs a recount next time.
  (void)cache.Set(key, hot->Encode());
  return hot;
}

}  // namespace tw::filter::omit
