// The chart service record; its handlers are bound by the route table.
#pragma once

#include <boost/json/value.hpp>

#include <string>
#include <vector>

#include "backend/corehub/ctx.h"
#include "backend/corehub/storage/storage.h"
#include "backend/db/db.h"
#include "backend/lot/his.h"
#include "libs/utils/result.h"

namespace tw::corehub::chart {

struct Chart {
  lot::HisDB* DB = nullptr;  // the process-wide registry when not set
  storage::Storage* Cache = nullptr;

  // GET /v1/chart/table?id&fn&<history selection>: the trend table of the
  // selected draws as JSON text, one column per key of "fn" after the issue
  // column. Every failure is answered 400 with an empty body.
  tw::Result<std::string> HandlerTable(Ctx& c) const;
  // GET /v1/chart/list?id&ft: the item keys of one chart type with their helps.
  tw::Result<boost::json::value> List(Ctx& c) const;
  // GET /v1/chart/set?id: the game's chart menus.
  tw::Result<boost::json::value> ChartSet(Ctx& c) const;

  // The draws that the request's history selection names, newest first
  // unless it asks otherwise.
  tw::Result<std::vector<db::Item>> QueryCode(Ctx& c, lot::ID id) const;

 private:
  lot::HisDB& Histories() const;
};

}  // namespace tw::corehub::chart
