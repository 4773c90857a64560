// Element module kinds: conditions that judge one combination by one feature
// value of its number bytes against the range or value set of the user's
// condition record. A game registers a condition as one of these kinds with
// its feature function; the kinds are templates over the function's type, so
// a stateless function object (a lambda, or Feature<&Sum>) inlines into the
// per-combination test. Feature functions must be pure: Execute runs on many
// workers at once.
//
//   RegisterModule(NewModuleInfo("hz", 0, FilterIntNew(Feature<&Sum>{}), help), {lot::kSsq});
//
// A group's batch pass judges a whole block of records by one call per kind
// (ExecuteBlock), so the feature function runs in a loop of its own without
// a virtual call per combination.
//
// FilterVoid (the base of the whole-set modules) and FilterEmpty (the blank
// group's placeholder) carry no element test.
#pragma once

#include <boost/json/object.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/filter/utils/features.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/range_text.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"

namespace tw::filter::utils {

// A feature function as a stateless function object, so that the kinds call
// it directly rather than through a pointer.
template <auto f>
struct Feature {
  decltype(auto) operator()(Numbers b) const { return f(b); }
};

// What every element kind shares: Execute and the batch pass both ask the
// kind's Keeps (the verdict on a combination's number bytes), which inlines
// into the batch loop.
template <class Self>
class ElementKind : public Params {
 public:
  bool Execute(const ByteBuffer& b) const override { return Kind().Keeps(b.Numbers()); }
  bool ExecuteFs(const ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(FCode&) override { return {}; }
  void ExecuteBlock(const RecordBlock& b, const std::uint32_t* sel, std::size_t n,
                    std::uint8_t* pass) const override {
    ByLength(b, [&]<std::size_t len>() {
      const std::size_t size = len != 0 ? len : b.Len;
      for (std::size_t k = 0; k < n; ++k) pass[k] = Kind().Keeps(Numbers(b.Bytes + sel[k] * b.Stride, size)) ? 1 : 0;
    });
  }
  std::size_t SelectBlock(const RecordBlock& b, std::uint32_t* sel, std::size_t n) const override {
    std::size_t w = 0;
    ByLength(b, [&]<std::size_t len>() {
      const Self& kind = Kind();
      const std::size_t size = len != 0 ? len : b.Len;
      const std::size_t stride = b.Stride;
      if (n > 0 && sel[n - 1] - sel[0] == n - 1) {
        // Consecutive records (the first condition of a block): no lookups.
        const std::uint32_t first = sel[0];
        const std::uint8_t* p = b.Bytes + std::size_t{first} * stride;
        for (std::uint32_t k = 0; k < n; ++k, p += stride) {
          sel[w] = first + k;
          w += kind.Keeps(Numbers(p, size)) ? 1 : 0;
        }
        return;
      }
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t i = sel[k];
        sel[w] = i;
        w += kind.Keeps(Numbers(b.Bytes + std::size_t{i} * stride, size)) ? 1 : 0;
      }
    });
    return w;
  }

 private:
  const Self& Kind() const { return static_cast<const Self&>(*this); }

  // Runs f.template operator()<len>() with the block's length as a constant
  // for the common lengths (so that the feature function unrolls), 0 for
  // the others.
  template <class F>
  static void ByLength(const RecordBlock& b, F&& f) {
    switch (b.Len) {
      case 3:
        return f.template operator()<3>();
      case 5:
        return f.template operator()<5>();
      case 7:
        return f.template operator()<7>();
      default:
        return f.template operator()<0>();
    }
  }
};

// The size of the hit table of a value set whose values reach max.
inline std::size_t HitTableSize(std::int64_t max) {
  return static_cast<std::size_t>(std::max<std::int64_t>(max + 1, 10));
}

// The value must lie in the range {"n", "x"}.
template <class Fn>
class FilterInt : public ElementKind<FilterInt<Fn>> {
 public:
  explicit FilterInt(Fn f = Fn{}) : F(std::move(f)) {}
  Fn F;

  tw::Error BeforeExecute(utils::Condition& c) override {
    this->Args = &c;
    return limit.Unmarshal(c.Params);
  }
  bool Keeps(Numbers b) const { return limit.In(F(b)); }
  DebugResult Debug(const ByteBuffer& b) override {
    const std::int64_t v = F(b.Numbers());
    boost::json::object o = this->VerdictObject();
    o["v"] = v;
    o["f"] = limit.String();
    return {std::move(o), limit.In(v)};
  }

 private:
  Range limit;
};

// The value must be in the set {"v", "d"} (with "d", must not be).
template <class Fn>
class FilterIntAdv : public ElementKind<FilterIntAdv<Fn>> {
 public:
  explicit FilterIntAdv(Fn f = Fn{}, std::int64_t max = 0) : F(std::move(f)), Max(max) {}
  Fn F;
  // The largest value F gives for the game.
  std::int64_t Max;

  tw::Error BeforeExecute(utils::Condition& c) override {
    this->Args = &c;
    limit.Hit.assign(HitTableSize(Max), 0);
    return limit.Unmarshal(c.Params);
  }
  bool Keeps(Numbers b) const { return Pass(F(b)); }
  DebugResult Debug(const ByteBuffer& b) override {
    const std::int64_t v = F(b.Numbers());
    boost::json::object o = this->VerdictObject();
    o["v"] = v;
    o["f"] = limit.String();
    return {std::move(o), Pass(v)};
  }

 private:
  bool Pass(std::int64_t v) const { return limit.In(v) != limit.Delete; }
  RangeAdv limit;
};

// The value in the range {"v": {"n", "x"}} keeps, or with "d" removes.
template <class Fn>
class FilterIntKeep : public ElementKind<FilterIntKeep<Fn>> {
 public:
  explicit FilterIntKeep(Fn f = Fn{}) : F(std::move(f)) {}
  Fn F;

