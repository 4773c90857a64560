/*
 * Turns the callbacks of md4c into a flat list of styled blocks. parseMarkdown passes a Builder
 * through md_parse as user data; entering and leaving blocks and spans updates its depths, open
 * block, table cell and styles, and text goes to whichever cell or block is current. A block joins
 * the document when it is left or when another one starts, so nesting survives only as indent,
 * quote depth and bullet. MarkdownSource keeps the last text with its document and skips the parse
 * when an equal text comes.
 */
#include "frontend/core/widgets/markdown_doc.h"

#include <md4c.h>

#include <optional>

#include "libs/utils/quote.h"

#include "frontend/core/models/version_model.h"

namespace tw::ui::widgets {

namespace {

// A list that has been entered and not yet left; next is the number its coming item takes.
struct ListLevel {
  bool ordered = false;
  unsigned next = 1;
};

// The state of one parse. While cell is set, text goes into the table and paragraphs inside it
// open no block. It points into the rows of table, so no cell or row may be added until it has
// been cleared.
struct Builder {
  MdDocument doc;
  std::optional<MdBlock> open;
  std::vector<ListLevel> lists;
  // Set when a list item is entered and moved into the first block started after that, so a second
  // paragraph of the same item carries no bullet.
  std::string pendingBullet;
  int quote = 0;
  std::uint8_t styles = 0;
  // Addresses of the links now open, the innermost last.
  std::vector<std::string> hrefs;
  // Table being read.
  std::optional<MdBlock> table;
  bool inHead = false;
  MdRuns* cell = nullptr;

