// Splitting a ticket into single-pass tickets and into single bets.
#include <algorithm>
#include <unordered_map>

#include "backend/filter/utils/combinatorics.h"
#include "backend/filter/utils/dc/bets.h"
#include "backend/filter/utils/dc/count.h"

namespace tw::filter::utils::dc {

namespace {

// One play of one match in a mixed ticket: "KEY-PLAY=OPTS" as its parts.
struct Entry {
  // Views into the item's text, so an Entry must not outlive the Code string it was cut from.
  std::string_view key, play, rest;  // rest: "=OPTS", or "" without "="
};

// "2-RSP=0/1" gives key "2", play "RSP" and rest "=0/1". The rest keeps its "=" so that key + rest
// is an item of a single-play ticket again.
Entry MixedEntry(std::string_view item) {
  const std::size_t dash = item.find('-');
  const std::string_view after = item.substr(dash + 1);
  const std::size_t eq = item.find('=');
  return {item.substr(0, dash), after.substr(0, after.find_first_of("-=")),
          eq == std::string_view::npos ? std::string_view() : item.substr(eq)};
}

// "|PASS|".
std::string Between(const std::string& pass) {
  std::string s = "|";
  s += pass;
  s += '|';
  return s;
}

// Sorts the caller's vector in place. The order is by bytes, so a key "10" comes before "2".
std::string SortedJoin(std::vector<std::string>& parts) {
  std::sort(parts.begin(), parts.end());
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ',';
    out += parts[i];
  }
  return out;
}

// f(positions) for every k-of-n choice in lexicographic order.
template <class F>
void EachChoice(std::size_t n, std::int64_t k, F&& f) {
  // Leaves the callback uncalled for k below 1 or above n; the cast to unsigned is reached only
  // once k is known to be positive.
  if (k < 1 || static_cast<std::size_t>(k) > n) return;
  comb_detail::ChooseLex(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(k),
                         [&](const std::uint32_t* t, std::uint32_t) { f(t); });
}

// Rebuilds the ticket without its multiplier, items in their own order. The closing "|" is there
// for Split and SplitDs to append the multiplier to.
std::string Itself(const Count& c) {
  std::string out = c.Type + "|";
  for (std::size_t i = 0; i < c.Code.size(); ++i) {
    if (i > 0) out += ',';
    out += c.Code[i];
  }
  return out + "|" + c.PassList[0].String() + "|";
}

// The matches of a mixed ticket in order of first appearance, each with its
// plays in item order.
std::vector<std::vector<Entry>> Matches(const std::vector<std::string>& items) {
  std::vector<std::vector<Entry>> out;
  std::unordered_map<std::string_view, std::size_t> at;
  for (const auto& item : items) {
    const Entry e = MixedEntry(item);
    // emplace leaves an existing key alone, so a match seen before keeps its slot and only a fresh
    // one opens a new list.
    auto [it, fresh] = at.emplace(e.key, out.size());
    if (fresh) out.emplace_back();
    out[it->second].push_back(e);
  }
  return out;
}

}  // namespace

// Estimates one output ticket as large as the whole one: "SPF" with items "1=3/1" and "2=0" counts
// 3 + 16 + 6 + 4 = 29 bytes. Callers run this before reserving, so a huge count is refused before
// memory is asked for.
tw::Error Count::CheckSize(std::int64_t n, const char* what) const {
  std::size_t bytes = Type.size() + 16;
  for (const auto& item : Code) bytes += item.size() + 1;
  return CheckExpansion(n, bytes, what);
}