  tw::Error BeforeExecute(utils::Condition& c) override {
    this->Args = &c;
    return limit.Unmarshal(c.Params);
  }
  bool Keeps(Numbers b) const { return Pass(F(b)); }
  DebugResult Debug(const ByteBuffer& b) override {
    const std::int64_t v = F(b.Numbers());
    const bool passed = Pass(v);
    boost::json::object o = this->VerdictObject();
    o["v"] = v;
    o["f"] = limit.String();
    o["r"] = passed;
    return {std::move(o), passed};
  }

 private:
  bool Pass(std::int64_t v) const { return limit.In(v) == !limit.Delete; }
  RangeIntAdv limit;
};

// A real value in the range (widened by 1e-15) keeps, or with "d" removes.
template <class Fn>
class FilterFloat64Keep : public ElementKind<FilterFloat64Keep<Fn>> {
 public:
  explicit FilterFloat64Keep(Fn f = Fn{}) : F(std::move(f)) {}
  Fn F;

  tw::Error BeforeExecute(utils::Condition& c) override {
    this->Args = &c;
    return limit.Unmarshal(c.Params);
  }
  bool Keeps(Numbers b) const { return Pass(F(b)); }
  DebugResult Debug(const ByteBuffer& b) override {
    const double x = F(b.Numbers());
    const bool passed = Pass(x);
    boost::json::object o = this->VerdictObject();
    o["v"] = x;
    o["f"] = limit.String();
    o["r"] = passed;
    return {std::move(o), passed};
  }

 private:
  bool Pass(double x) const { return limit.In(x) == !limit.Delete; }
  RangeDoubleAdv limit;
};

// Any of several values in the set keeps, or with "d" removes. F gives any
// iterable of integers; a fixed-size one (std::array) keeps the test free of
// allocation.
template <class Fn>
class FilterIntInAdv : public ElementKind<FilterIntInAdv<Fn>> {
 public:
  explicit FilterIntInAdv(Fn f = Fn{}, std::int64_t max = 0) : F(std::move(f)), Max(max) {}
  Fn F;
  std::int64_t Max;

  tw::Error BeforeExecute(utils::Condition& c) override {
    this->Args = &c;
    limit.Hit.assign(HitTableSize(Max), 0);
    return limit.Unmarshal(c.Params);
  }
  bool Keeps(Numbers b) const { return In(F(b)) == !limit.Delete; }
  DebugResult Debug(const ByteBuffer& b) override {
    std::vector<std::int64_t> values;
    for (auto v : F(b.Numbers())) values.push_back(static_cast<std::int64_t>(v));
    const bool passed = In(values) == !limit.Delete;
    boost::json::object o = this->VerdictObject();
    o["v"] = Join(values, ",");
    o["f"] = limit.String();
    o["r"] = passed;
    return {std::move(o), passed};
  }

  // Whether some value of the list is in the set.
  template <class List>
  bool In(const List& values) const {
    for (auto v : values) {
      if (limit.In(static_cast<std::int64_t>(v))) return true;
    }
    return false;
  }

 private:
  RangeAdv limit;
};

// Constructors for the registration records.
template <class Fn>
ModuleNew FilterIntNew(Fn f = Fn{}) {
  return [f]() -> std::unique_ptr<Module> { return std::make_unique<FilterInt<Fn>>(f); };
}
template <class Fn>
ModuleNew FilterIntAdvNew(Fn f, std::int64_t max) {
  return [f, max]() -> std::unique_ptr<Module> { return std::make_unique<FilterIntAdv<Fn>>(f, max); };
}
template <class Fn>
ModuleNew FilterIntKeepNew(Fn f = Fn{}) {
  return [f]() -> std::unique_ptr<Module> { return std::make_unique<FilterIntKeep<Fn>>(f); };
}
template <class Fn>
ModuleNew FilterFloat64KeepNew(Fn f = Fn{}) {
  return [f]() -> std::unique_ptr<Module> { return std::make_unique<FilterFloat64Keep<Fn>>(f); };
}
template <class Fn>
ModuleNew FilterIntInAdvNew(Fn f, std::int64_t max) {
  return [f, max]() -> std::unique_ptr<Module> { return std::make_unique<FilterIntInAdv<Fn>>(f, max); };
}

// The base of the whole-set modules: no element test. Inside a group it
// rejects every combination; its verdict passes with "💡 不支持校验".
class FilterVoid : public Params {
 public:
  tw::Error BeforeExecute(utils::Condition& c) override {
    Args = &c;
    return {};
  }
  bool Execute(const ByteBuffer&) const override { return false; }
  bool ExecuteFs(const ByteBuffer&) const override { return false; }
  DebugResult Debug(const ByteBuffer& b) override;
};

// The blank group's entry in the module list. An empty key always builds a
// nested group, so no run builds one; the operations that only a built
// module would see throw std::logic_error("implement me").
class FilterEmpty : public Params {
 public:
  void AfterExecute() override;
  bool AllowFault() const override;
  tw::Error BeforeExecute(utils::Condition& c) override {
    Args = &c;
    return {};
  }
  utils::Condition* Condition() const override;
  std::optional<boost::json::object> Count() override;
  DebugResult Debug(const ByteBuffer&) override { return {std::nullopt, false}; }
  bool ErrorIn(std::int64_t n) const override;
  bool Execute(const ByteBuffer&) const override { return false; }
  bool ExecuteFs(const ByteBuffer&) const override;
  tw::Error ExecuteMulti(FCode&) override { return {}; }
  void SetArena(boost::json::storage_ptr aa) override;
  void SetParams(const boost::json::value* root) override;
};

}  // namespace tw::filter::utils
