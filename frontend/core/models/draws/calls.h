// The service calls of the draw pages: history rows, one issue's details,
// the latest draws of the followed games, the single-match counts and the
// draw times of the coming day.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "frontend/core/models/draws/records.h"
#include "frontend/core/services/api_web_socket_client.h"

namespace tw::ui::draws {

template <class T>
using Reply = async::Task<jsonrpc2::RpcResult<T>>;

// lot.query {"id", "q"}: the rows of a history query.
Reply<std::vector<HisCode>> queryHis(utils::ID game, const query::QueryItem& q,
                                     services::RpcCaller& via = services::rpcClientProvider());
// lot.query {"id", "issue"}: the details of one issue.
Reply<CodeDetails> queryDetails(utils::ID game, std::int64_t issue,
                                services::RpcCaller& via = services::rpcClientProvider());
// fc.last {"id": games text (empty: the followed games), "of": draws back}.
Reply<std::vector<LastCode>> lastCode(std::string games, std::int64_t offset,
                                      services::RpcCaller& via = services::rpcClientProvider());
// dc.last: the current single-match issue's result counts.
Reply<DcResultStats> dcLast(services::RpcCaller& via = services::rpcClientProvider());

// GET /v1/fc/status: game index text → the next draw in local time. Raises
// when the exchange fails or the body is no JSON object of date texts.
using DrawStatus = std::map<std::string, LocalDateTime>;
async::Task<DrawStatus> drawStatus(services::Session& via = services::session());
// A date-time text as local time ("Z" and offsets converted, none: as is).
LocalDateTime toLocal(std::string_view text);

}  // namespace tw::ui::draws
