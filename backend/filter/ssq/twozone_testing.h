// Test support of the two-zone conditions: a condition prepared from JSON
// texts, the fixture draws, a draw history filled into a temporary folder,
// and hit counts worked out directly from the draw texts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backend/db/db.h"
#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/request.h"
#include "backend/lot/his.h"
#include "backend/lot/lot.h"
#include "tests/support/draws.h"

namespace tw::filter::ssq::twozone_testing {

// A condition module prepared the way a run prepares it: the condition
// record from its JSON text, the request's parameter object (its "ss") and
// a default arena.
template <class M>
class Prepared {
 public:
  tw::Error Prepare(std::string_view condition, std::string_view request = "{}") {
    cond_ = boost::json::parse(condition);
    root_ = boost::json::parse(request);
    rec_ = utils::GetCondition();
    if (auto err = rec_->Unmarshal(&cond_)) return err;
    m.SetArena({});
    m.SetParams(&root_);
    return m.BeforeExecute(*rec_);
  }
  M m;

 private:
  boost::json::value cond_;
  boost::json::value root_;
  utils::ConditionPtr rec_;
};

inline std::string Json(const boost::json::object& o) { return boost::json::serialize(o); }

// A decimal single of the codec.
template <class Codec>
utils::ByteBuffer Single(std::string_view text) {
  auto r = Codec{}.NewDs(text);
  EXPECT_TRUE(r) << text;
  return r ? std::move(*r) : utils::GetBuffer(7);
}

using Draw = tw::testing::DrawRow;

// The rows of a fixture draw file ("ssq.csv"), in file order.
inline std::vector<Draw> ReadDraws(const std::string& file) {
  auto rows = tw::testing::ReadDrawFile(file.substr(0, file.rfind('.')));
  EXPECT_FALSE(rows.empty()) << file;
  return rows;
}

// The histories of one test program, in a folder of its own that is removed
// when the program ends. The registry keeps a history open once it is used,
// so the folder is set before any condition touches it.
class HistoryEnv : public ::testing::Environment {
 public:
  // game and its draws.
  using Fill = std::vector<std::pair<lot::ID, std::vector<Draw>>>;
  explicit HistoryEnv(std::string name, Fill (*fill)()) : name_(std::move(name)), fill_(fill) {}

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (name_ + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db::SetDir(dir_.string());
    for (const auto& [game, draws] : fill_()) ASSERT_FALSE(tw::testing::AddDraws(lot::Registry(), game, draws));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

 private:
  std::string name_;
  Fill (*fill_)();
  std::filesystem::path dir_;
};

// The front and back numbers of a draw text such as '01 02 03 04 05+06 07'.
struct Zones {
  std::vector<int> front, back;
};
inline Zones SplitDraw(std::string_view code) {
  Zones z;
  bool back = false;
  int held = -1;
  for (char c : code) {
    if (c == '+') {
      back = true;
    } else if (c >= '0' && c <= '9') {
      if (held < 0) {
        held = c - '0';
      } else {
        (back ? z.back : z.front).push_back(held * 10 + (c - '0'));
        held = -1;
      }
    }
  }
  return z;
}

inline int Common(const std::vector<int>& a, const std::vector<int>& b) {
  int n = 0;
  for (int x : a) n += std::count(b.begin(), b.end(), x) > 0;
  return n;
}

// The draws against which the single's front hits are in vr and its back
// hits in vb, counted straight from the texts.
inline std::int64_t CountingDraws(std::string_view single, const std::vector<Draw>& draws,
                                  const std::vector<int>& vr, const std::vector<int>& vb) {
  const Zones s = SplitDraw(single);
  std::int64_t n = 0;
  for (const auto& d : draws) {
    const Zones z = SplitDraw(d.code);
    const int f = Common(s.front, z.front), k = Common(s.back, z.back);
    n += std::count(vr.begin(), vr.end(), f) > 0 && std::count(vb.begin(), vb.end(), k) > 0;
  }
  return n;
}

// The n latest draws below issue (any issue when 0), newest first.
inline std::vector<Draw> Latest(std::vector<Draw> draws, std::size_t n, std::int64_t issue = 0) {
  std::erase_if(draws, [&](const Draw& d) { return issue != 0 && d.issue >= issue; });
  std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.issue > b.issue; });
  if (draws.size() > n) draws.resize(n);
  return draws;
}

// The text of a single: '01 02 03 04 05 06+07'.
inline std::string SingleText(const std::vector<int>& front, const std::vector<int>& back) {
  std::string s;
  auto put = [&s](int n) {
    char two[3] = {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10), 0};
    s.append(two);
  };
  for (std::size_t i = 0; i < front.size(); ++i) {
    if (i > 0) s.push_back(' ');
    put(front[i]);
  }
  s.push_back('+');
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (i > 0) s.push_back(' ');
    put(back[i]);
  }
  return s;
}

// "[1,2]" of a list.
inline std::string JsonList(const std::vector<int>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s.push_back(',');
    s.append(std::to_string(v[i]));
  }
  s.push_back(']');
  return s;
}

}  // namespace tw::filter::ssq::twozone_testing
