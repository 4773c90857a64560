// Markdown as a small document tree for the text views: md4c parses the text
// (tables and strikethrough on, raw HTML off, so HTML shows as text) into a
// flat list of blocks whose runs carry their styles. Parsing happens once per
// distinct text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::ui::widgets {

enum MdStyle : std::uint8_t {
  kMdStrong = 1,
  kMdEmphasis = 2,
  kMdCode = 4,
  kMdDeleted = 8,
  kMdLink = 16,
};

struct MdRun {
  std::string text;
  std::uint8_t styles = 0;
  std::string href;  // the link address when kMdLink is set
  bool operator==(const MdRun&) const = default;
};

using MdRuns = std::vector<MdRun>;

struct MdBlock {
  enum class Kind { paragraph, heading, code, rule, table };
  Kind kind = Kind::paragraph;
  int level = 0;        // heading level 1..6
  int indent = 0;       // list nesting depth
  int quote = 0;        // block-quote depth
  std::string bullet;   // "•" or "3." on a list item's first block
  MdRuns runs;
  std::vector<std::vector<MdRuns>> rows;  // table cells, head row first
  int headRows = 0;
};

struct MdDocument {
  std::vector<MdBlock> blocks;
  // All text of the document, block by block, for searching and tests.
  std::string plainText() const;
};

MdDocument parseMarkdown(std::string_view text);

// The held text's document, parsed again only when a different text comes.
class MarkdownSource {
 public:
  // True when the text differed and was parsed.
  bool setText(std::string_view text);
  const std::string& text() const { return text_; }
  const MdDocument& document() const { return doc_; }
  int parses() const { return parses_; }

 private:
  std::string text_;
  MdDocument doc_;
  bool parsed_ = false;
  int parses_ = 0;
};

// Links a click may open: absolute http and https addresses and mailto.
bool linkOpenable(std::string_view href);

}  // namespace tw::ui::widgets
