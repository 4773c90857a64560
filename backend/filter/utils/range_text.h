// Small text helpers of the filter engine: integer lists joined for
// verdicts, and the code column of six-field media template files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::filter::utils {

// Each value in decimal joined by sep; "" for an empty list. The text is
// sized first and written in one pass (verdicts call this per combination).
std::string Join(std::span<const std::int64_t> values, std::string_view sep);

// The head of a condition's one-line summary: "保留|" when it keeps what it
// matches, "滤除|" when it removes it.
inline const char* KeepWord(bool remove) { return remove ? "滤除|" : "保留|"; }

// A line of a six-field media template: exactly five "|" or exactly five tabs.
bool IsMt(std::string_view line);

// The third field of every six-field line, in order and untrimmed. A line is
// split on "|" when it holds one, else on tabs; other lines are dropped.
std::vector<std::string> ConvMedias(std::span<const std::string> lines);

}  // namespace tw::filter::utils
