#include "backend/filter/kl8/mzfb.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/sources.h"
#include "backend/filter/utils/stats/hits.h"
#include "backend/filter/utils/stats/hits_pool.h"

namespace tw::filter::kl8 {

using jsonf::Member;

namespace {

// The histogram of the candidate against the reference set: per-thread
// scratch, since Execute is const and has no worker context.
std::span<std::int64_t> Histogram(const utils::ByteBuffer& bin, const utils::FCode& set) {
  thread_local std::vector<std::int64_t> scratch;
  return stats::FBinHitCountFast(bin, set, scratch);
}

utils::ByteBuffer Binary(const utils::FCode& set, const utils::ByteBuffer& b) {
  utils::ByteBuffer bin = b;
  set.Code->ToBin(bin);
  return bin;
}

}  // namespace

tw::Error MzFbConfig::Unmarshal(const boost::json::value* p) {
  if (p == nullptr || !p->is_object()) return tw::Error("未激活命中参数");
  if (auto err = Error.Unmarshal(Member(p, "e"))) return err;
  Hit.clear();
  if (const auto* h = Member(p, "h"); h != nullptr && h->is_array()) {
    for (const auto& item : h->as_array()) {
      utils::HitValue v;
      if (auto err = v.Unmarshal(&item)) return err;
      if (!v.Check) continue;
      // The counters end at 519: a hit count beyond them could never match.
      if (v.Hit < 0 || v.Hit >= static_cast<std::int64_t>(intslicepool::kSlots)) {
        return tw::Errorf("命中范围有误: %lld", static_cast<long long>(v.Hit));
      }
      Hit.push_back(std::move(v));
    }
  }
  if (Hit.empty()) return tw::Error("未激活命中参数");
  File = NewFCode();
  file.clear();
  if (const auto* f = Member(p, "f"); f != nullptr && f->is_array()) {
    for (const auto& item : f->as_array()) {
      utils::File rec;
      if (auto err = rec.Unmarshal(&item)) return err;
      auto [lines, err] = rec.Read();
      if (err) return err;
      if (auto e = File.AddStrings(lines)) return e;
      if (!rec.FileName.empty()) file.push_back(rec.FileName);
    }
  }
  if (File.IsEmpty()) return tw::Error("号码为空");
  File.ToBin();
  return {};
}

std::pair<std::int64_t, std::int64_t> MzFbConfig::Misses(std::span<const std::int64_t> hist) const {
  std::int64_t misses = 0, wide = 0;
  for (const auto& h : Hit) {
    const std::int64_t a = static_cast<std::size_t>(h.Hit) < hist.size() ? hist[static_cast<std::size_t>(h.Hit)] : 0;
    if (h.Range.Error.In(a)) continue;
    ++misses;
    wide += !h.Range.Super.In(a);
  }
  return {misses, wide};
}

bool MzFbConfig::CheckHit(const utils::ByteBuffer& bin) const {
  const auto hist = Histogram(bin, File);
  std::int64_t misses = 0, wide = 0;
  for (const auto& h : Hit) {
    const std::int64_t a = hist[static_cast<std::size_t>(h.Hit)];
    if (h.Range.Error.In(a)) continue;
    if (!Error.Allow()) return false;
    ++misses;
    wide += !h.Range.Super.In(a);
    // Counts only grow, so one above its maximum already decides.
    if (misses > Error.Error.Max || wide > Error.Super.Max) return false;
  }
  return Error.Passes(misses, wide);
}

tw::Error FilterMzFb::BeforeExecute(utils::Condition& c) {
  Args = &c;
  limit.NewFCode = NewFCode;
  return limit.Unmarshal(c.Params);
}

bool FilterMzFb::Execute(const utils::ByteBuffer& b) const { return limit.CheckHit(Binary(limit.File, b)); }

utils::DebugResult FilterMzFb::Debug(const utils::ByteBuffer& b) {
  const utils::ByteBuffer bin = Binary(limit.File, b);
  const auto hist = Histogram(bin, limit.File);
  boost::json::array items;
  for (const auto& h : limit.Hit) {
    const std::int64_t a = hist[static_cast<std::size_t>(h.Hit)];
    boost::json::object o;
    o["i"] = boost::json::object{{"t", "命中" + std::to_string(h.Hit)}};
    o["f"] = h.Range.String();
    o["v"] = a;
    if (h.Range.Error.In(a)) o["k"] = true;
    items.push_back(std::move(o));
  }
  const auto [misses, wide] = limit.Misses(hist);
  boost::json::object o = VerdictObject();
  o["v"] = std::move(items);
  o["f"] = limit.Error.String() + "=" + std::to_string(misses) + "," + std::to_string(wide);
  return {std::move(o), limit.Error.Passes(misses, wide)};
}

}  // namespace tw::filter::kl8