// Returns tickets that end in "|" with no multiplier. It first works out the total with saturating
// sums, has it checked, and only then builds, so the counting loop and the building loop must stay
// in step.
tw::Result<std::vector<std::string>> Count::SplitPasses() const {
  std::vector<std::string> out;
  const auto m = static_cast<std::int64_t>(Code.size());
  if (PassList.size() == 1 && m == PassList[0].X && (Mixed() || PassList[0].One())) {
    out.push_back(Itself(*this));
    return out;
  }

  if (Mixed()) {
    const auto matches = Matches(Code);
    std::vector<std::int64_t> plays;
    for (const auto& mt : matches) plays.push_back(static_cast<std::int64_t>(mt.size()));
    std::int64_t total = 0;
    // One ticket per choice of X matches and per choice of one play in each. With one play on
    // match 1 and two on match 2, a 2-match pass gives 1 * 2 = 2.
    for (const auto& p : PassList) total = SatAdd(total, p.X == 1 ? m : ElementarySum(plays, p.X));
    if (auto err = CheckSize(total, "拆分票数")) return err;
    out.reserve(static_cast<std::size_t>(total));
    for (const auto& p : PassList) {
      if (p.X == 1) {
        for (const auto& item : Code) {
          const Entry e = MixedEntry(item);
          out.push_back(std::string(e.play) + "|" + std::string(e.key) + std::string(e.rest) + "|1*1|");
        }
        continue;
      }
      const std::string pass = Between(p.String());
      EachChoice(matches.size(), p.X, [&](const std::uint32_t* t) {
        std::vector<std::size_t> sizes;
        for (std::int64_t j = 0; j < p.X; ++j) sizes.push_back(matches[t[j]].size());
        // Steps through one play index per chosen match, so two plays of the same match never meet
        // in one ticket.
        Odometer(sizes, [&](const std::vector<std::size_t>& idx) {
          bool one = true;
          std::vector<std::string> same, mixed;
          for (std::int64_t j = 0; j < p.X; ++j) {
            const Entry& e = matches[t[j]][idx[j]];
            // Stays true while the plays all equal the first one. Then the play moves to the head
            // and the items lose it, "SPF|1=3,2=1"; otherwise the ticket stays "ZHH" with the play
            // in each item.
            one = one && e.play == matches[t[0]][idx[0]].play;
            same.push_back(std::string(e.key) + std::string(e.rest));
            mixed.push_back(std::string(e.key) + "-" + std::string(e.play) + std::string(e.rest));
          }
          if (one) {
            out.push_back(std::string(matches[t[0]][idx[0]].play) + "|" + SortedJoin(same) + pass);
          } else {
            out.push_back("ZHH|" + SortedJoin(mixed) + pass);
          }
        });
      });
    }
    return out;
  }

  std::int64_t total = 0;
  for (const auto& p : PassList) {
    if (p.X == 1) {
      total = SatAdd(total, m);
    } else if (const OnePass* row = Find(*Pass, p.String())) {
      // Each size in the row counts once: 3*4 over four items is 6 pairs and 4 triples, 10
      // tickets.
      for (auto k : row->Len) total = SatAdd(total, Choose(m, k));
    } else {
      total = SatAdd(total, Choose(m, p.X));
    }
  }
  if (auto err = CheckSize(total, "拆分票数")) return err;
  out.reserve(static_cast<std::size_t>(total));
  auto emit = [&](std::int64_t k, const std::string& pass) {
    EachChoice(Code.size(), k, [&](const std::uint32_t* t) {
      std::vector<std::string> chosen;
      for (std::int64_t j = 0; j < k; ++j) chosen.push_back(Code[t[j]]);
      out.push_back(Type + "|" + SortedJoin(chosen) + pass);
    });
  };
  for (const auto& p : PassList) {
    if (p.X == 1) {
      for (const auto& item : Code) out.push_back(Type + "|" + item + "|1*1|");
    } else if (const OnePass* row = Find(*Pass, p.String())) {
      // A listed pass is broken up by size and each part is renamed k*1, since it now covers just
      // its own k items.
      for (auto k : row->Len) emit(k, Between(std::to_string(k) + "*1"));
    } else {
      emit(p.X, Between(p.String()));
    }
  }
  return out;
}

