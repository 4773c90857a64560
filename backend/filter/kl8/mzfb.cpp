/*
 * Counts, for one bet, how many reference bets share each possible number of its numbers, and
 * judges those counters against the active hit values. Unmarshal reads the references once and
 * packs them into bit masks; after that Count builds a histogram from the masks alone. CheckHit
 * gives the fast verdict, while Debug works from the same histogram but reports the full totals.
 */
#include "backend/filter/kl8/mzfb.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/sources.h"
#include "backend/filter/utils/stats/hits_pool.h"

namespace tw::filter::kl8 {

using jsonf::Member;

namespace {

// One pass over the reference bits. Built twice, with and without the
// bit-count instruction, and the machine's own chosen at load time.
[[gnu::target_clones("popcnt", "default")]] void CountInto(const utils::kl8::Mask* refs, std::size_t n,
                                                           utils::kl8::Mask c, std::int64_t* hist) {
  // A number sits in one of the two halves, so the two bit counts add up to the shared numbers.
  // That sum is the index, so hist needs a slot for the largest possible overlap.
  for (std::size_t i = 0; i < n; ++i) {
    ++hist[__builtin_popcountll(refs[i].lo & c.lo) + __builtin_popcountll(refs[i].hi & c.hi)];
  }
}

// The counter of a hit count; counts above 80 are never reached.
std::int64_t At(const MzFbConfig::Histogram& hist, std::int64_t h) {
  // Hit counts from 81 to 519 pass Unmarshal, so without this check they would read past the
  // histogram.
  return h >= 0 && static_cast<std::size_t>(h) < hist.size() ? hist[static_cast<std::size_t>(h)] : 0;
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
  // Emptied first, so that reading the settings again does not count old references.
  masks_.clear();
  masks_.reserve(static_cast<std::size_t>(File.Count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(File.Count); ++i) masks_.push_back(utils::kl8::MaskOf(File.List.Get(i)));
  return {};
}

MzFbConfig::Histogram MzFbConfig::Count(const utils::ByteBuffer& b) const {
  Histogram hist{};
  CountInto(masks_.data(), masks_.size(), utils::kl8::MaskOf(b), hist.data());
  return hist;
}

utils::FaultTally MzFbConfig::Misses(const Histogram& hist) const {
  utils::FaultTally t;
  for (const auto& h : Hit) {
    const std::int64_t a = At(hist, h.Hit);
    if (h.Range.Error.In(a)) continue;
    ++t.Miss;
    // With a counter of 2, a normal range of 0~1 and a wider one of 0~2, Miss grows and Super does
    // not.
    t.Super += !h.Range.Super.In(a);
  }
  return t;
}

bool MzFbConfig::CheckHit(const utils::ByteBuffer& b) const {
  const Histogram hist = Count(b);
  const bool allow = Error.Allow();
  utils::FaultTally t;
  for (const auto& h : Hit) {
    const std::int64_t a = At(hist, h.Hit);
    if (h.Range.Error.In(a)) continue;
    // Without a tolerance the first miss decides.
    if (!allow) return false;
    ++t.Miss;
    t.Super += !h.Range.Super.In(a);
    if (t.Over(Error.Error, Error.Super)) return false;
  }
  // The totals are judged at the end because a tolerance may also ask for a minimum: with 2~3, a
  // single miss fails.
  return t.Verdict(allow, Error.Error, Error.Super);
}

tw::Error FilterMzFb::BeforeExecute(utils::Condition& c) {
  Args = &c;
  // Must come before Unmarshal, which calls it to create the reference set.
  limit.NewFCode = NewFCode;
  return limit.Unmarshal(c.Params);
}

bool FilterMzFb::Execute(const utils::ByteBuffer& b) const { return limit.CheckHit(b); }

utils::DebugResult FilterMzFb::Debug(const utils::ByteBuffer& b) {
  const MzFbConfig::Histogram hist = limit.Count(b);
  boost::json::array items;
  for (const auto& h : limit.Hit) {
    const std::int64_t a = At(hist, h.Hit);
    boost::json::object o;
    o["i"] = boost::json::object{{"t", "命中" + std::to_string(h.Hit)}};
    o["f"] = h.Range.String();
    o["v"] = a;
    if (h.Range.Error.In(a)) o["k"] = true;
    items.push_back(std::move(o));
  }
  // Counts without stopping early, so the text shows the true totals.
  const utils::FaultTally t = limit.Misses(hist);
  boost::json::object o = VerdictObject();
  o["v"] = std::move(items);
  o["f"] = limit.Error.String() + "=" + std::to_string(t.Miss) + "," + std::to_string(t.Super);
  return {std::move(o), t.Verdict(limit.Error.Allow(), limit.Error.Error, limit.Error.Super)};
}

}  // namespace tw::filter::kl8
