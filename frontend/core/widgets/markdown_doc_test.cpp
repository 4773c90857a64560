/*
 * Parses small Markdown samples and compares the resulting blocks, runs and plain text with what a
 * view should get. The other tests cover when a held text is parsed again and which link addresses
 * may be opened.
 */
#include "frontend/core/widgets/markdown_doc.h"

#include <gtest/gtest.h>

namespace tw::ui::widgets {
namespace {

using Kind = MdBlock::Kind;

TEST(Markdown, HeadingsListsTablesLinksAndRules) {
  MdDocument d = parseMarkdown(
      "# 使用说明\n\n"
      "正文 **粗体** 和 *斜体*，`代码` 与 [官网](https://example.com/a)。\n\n"
      "- 一\n- 二\n  1. 甲\n  2. 乙\n\n"
      "| 号码 | 次数 |\n|:--|--:|\n| 01 | 3 |\n| 02 | 5 |\n\n"
      "---\n\n"
      "```\nx = 1\ny = 2\n```\n");
  // The nine are the heading, the paragraph, four list items, the table, the rule and the code
  // block. The nested list adds no block of its own, only its two items.
  ASSERT_EQ(d.blocks.size(), 9u);
  EXPECT_EQ(d.blocks[0].kind, Kind::heading);
  EXPECT_EQ(d.blocks[0].level, 1);
  EXPECT_EQ(d.blocks[0].runs, (MdRuns{{"使用说明", 0, ""}}));

  const MdRuns& p = d.blocks[1].runs;
  // Four styled passages sit at the odd indexes with five plain ones around them; the full-width
  // comma between the emphasis and the code is a run by itself.
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[1], (MdRun{"粗体", kMdStrong, ""}));
  EXPECT_EQ(p[3], (MdRun{"斜体", kMdEmphasis, ""}));
  EXPECT_EQ(p[5], (MdRun{"代码", kMdCode, ""}));
  EXPECT_EQ(p[6], (MdRun{" 与 ", 0, ""}));
  EXPECT_EQ(p[7], (MdRun{"官网", kMdLink, "https://example.com/a"}));
  EXPECT_EQ(p[8], (MdRun{"。", 0, ""}));

  struct Item {
    std::string bullet;
    int indent;
    std::string text;
  } items[] = {{"•", 1, "一"}, {"•", 1, "二"}, {"1.", 2, "甲"}, {"2.", 2, "乙"}};
  for (std::size_t i = 0; i < 4; ++i) {
    // The items follow the heading and the paragraph, so they start at block 2.
    const MdBlock& b = d.blocks[2 + i];
    EXPECT_EQ(b.bullet, items[i].bullet) << i;
    EXPECT_EQ(b.indent, items[i].indent) << i;
    ASSERT_FALSE(b.runs.empty());
    EXPECT_EQ(b.runs[0].text, items[i].text) << i;
  }

  const MdBlock& t = d.blocks[6];
  EXPECT_EQ(t.kind, Kind::table);
  EXPECT_EQ(t.headRows, 1);
  // One head row and two body rows; the line of dashes and colons only sets the alignment and is
  // not stored.
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0][1], (MdRuns{{"次数", 0, ""}}));
  EXPECT_EQ(t.rows[2][0], (MdRuns{{"02", 0, ""}}));
  EXPECT_EQ(d.blocks[7].kind, Kind::rule);
  EXPECT_EQ(d.blocks[8].kind, Kind::code);
  // The line break between the two lines stays, while the one before the closing fence is removed.
  EXPECT_EQ(d.blocks[8].runs[0].text, "x = 1\ny = 2");
}

TEST(Markdown, RawHtmlStaysTextAndEntitiesAreDecoded) {
  MdDocument d = parseMarkdown("<b>粗</b> &amp; &#x4E00; <script>alert(1)</script>\n\n<div>块</div>\n");
  ASSERT_EQ(d.blocks.size(), 2u);
  EXPECT_EQ(d.plainText(), "<b>粗</b> & 一 <script>alert(1)</script>\n<div>块</div>");
  // If the b tag were taken as markup, its text would carry a style.
  for (const auto& r : d.blocks[0].runs) EXPECT_EQ(r.styles, 0) << r.text;
}

TEST(Markdown, TheSameTextIsParsedOnce) {
  MarkdownSource s;
  EXPECT_TRUE(s.setText("# a"));
  EXPECT_FALSE(s.setText(std::string("# ") + "a"));  // equal by value
  EXPECT_EQ(s.parses(), 1);
  EXPECT_TRUE(s.setText("# b"));
  // The count rises for the new text only, which shows that the equal one did not reach the
  // parser.
  EXPECT_EQ(s.parses(), 2);
  EXPECT_EQ(s.document().blocks[0].runs[0].text, "b");
  MarkdownSource empty;
  EXPECT_TRUE(empty.setText(""));  // the first text is always parsed
  EXPECT_TRUE(empty.document().blocks.empty());
}

TEST(Markdown, OnlyWebAndMailLinksOpen) {
  struct Case {
    const char* href;
    bool open;
  } cases[] = {{"https://example.com", true}, {"http://example.com/x", true}, {"mailto:a@example.com", true},
               {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"/relative", false},
               {"mailto:", false},           {"tel:123", false}};
  for (const auto& c : cases) EXPECT_EQ(linkOpenable(c.href), c.open) << c.href;
}

}  // namespace
}  // namespace tw::ui::widgets
