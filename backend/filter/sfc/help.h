// The pieces of the help records that the number games' module tables
// register: {"h": {"n" title, "m" note, "t" tab}, "w" editor kind, "c" the
// editor's configuration}.
#pragma once

#include <string>
#include <vector>

namespace tw::filter::sfc {

// {"n":n,"x":x}
std::string RangeJson(int n, int x);
// "r": the editor's range n~x, "i": its initial choice in~ix (members of
// an object, without braces).
std::string RangeAndInitial(int n, int x, int in, int ix);
// The numbers 1..max as the editor's titles ("01") and values (1):
// {"t":[...],"v":[...]}.
std::string NumberChoices(int max);
// The text as a JSON string.
std::string Quoted(const std::string& s);
// The JSON texts joined by "," inside brackets.
std::string Bracketed(const std::vector<std::string>& parts);
// The texts as a JSON list of strings.
std::string QuotedList(const std::vector<std::string>& texts);
// "s.dw" of a one-zone game whose singles hold pick of 1..max in ascending
// order: "v" the smallest and largest number of each place, "t" "第1位" ...
std::string PlaceGrid(int pick, int max);
// The whole record; config holds the members of "c".
std::string Help(const std::string& title, const std::string& tab, int kind, const std::string& config,
                 const std::string& note = "");

}  // namespace tw::filter::sfc
