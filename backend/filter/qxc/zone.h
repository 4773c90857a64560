// The number-space zone condition: a zone function puts a combination into
// one of the numbered zones of the chosen split, and the combination passes
// when the user ticked that zone. "s.qj" splits the space of the
// combination read as one decimal number into 3, 4, 5, 8 or 10 equal zones;
// the three-digit games' two-digit conditions reuse it with their own zone
// functions.
#pragma once

#include <boost/json/fwd.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc {

// A zone function: the zone (from 0) of a single or a compound for the
// split index that the condition's "z"."i" names.
class ZoneFunc {
 public:
  virtual ~ZoneFunc() = default;
  virtual std::int64_t Ds(utils::Numbers b, std::int64_t index) const = 0;
  virtual std::int64_t Fs(const utils::ByteBuffer& b, std::int64_t index) const = 0;
  // Whether the function can judge with this split index.
  virtual bool ValidIndex(std::int64_t index) const { return index >= 1; }
};

// The decimal space of Len values (10 to the number of positions) in index
// zones of Len / index values each; the last zone takes the remainder.
class FFilterZone : public ZoneFunc {
 public:
  explicit FFilterZone(std::int64_t len) : Len(len) {}
  std::int64_t Len;

  // The combination as a decimal number (first position most significant)
  // divided by Len / index.
  std::int64_t Ds(utils::Numbers b, std::int64_t index) const override {
    std::int64_t v = 0;
    for (std::uint8_t d : b) v = v * 10 + d;
    return v / (Len / index);
  }
  // Every compound falls into zone 0.
  std::int64_t Fs(const utils::ByteBuffer&, std::int64_t) const override { return 0; }
  // From 1 zone to one zone per value.
  bool ValidIndex(std::int64_t index) const override { return index >= 1 && index <= Len; }
};

// The parameters ("p").
struct ZoneConfig {
  std::int64_t Index = 0;          // "z"."i": the split handed to the zone function
  std::string ZoneTitle;           // "z"."t": the split's name ("3分区")
  std::vector<std::int64_t> Value;  // "v": the ticked zones
  bool Delete = false;              // "d"
  std::vector<std::string> Title;   // "t": one title per zone of the split
  std::vector<bool> Hit;            // one flag per title

  // "无效参数设置" when "z", "v" or "t" is missing or of the wrong kind; the
  // JSON reader's error for a zone or title of the wrong type.
  tw::Error Unmarshal(const boost::json::value* p);
  bool Valid() const { return !Value.empty(); }
  // "保留|3分区|000 ~ 332,666 ~ 999": the split, then the ticked zones'
  // titles in the order of "v".
  std::string String() const;
  // The zone's flag after zones beyond the last title fell into the last.
  bool In(std::int64_t zone) const { return zone >= 0 && Hit[Clamp(zone)]; }
  std::size_t Clamp(std::int64_t zone) const {
    return static_cast<std::size_t>(std::min<std::int64_t>(zone, static_cast<std::int64_t>(Title.size()) - 1));
  }
};

class FilterZone : public utils::Params {
 public:
  explicit FilterZone(std::shared_ptr<const ZoneFunc> f) : F(std::move(f)) {}

  std::shared_ptr<const ZoneFunc> F;

  // Besides the reader's refusals, "无效参数设置" for a split index the zone
  // function cannot use, no titles, or a ticked zone without a title.
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return limit.In(F->Ds(b.Numbers(), limit.Index)) != limit.Delete; }
  bool ExecuteFs(const utils::ByteBuffer& b) const override { return limit.In(F->Fs(b, limit.Index)) != limit.Delete; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "v": the zone's title, "f": the text form}.
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;

  const ZoneConfig& Limit() const { return limit; }

 private:
  ZoneConfig limit;
};

utils::ModuleNew FilterZoneNew(std::shared_ptr<const ZoneFunc> f);

}  // namespace tw::filter::qxc
