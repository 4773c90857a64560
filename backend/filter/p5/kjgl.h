// "kjgl" of the digit games whose draws are plain positional digits (games
// 5, 4 and 1): against how many draws of the window a single hits an
// accepted number of positions ("v", equal digit at the same position), and
// whether that count of draws lies in the range "c" ("d" removes instead of
// keeping). One type serves the three games: the game whose draws are read
// and its codec are constructor inputs.
#pragma once

#include <boost/json/fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/filter/utils/features.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/range.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/his.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::p5 {

using CodecNewFunc = std::function<std::shared_ptr<utils::Code>()>;

struct ParamsKjGl {
  static constexpr std::size_t kCounts = 8;
  static constexpr std::size_t kPositions = 7;
  // One past draw: counter 10p + d is 1 when position p (0 first) holds d.
  using Row = std::array<std::uint8_t, 74>;

  std::vector<std::int64_t> Value;  // "v": accepted hit counts
  std::array<bool, kCounts> Hit{};
  // "q", else the latest "t" draws (3 when "t" is below 1).
  lot::QueryArgs Query;
  utils::Range Count;   // "c": accepted number of matching draws; 0~0 without it
  bool Delete = false;  // "d"

  // "命中范围为空" for no object or a "v" that is missing, not a list or
  // empty, "命中范围有误: %d" for a hit count outside 0-7; the JSON
  // reader's and range reader's messages.
  tw::Error Unmarshal(const boost::json::value* p);
  // The window of game's draws before issue (0: the latest draws), each
  // read with the codec.
  tw::Error Load(lot::ID game, const CodecNewFunc& nf, std::int64_t issue);
  // The draws whose hit count is accepted. A number byte above 9, which no
  // digit codec writes into a single, hits nothing.
  std::int64_t Num(utils::Numbers c) const {
    const std::size_t len = c.size() < kPositions ? c.size() : kPositions;
    std::int64_t n = 0;
    for (const Row& row : his) {
      std::size_t h = 0;
      for (std::size_t p = 0; p < len; ++p) h += c[p] <= 9 ? row[10 * p + c[p]] : 0;
      n += Hit[h];
    }
    return n;
  }
  bool In(utils::Numbers c) const { return Count.In(Num(c)); }
  bool Valid() const { return !Value.empty(); }
  // "保留|近3期|2,5|1~2".
  std::string String() const;
  const std::vector<Row>& Rows() const { return his; }

 private:
  std::vector<Row> his;
};

class FilterKjGl : public utils::Params {
 public:
  FilterKjGl(lot::ID game, CodecNewFunc nf) : ID(game), NF(std::move(nf)) {}

  ParamsKjGl Param;
  lot::ID ID;
  CodecNewFunc NF;

  // Reads the parameters, then loads the window before the request's "ss".
  tw::Error BeforeExecute(utils::Condition& c) override;
  bool Execute(const utils::ByteBuffer& b) const override { return Param.In(b.Numbers()) != Param.Delete; }
  bool ExecuteFs(const utils::ByteBuffer&) const override { return false; }
  tw::Error ExecuteMulti(utils::FCode&) override { return {}; }
  // {"m", "i", "f": String, "v": Num}; the verdict is In, without "d".
  utils::DebugResult Debug(const utils::ByteBuffer& b) override;
};

utils::ModuleNew FilterKjGlNew(lot::ID game, CodecNewFunc nf);

}  // namespace tw::filter::p5
