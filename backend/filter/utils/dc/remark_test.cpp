/*
 * Checks the two ways a remark is filled, from a request value and from stored text, and the JSON
 * it writes out. The first test reuses one object for a chain of reads: what one read leaves
 * behind is what the next assertions compare against, so its steps can't be reordered. The second
 * test starts from stored text, then feeds the written form back in and compares the two texts.
 */
#include "backend/filter/utils/dc/remark.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace tw::filter::utils::dc {
namespace {

namespace bj = boost::json;

TEST(Remark, ReadsTheRequestAndWritesItBack) {
  Remark r;
  const bj::value v = bj::parse(R"({"i":["1","2","3"],"n":2,"l":3,"t":"SPF","idx":{"9":9},"sp":[[1]],"c":"x"})");
  ASSERT_FALSE(r.Unmarshal(&v));
  EXPECT_EQ(r.Idx, (std::map<std::string, std::int64_t>{{"1", 0}, {"2", 1}, {"3", 2}}));
  EXPECT_EQ(r.Issue, 0);
  // "idx", "sp" and "c" are not read from a request.
  EXPECT_TRUE(r.SP.empty());
  EXPECT_EQ(r.Marshal(), R"({"i":["1","2","3"],"n":2,"l":3,"t":"SPF","idx":{"1":0,"2":1,"3":2}})");

  const bj::value twice = bj::parse(R"({"i":["5","5"],"s":2024001,"t":7})");
  ASSERT_FALSE(r.Unmarshal(&twice));
  EXPECT_EQ(r.Idx, (std::map<std::string, std::int64_t>{{"5", 1}}));
  EXPECT_EQ(r.Issue, 2024001);
  EXPECT_EQ(r.Type, "");  // a "t" that is no text
  EXPECT_EQ(r.N, 2);      // absent keys leave their fields

  // A wrong kind stops the reading and leaves Idx as it was.
  const bj::value bad = bj::parse(R"({"i":["a","b"],"n":"2"})");
  auto err = r.Unmarshal(&bad);
  EXPECT_EQ(err.message(), "value doesn't contain number; it contains string");
  EXPECT_EQ(r.Idx, (std::map<std::string, std::int64_t>{{"5", 1}}));
  // "i" is taken in ahead of "n", so ID already holds the new keys while Idx still describes the
  // previous ones.
  EXPECT_EQ(r.ID, (std::vector<std::string>{"a", "b"}));
  const bj::value real = bj::parse(R"({"l":2.5})");
  EXPECT_EQ(r.Unmarshal(&real).message(), "number 2.5 doesn't fit int64");
  const bj::value notArray = bj::parse(R"({"i":"x","n":4})");
  // A text under "i" is passed over without an error and ID keeps its keys, whereas a text under
  // "n" stopped the reading above.
  ASSERT_FALSE(r.Unmarshal(&notArray));
  EXPECT_EQ(r.ID, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(r.Unmarshal(nullptr));
}

TEST(Remark, StoredRemarkRebuildsIdx) {
  Remark r;
  ASSERT_FALSE(r.Decode(
      R"({"i":["171122002","171122003"],"n":2,"l":2,"t":"ZHH","s":3,"idx":{"171122002":7},"sp":[[1.5,2.25],[3]],"c":"ZHH|a"})"));
  // The stored "idx" gives 7 to the first key and lacks the second, so positions 0 and 1 can only
  // come from ID.
  EXPECT_EQ(r.Idx, (std::map<std::string, std::int64_t>{{"171122002", 0}, {"171122003", 1}}));
  EXPECT_EQ(r.SP, (std::vector<std::vector<double>>{{1.5, 2.25}, {3}}));
  EXPECT_EQ(r.Marshal(),
            R"({"i":["171122002","171122003"],"n":2,"l":2,"t":"ZHH","s":3,"idx":{"171122002":0,"171122003":1},)"
            R"("sp":[[1.5,2.25],[3]],"c":"ZHH|a"})");
  Remark back;
  ASSERT_FALSE(back.Decode(r.Marshal()));
  EXPECT_EQ(back.Marshal(), r.Marshal());

  // Decoding goes on past a wrong kind; the error comes after the rebuild.
  Remark p;
  auto err = p.Decode(R"({"n":"x","i":["k"],"t":"SPF"})");
  EXPECT_EQ(err.message(), "json: cannot unmarshal string into Remark.n of type int64");
  EXPECT_EQ(p.Idx, (std::map<std::string, std::int64_t>{{"k", 0}}));
  EXPECT_EQ(p.Type, "SPF");
  EXPECT_TRUE(p.Decode("{oops"));
}

}  // namespace
}  // namespace tw::filter::utils::dc
