#include "backend/filter/sfc/filter.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace tw::filter::sfc {
namespace {

TEST(GetJsonCode, TextsAndLists) {
  struct Case {
    const char* co;
    const char* want;
  } cases[] = {
      {R"("01 02 03 04 05 06+07")", "01 02 03 04 05 06+07"},
      {R"("a\u0020b\tc")", "a b\tc"},
      {R"(["3", null, "10"])", "3,#,10"},
      {R"(["31", 1, [2], {"a":1}, ""])", "31,#,#,#,"},
      {"[]", ""},
  };
  for (const auto& c : cases) {
    auto v = boost::json::parse(c.co);
    auto got = GetJsonCode(&v);
    ASSERT_TRUE(got) << c.co << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.co;
  }
}

TEST(GetJsonCode, Refusals) {
  EXPECT_EQ(GetJsonCode(nullptr).error().message(), "无效号码参数");
  auto null = boost::json::parse("null");
  EXPECT_EQ(GetJsonCode(&null).error().message(), "无效号码参数");
  for (const char* co : {"12", "true", R"({"v":"1"})"}) {
    auto v = boost::json::parse(co);
    auto got = GetJsonCode(&v);
    ASSERT_FALSE(got) << co;
    EXPECT_NE(got.error().message().find("doesn't contain array"), std::string::npos) << co;
  }
}

}  // namespace
}  // namespace tw::filter::sfc
