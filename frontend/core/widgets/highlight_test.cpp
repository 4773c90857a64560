/*
 * Checks the spans by writing them back as text with each highlighted part in brackets. One
 * expected string then shows both where the cuts fall and that no text is lost between them.
 */
#include "frontend/core/widgets/highlight.h"

#include <gtest/gtest.h>

namespace tw::ui::widgets {
namespace {

// The spans as text, matches in brackets.
std::string marked(std::string_view text, const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& s : substringHighlightSpans(text, terms)) {
    std::string part(text.substr(s.begin, s.end - s.begin));
    out += s.highlight ? "[" + part + "]" : part;
  }
  return out;
}

// In abcabc the matches cover bytes 1 to 3, 2 to 4 and 4 to 6, which join into one bracket from 1
// to 6.
TEST(SubstringHighlight, MarksEveryCaseInsensitiveMatch) {
  struct Case {
    std::string text;
    std::vector<std::string> terms;
    std::string want;
  } cases[] = {
      {"Hello hello", {"hello"}, "[Hello] [hello]"},
      {"双色球和大乐透", {"色球", "乐"}, "双[色球]和大[乐]透"},
      {"abcabc", {"bc", "ca"}, "a[bcabc]"},
      {"ABC", {""}, "ABC"},
      {"ABC", {}, "ABC"},
      {"aaa", {"aa"}, "[aaa]"},
      {"Straße", {"STRASSE"}, "[Straße]"},
      {"", {"a"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(marked(c.text, c.terms), c.want) << c.text;
  // Not UTF-8: plain.
  EXPECT_EQ(substringHighlightSpans("a\xff" "b", {"a"}), (std::vector<TextSpan>{{0, 3, false}}));
}

}  // namespace
}  // namespace tw::ui::widgets
