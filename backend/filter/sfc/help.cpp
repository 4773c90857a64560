#include "backend/filter/sfc/help.h"

#include "libs/utils/json/json.h"

namespace tw::filter::sfc {

std::string RangeJson(int n, int x) { return R"({"n":)" + std::to_string(n) + R"(,"x":)" + std::to_string(x) + "}"; }

std::string RangeAndInitial(int n, int x, int in, int ix) {
  return R"("r":)" + RangeJson(n, x) + R"(,"i":)" + RangeJson(in, ix);
}

std::string NumberChoices(int max) {
  std::string t, v;
  for (int n = 1; n <= max; ++n) {
    if (n > 1) {
      t += ',';
      v += ',';
    }
    t += '"';
    if (n < 10) t += '0';
    t += std::to_string(n) + '"';
    v += std::to_string(n);
  }
  return R"({"t":[)" + t + R"(],"v":[)" + v + "]}";
}

std::string Quoted(const std::string& s) {
  std::string out;
  tw::json::AppendString(out, s);
  return out;
}

std::string PlaceGrid(int pick, int max) {
  std::string v, t;
  for (int i = 0; i < pick; ++i) {
    if (i > 0) {
      v += ',';
      t += ',';
    }
    v += RangeJson(i + 1, max - pick + i + 1);
    t += Quoted("第" + std::to_string(i + 1) + "位");
  }
  return R"("v":[)" + v + R"(],"t":[)" + t + "]";
}

// Appended, never inserted in front, which GCC 12 warns about.
std::string Bracketed(const std::vector<std::string>& parts) {
  std::string t = "[";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) t += ',';
    t += parts[i];
  }
  t += ']';
  return t;
}

std::string QuotedList(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted;
  quoted.reserve(texts.size());
  for (const auto& s : texts) quoted.push_back(Quoted(s));
  return Bracketed(quoted);
}

std::string Help(const std::string& title, const std::string& tab, int kind, const std::string& config,
                 const std::string& note) {
  return R"({"h":{"n":)" + Quoted(title) + R"(,"m":)" + Quoted(note) + R"(,"t":)" + Quoted(tab) + R"(},"w":)" +
         std::to_string(kind) + R"(,"c":{)" + config + "}}";
}

}  // namespace tw::filter::sfc
