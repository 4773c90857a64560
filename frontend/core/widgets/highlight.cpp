/*
 * Finds search matches on a case-folded copy of the text and reports them as byte ranges of the
 * original. The text is folded one character at a time while two parallel tables record where each
 * character starts in both versions, so a match in folded bytes can be carried back. Matched
 * characters are marked, and runs of equally marked characters become the spans.
 */
#include "frontend/core/widgets/highlight.h"

#include <glib.h>

#include <algorithm>

namespace tw::ui::widgets {

namespace {
std::string fold(std::string_view s) {
  // GLib allocates the folded string, so it is copied before it is freed.
  gchar* f = g_utf8_casefold(s.data(), static_cast<gssize>(s.size()));
  std::string out = f != nullptr ? f : "";
  g_free(f);
  return out;
}
}  // namespace

std::vector<TextSpan> substringHighlightSpans(std::string_view text, const std::vector<std::string>& terms) {
  std::vector<TextSpan> spans;
  if (text.empty()) return spans;
  // Text that is not UTF-8 is shown plain rather than cut inside a character.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    spans.push_back({0, text.size(), false});
    return spans;
  }
  // The folded text, character by character, with where each character began.
  std::string folded;
  std::vector<std::size_t> foldedStart, original;  // per character
  for (const char* p = text.data(); p < text.data() + text.size();) {
    const char* next = g_utf8_next_char(p);
    foldedStart.push_back(folded.size());
    original.push_back(static_cast<std::size_t>(p - text.data()));
    folded += fold(std::string_view(p, static_cast<std::size_t>(next - p)));
    p = next;
  }
  const std::size_t chars = original.size();
  // One closing entry in each table lets a match or span that reaches the end of the text look up
  // its end like any other.
  foldedStart.push_back(folded.size());
  original.push_back(text.size());

  std::vector<bool> marked(chars, false);
  for (const auto& term : terms) {
    if (term.empty()) continue;
    std::string needle = fold(term);
    if (needle.empty()) continue;
    // The search moves on by one byte, not by the needle's length, so overlapping matches are
    // found: aa in aaa hits at 0 and at 1.
    for (std::size_t at = folded.find(needle); at != std::string::npos; at = folded.find(needle, at + 1)) {
      // Only matches that begin and end on character boundaries.
      auto first = std::lower_bound(foldedStart.begin(), foldedStart.end(), at);
      auto last = std::lower_bound(foldedStart.begin(), foldedStart.end(), at + needle.size());
      // The letter s is found at folded byte 4 of "Straße", but its end, 5, falls inside the ss
      // that ß folds to, so that hit is dropped.
      if (first == foldedStart.end() || *first != at || last == foldedStart.end() || *last != at + needle.size()) continue;
      for (auto i = first - foldedStart.begin(); i < last - foldedStart.begin(); ++i) marked[i] = true;
    }
  }
  for (std::size_t i = 0; i < chars;) {
    std::size_t j = i;
    while (j < chars && marked[j] == marked[i]) ++j;
    spans.push_back({original[i], original[j], static_cast<bool>(marked[i])});
    i = j;
  }
  return spans;
}

}  // namespace tw::ui::widgets
