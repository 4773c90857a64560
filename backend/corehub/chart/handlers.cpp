#include <set>

#include "backend/corehub/box_handlers.h"
#include "backend/corehub/chart/chart.h"
#include "backend/errors/errors.h"
#include "backend/filter/chart/chart.h"
#include "libs/utils/convert.h"

namespace tw::corehub::chart {

namespace fc = filter::chart;

namespace {

std::string Arg(const Ctx& c, std::string_view name) { return QueryArg(c.req.query, name).value_or(""); }

lot::ID GameOf(const Ctx& c) { return libs::utils::GetInt(std::string_view(Arg(c, "id"))); }

// The list and the menus of the any-9 pool and the second name of the
// 14-match pool are those of the 14-match pool.
lot::ID MenuGame(lot::ID id) { return id == lot::kR9 || id == lot::kSfcAlias ? lot::kSfc : id; }

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    auto at = s.find(',', from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

lot::HisDB& Chart::Histories() const { return DB != nullptr ? *DB : lot::Registry(); }

tw::Result<std::vector<db::Item>> Chart::QueryCode(Ctx& c, lot::ID id) const {
  auto h = Histories().Get(id);
  if (!h) return h.error();
  lot::QueryArgs q;
  if (auto err = q.Ctx(c.req)) return err;
  return (*h)->ByArgs(q);
}

tw::Result<std::string> Chart::HandlerTable(Ctx& c) const {
  const lot::ID id = GameOf(c);
  // The keys are checked before the history is touched: a game without a
  // chart set fails without opening (or creating) a history file.
  auto cat = fc::NewChart(id);
  if (!cat) return cat.error();
  const fc::Utils& u = **cat;
  const auto keys = Split(Arg(c, "fn"));
  std::vector<const fc::RowFunc*> builders;
  std::set<std::string> seen;
  for (const auto& k : keys) {
    auto it = u.ChartF.find(k);
    if (it == u.ChartF.end() || !seen.insert(k).second) return errors::NotFound();
    builders.push_back(&it->second);
  }
  fc::FtTable t;
  t.Init(keys.size());
  if (auto err = t.InitHeader(keys, u.ChartItemConfig)) return err;

  auto rows = QueryCode(c, id);
  if (!rows) return rows.error();
  if (rows->empty() || !u.Code) return errors::NotFound();
  // Oldest first for the default newest-first selection; rows the codec
  // rejects are left out.
  std::vector<fc::Code> history;
  history.reserve(rows->size());
  for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
    auto v = u.Code->NewDs(it->Code);
    if (!v) continue;
    fc::Code code;
    code.Value = std::move(*v);
    code.Index = static_cast<std::int64_t>(history.size());
    code.Issue = it->Issue;
    code.Date = it->Date;
    history.push_back(std::move(code));
  }

  fc::Params p;
  p.History = &history;
  p.DB = &Histories();
  for (auto& col : t.Column) col.reserve(history.size() + fc::kFooterRows);
  for (const auto& code : history) {
    p.Code = code;
    t.Column[0].push_back(fc::FtTable::CtIssue(code));
    const auto numbers = code.Value.B.view();
    for (std::size_t i = 0; i < builders.size(); ++i) t.Column[i + 1].push_back((*builders[i])(numbers, p));
  }
  t.Finish();
  return t.JSON();
}

tw::Result<boost::json::value> Chart::List(Ctx& c) const {
  auto cat = fc::NewChart(MenuGame(GameOf(c)));
  if (!cat) return cat.error();
  boost::json::array out;
  for (const auto& it : (*cat)->GetItem(libs::utils::GetInt(std::string_view(Arg(c, "ft"))))) {
    out.push_back(it.ToJSON());
  }
  return boost::json::value(std::move(out));
}

tw::Result<boost::json::value> Chart::ChartSet(Ctx& c) const {
  auto cat = fc::NewChart(MenuGame(GameOf(c)));
  if (!cat) return cat.error();
  boost::json::array out;
  for (const auto& g : (*cat)->ChartSet) out.push_back(g.ToJSON());
  return boost::json::value(std::move(out));
}

}  // namespace tw::corehub::chart
