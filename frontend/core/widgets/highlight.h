// The parts of a text that match any of the search terms, ignoring case,
// for a text shown with its matches highlighted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw::ui::widgets {

struct TextSpan {
  std::size_t begin = 0, end = 0;  // byte offsets into the text
  bool highlight = false;
  bool operator==(const TextSpan&) const = default;
};

// The text cut into alternating plain and matching spans, in order and
// covering it all; empty terms match nothing, overlapping matches merge.
std::vector<TextSpan> substringHighlightSpans(std::string_view text, const std::vector<std::string>& terms);

}  // namespace tw::ui::widgets