  void finish() {
    if (open) {
      doc.blocks.push_back(std::move(*open));
      // Moving the block out leaves the optional engaged, so the reset is what records that no
      // block is open.
      open.reset();
    }
  }
  MdBlock& start(MdBlock::Kind kind) {
    finish();
    open.emplace();
    open->kind = kind;
    open->indent = static_cast<int>(lists.size());
    open->quote = quote;
    open->bullet = std::move(pendingBullet);
    // A moved-from string may hold anything, so it is cleared to keep the bullet off the next
    // block.
    pendingBullet.clear();
    return *open;
  }
  MdRuns& runs() {
    if (cell) return *cell;
    // Items of a tight list send their text without a paragraph around it, so the block is opened
    // here on the first text.
    if (!open) start(MdBlock::Kind::paragraph);
    return open->runs;
  }
  void append(std::string_view text) {
    if (text.empty()) return;
    MdRuns& r = runs();
    std::string href = styles & kMdLink && !hrefs.empty() ? hrefs.back() : std::string();
    // One passage can arrive in several pieces. Text with equal style and address joins the last
    // run, so "a &amp; b" comes as three pieces and ends as one run.
    if (!r.empty() && r.back().styles == styles && r.back().href == href) {
      r.back().text.append(text);
    } else {
      r.push_back({std::string(text), styles, std::move(href)});
    }
  }
};

std::string attribute(const MD_ATTRIBUTE& a) { return std::string(a.text, a.size); }

// The character references md4c leaves to the renderer.
std::string entity(std::string_view e) {
  if (e == "&amp;") return "&";
  if (e == "&lt;") return "<";
  if (e == "&gt;") return ">";
  if (e == "&quot;") return "\"";
  if (e == "&apos;") return "'";
  if (e == "&nbsp;") return "\xC2\xA0";
  if (e.size() > 3 && e[1] == '#') {
    unsigned long cp = 0;
    try {
      // For &#x4E00; the conversion gets "4E00;" in base 16 and stops at the semicolon.
      cp = e[2] == 'x' || e[2] == 'X' ? std::stoul(std::string(e.substr(3)), nullptr, 16)
                                      : std::stoul(std::string(e.substr(2)), nullptr, 10);
    } catch (...) {
      // stoul throws when there are no digits or the number is too large; the reference then shows
      // as it was written.
      return std::string(e);
    }
    // Zero, surrogates and values above U+10FFFF are no characters to encode, so the replacement
    // character stands in.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    std::string out;
    libs::utils::AppendUtf8(out, static_cast<char32_t>(cp));
    return out;
  }
  return std::string(e);
}

int enterBlock(MD_BLOCKTYPE type, void* detail, void* user) {
  auto& b = *static_cast<Builder*>(user);
  switch (type) {
    case MD_BLOCK_QUOTE:
      b.finish();
      ++b.quote;
      break;
    case MD_BLOCK_UL:
      // The text of a tight item has no leave callback of its own. Closing it here keeps the words
      // of an outer item apart from the list nested in it.
      b.finish();
      b.lists.push_back({false, 1});
      break;
    case MD_BLOCK_OL:
      b.finish();
      b.lists.push_back({true, static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start});
      break;
    case MD_BLOCK_LI:
      b.finish();
      if (!b.lists.empty()) {
        auto& l = b.lists.back();
        // A list that starts at 3 labels its items "3." and then "4.".
        b.pendingBullet = l.ordered ? std::to_string(l.next++) + "." : "•";
      }
      break;
    case MD_BLOCK_HR:
      b.start(MdBlock::Kind::rule);
      // A rule holds no text, so it is closed at once and later text cannot land in it.
      b.finish();
      break;
    case MD_BLOCK_H:
      b.start(MdBlock::Kind::heading).level = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
      break;
    case MD_BLOCK_CODE:
      b.start(MdBlock::Kind::code);
      break;
    case MD_BLOCK_P:
    case MD_BLOCK_HTML:
      if (!b.cell) b.start(MdBlock::Kind::paragraph);
      break;
    case MD_BLOCK_TABLE:
      b.finish();
      b.table.emplace();
      b.table->kind = MdBlock::Kind::table;
      b.table->indent = static_cast<int>(b.lists.size());
      b.table->quote = b.quote;
      break;
    case MD_BLOCK_THEAD:
      b.inHead = true;
      break;
    case MD_BLOCK_TBODY:
      b.inHead = false;
      break;
    case MD_BLOCK_TR:
      if (b.table) {
        b.table->rows.emplace_back();
        if (b.inHead) ++b.table->headRows;
      }
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      if (b.table && !b.table->rows.empty()) {
        b.table->rows.back().emplace_back();
        // The address is taken after the cell is added, because growing the row may move its
        // cells.
        b.cell = &b.table->rows.back().back();
      }
      break;
    case MD_BLOCK_DOC:
      break;
  }
  return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* user) {
  auto& b = *static_cast<Builder*>(user);
  switch (type) {
    case MD_BLOCK_QUOTE:
      b.finish();
      --b.quote;
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
      b.finish();
      if (!b.lists.empty()) b.lists.pop_back();
      break;
    case MD_BLOCK_LI:
      b.finish();
      // An empty item never used its bullet; without this the next block after it would show one.
      b.pendingBullet.clear();
      break;
    case MD_BLOCK_H:
    case MD_BLOCK_CODE:
    case MD_BLOCK_P:
    case MD_BLOCK_HTML:
      if (!b.cell) b.finish();
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      b.cell = nullptr;
      break;
    case MD_BLOCK_TABLE:
      if (b.table) {
        b.finish();
        b.doc.blocks.push_back(std::move(*b.table));
        b.table.reset();
      }
      break;
    default:
      break;
  }
  return 0;
}

std::uint8_t spanStyle(MD_SPANTYPE type) {
  switch (type) {
    case MD_SPAN_STRONG:
      return kMdStrong;
    case MD_SPAN_EM:
      return kMdEmphasis;
    case MD_SPAN_CODE:
      return kMdCode;
    case MD_SPAN_DEL:
      return kMdDeleted;
    case MD_SPAN_A:
      return kMdLink;
    default:
      // With no bit for the span, entering it adds nothing and leaving it clears nothing.
      return 0;
  }
}

int enterSpan(MD_SPANTYPE type, void* detail, void* user) {
  auto& b = *static_cast<Builder*>(user);
  if (type == MD_SPAN_A) b.hrefs.push_back(attribute(static_cast<MD_SPAN_A_DETAIL*>(detail)->href));
  b.styles |= spanStyle(type);
  return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* user) {
  auto& b = *static_cast<Builder*>(user);
  if (type == MD_SPAN_A && !b.hrefs.empty()) b.hrefs.pop_back();
  // A link inside a link cannot happen; nested equal emphasis keeps the bit.
  if (type != MD_SPAN_A || b.hrefs.empty()) b.styles &= static_cast<std::uint8_t>(~spanStyle(type));
  return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
  auto& b = *static_cast<Builder*>(user);
  std::string_view t(text, size);
  switch (type) {
    case MD_TEXT_NULLCHAR:
      b.append("\xEF\xBF\xBD");
      break;
    case MD_TEXT_BR:
      b.append("\n");
      break;
    case MD_TEXT_SOFTBR:
      b.append(" ");
      break;
    case MD_TEXT_ENTITY:
      b.append(entity(t));
      break;
    default:  // normal, code, HTML shown as text, maths
      b.append(t);
      break;
  }
  return 0;
}

void appendRuns(std::string& out, const MdRuns& runs) {
  for (const auto& r : runs) out += r.text;
}

}  // namespace

MdDocument parseMarkdown(std::string_view text) {
  MD_PARSER parser{};
  parser.abi_version = 0;
  // The last flag also makes links of bare web addresses that stand without angle brackets.
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML | MD_FLAG_PERMISSIVEURLAUTOLINKS;
  parser.enter_block = enterBlock;
  parser.leave_block = leaveBlock;
  parser.enter_span = enterSpan;
  parser.leave_span = leaveSpan;
  parser.text = onText;
  Builder b;
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &b);
  // Keeps a block that is still open when parsing stops; the line below does the same for a table.
  b.finish();
  if (b.table) b.doc.blocks.push_back(std::move(*b.table));
  // A code block's text ends with its last line break.
  for (auto& block : b.doc.blocks)
    if (block.kind == MdBlock::Kind::code && !block.runs.empty() && block.runs.back().text.ends_with('\n'))
      block.runs.back().text.pop_back();
  return std::move(b.doc);
}

std::string MdDocument::plainText() const {
  std::string out;
  for (const auto& block : blocks) {
    // Each table row ends with its own line break, so a block after a table has an empty line
    // before it.
    if (!out.empty()) out += '\n';
    if (!block.bullet.empty()) out += block.bullet + " ";
    appendRuns(out, block.runs);
    for (const auto& row : block.rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) out += " | ";
        appendRuns(out, row[i]);
      }
      out += '\n';
    }
  }
  return out;
}

bool MarkdownSource::setText(std::string_view text) {
  // The flag tells a source that has parsed nothing from one holding an empty text, so a first
  // empty text is still parsed.
  if (parsed_ && text == text_) return false;
  text_ = std::string(text);
  doc_ = parseMarkdown(text_);
  parsed_ = true;
  ++parses_;
  return true;
}

bool linkOpenable(std::string_view href) {
  // The prefix alone is 7 characters long, so an address must follow it.
  if (href.starts_with("mailto:")) return href.size() > 7;
  return models::isWebAddress(href);
}

}  // namespace tw::ui::widgets
