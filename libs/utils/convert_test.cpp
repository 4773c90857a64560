#include "libs/utils/convert.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tw::libs::utils {
namespace {

TEST(GetString, JsonValues) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("abc")", "abc"},
      {R"("")", ""},
      {"null", ""},
      {"true", "true"},
      {"false", "false"},
      {"-42", "-42"},
      {"18446744073709551615", "18446744073709551615"},
      {"3.0", "3"},
      {"-2.5", "-2.5"},
      {"0.1", "0.1"},
      {"123456.0", "123456"},
      {"1e6", "1e+06"},
      {"1e21", "1e+21"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {R"([1,"a"])", R"([1,"a"])"},
      {R"({"k":1})", R"({"k":1})"},
  };
  for (auto [json, want] : cases) {
    auto v = boost::json::parse(json);
    EXPECT_EQ(GetString(&v), want) << json;
  }
  EXPECT_EQ(GetString(static_cast<const boost::json::value*>(nullptr)), "");
}

TEST(GetString, TextsListsAndBytes) {
  EXPECT_EQ(GetString(std::string_view("x y")), "x y");
  EXPECT_EQ(GetString(std::vector<std::string>{"a", "b"}), "a\nb");
  EXPECT_EQ(GetString(std::vector<std::string>{}), "");
  const std::vector<std::uint8_t> bytes = {'1', 0, 0xE5};
  EXPECT_EQ(GetString(bytes), std::string("1\0\xe5", 3));
}

TEST(GetInt, JsonValues) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"7", 7},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"18446744073709551615", 0},  // beyond the signed range
      {R"("12")", 12},
      {R"("  12 \t")", 12},
      {"\"\xe3\x80\x80" "12\"", 12},
      {R"("+5")", 5},
      {R"("-5")", -5},
      {R"("+-5")", 0},
      {R"("1.5")", 0},
      {R"("1 2")", 0},
      {R"("abc")", 0},
      {R"("")", 0},
      {R"("9223372036854775808")", 0},
      {"3.0", 3},
      {"3.5", 0},
      {"-0.0", 0},
      {"1e6", 0},  // printed as 1e+06, which is not a decimal integer
      {"true", 0},
      {"null", 0},
      {"[1]", 0},
  };
  for (auto [json, want] : cases) {
    auto v = boost::json::parse(json);
    EXPECT_EQ(GetInt(&v), want) << json;
  }
  EXPECT_EQ(GetInt(static_cast<const boost::json::value*>(nullptr)), 0);
  EXPECT_EQ(GetInt(std::string_view(" 30 ")), 30);
  EXPECT_EQ(GetInt(std::string_view("30x")), 0);
}

TEST(WithThousands, GroupsOfThree) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},           {999, "999"},
      {1000, "1,000"},    {10000000, "10,000,000"},
      {180000000, "180,000,000"}, {-1234, "-1,234"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(WithThousands(n), text) << n;
}

}  // namespace
}  // namespace tw::libs::utils