// Spreads the multiplier over tickets of at most MaxMul each, a cap below 1 being taken as 1. A
// multiplier below 1 gives an empty list, not an error.
tw::Result<std::vector<std::string>> Count::Split() const {
  auto base = SplitPasses();
  if (!base) return base.error();
  std::vector<std::string> out;
  if (Mul < 1) return out;
  const std::int64_t most = std::max<std::int64_t>(MaxMul, 1);
  // Rounds up without adding to Mul, which could overflow: 250 at a cap of 99 is 249 / 99 + 1 = 3
  // chunks.
  const std::int64_t chunks = (Mul - 1) / most + 1;
  // Checked again because the chunks multiply a list that had passed on its own.
  if (auto err = CheckSize(SatMul(static_cast<std::int64_t>(base->size()), chunks), "拆分票数")) return err;
  out.reserve(base->size() * static_cast<std::size_t>(chunks));
  // Takes full chunks first and the remainder last, so 250 becomes 99, 99 and 52.
  for (std::int64_t b = Mul; b > 0;) {
    const std::int64_t c = std::min(most, b);
    const std::string mul = std::to_string(c);
    for (const auto& t : *base) out.push_back(t + mul);
    b -= c;
  }
  std::sort(out.begin(), out.end(), StringSliceLess);
  return out;
}

// Opens each single-pass ticket into bets with one option per item. The multiplier is kept whole,
// whatever MaxMul is, and the bets stay in ticket order, unsorted.
tw::Result<std::vector<std::string>> Count::SplitDs() const {
  auto base = SplitPasses();
  if (!base) return base.error();
  std::int64_t total = 0;
  for (const auto& t : *base) {
    const auto f = jc::Fields(t, '|');
    std::int64_t p = 1;
    // Options multiply within a ticket and tickets add up: "1=3/1,2=0" counts 2 * 1 = 2.
    for (auto item : jc::Fields(f[1], ',')) p = SatMul(p, OptionCount(item.substr(item.find('=') + 1)));
    total = SatAdd(total, p);
  }
  if (auto err = CheckSize(total, "拆分注数")) return err;
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(total));
  const std::string mul = std::to_string(Mul);
  for (const auto& t : *base) {
    // The dc:: is needed because the member Split hides the free function here.
    auto bets = dc::Split(t + mul);
    if (!bets) return bets.error();
    for (auto& b : *bets) out.push_back(std::move(b));
  }
  return out;
}

// Text without "=" is refused before Key and Code are touched. Code is cleared first, so an object
// can be read into again.
tw::Error RCode::SetString(std::string_view text) {
  const auto parts = jc::Fields(text, '=');
  if (parts.size() < 2) return tw::Error("无效格式:" + std::string(text));
  Key = std::string(parts[0]);
  Code.clear();
  for (auto o : jc::Fields(parts[1], '/')) Code.emplace_back(o);
  return {};
}

// Takes the product of the options of one ticket. Malformed text gives an empty list without an
// error; an error means the expansion was refused as too large, so callers must tell the two
// apart.
tw::Result<std::vector<std::string>> Split(std::string_view ticket) {
  std::vector<std::string> out;
  const auto f = jc::Fields(ticket, '|');
  if (f.size() < 2) return out;
  std::vector<RCode> items;
  std::vector<std::size_t> sizes;
  std::int64_t total = 1;
  for (auto piece : jc::Fields(f[1], ',')) {
    RCode r;
    if (r.SetString(piece)) return out;
    total = SatMul(total, static_cast<std::int64_t>(r.Code.size()));
    sizes.push_back(r.Code.size());
    items.push_back(std::move(r));
  }
  if (auto err = CheckExpansion(total, ticket.size(), "拆分注数")) return err;
  std::string head = std::string(f[0]) + "|";
  std::string tail;
  // Fields after the items are carried over as they stand, so pass and multiplier reach each bet
  // unchanged.
  for (std::size_t i = 2; i < f.size(); ++i) {
    tail += '|';
    tail += f[i];
  }
  out.reserve(static_cast<std::size_t>(total));
  Odometer(sizes, [&](const std::vector<std::size_t>& idx) {
    std::string s = head;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) s += ',';
      s += items[i].Key;
      s += '=';
      s += items[i].Code[idx[i]];
    }
    s += tail;
    out.push_back(std::move(s));
  });
  return out;
}

// Length first, then bytes: of two tickets that differ only in multiplier, "9" comes before "10",
// which plain byte order would reverse.
bool StringSliceLess(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace tw::filter::utils::dc
