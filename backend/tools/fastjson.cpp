#include "backend/tools/fastjson.h"

#include "libs/utils/json/json.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <charconv>

#include "backend/errors/errors.h"
#include "backend/log/log.h"

namespace tw::tools {

namespace {

lot::ID GameOf(std::string_view id) {
  lot::ID v = 0;
  auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
  return ec == std::errc() && p == id.data() + id.size() ? v : 0;
}

}  // namespace

libs::fs::RouteHandler FastJsonResult(FastJsonRpc op) {
  return [op = std::move(op)](libs::fs::Request& req, libs::fs::Response& res, const libs::fs::Params& params) {
    res.SetHeader("Content-Type", "application/json; charset=UTF-8");
    // One arena per request: parsed body and answer values die with it.
    boost::json::monotonic_resource mr;
    boost::json::storage_ptr arena(&mr);
    errors::Response env;
    boost::system::error_code ec;
    boost::json::parse_options opt;
    opt.max_depth = tw::json::kMaxDepth;  // as deep as the JSON-RPC engine takes
    auto body = boost::json::parse(req.body, ec, arena, opt);
    if (ec) {
      env = errors::NewError(errors::Error{-32700, ec.message(), nullptr});
    } else {
      tw::Result<boost::json::value> out = boost::json::value();
      bool internal = false;
      try {
        out = op(GameOf(params.Get("id")), arena, body);
      } catch (const std::exception& e) {
        // An operation that failed abruptly (such as a codec operation that
        // the game does not offer) is the internal error; the service goes on.
        log::Error("tool operation failed: ", e.what(), " path=", req.path);
        internal = true;
      }
      if (internal) {
        env = errors::NewError(errors::Error{-32603, "Internal error", nullptr});
      } else if (out) {
        auto ok = errors::NewSuccess(*out);
        env = ok ? std::move(*ok) : errors::NewError(ok.error());
      } else {
        env = errors::NewError(out.error());
      }
    }
    auto text = errors::Marshal(env);
    if (!text) {
      res.status = 503;
      res.SetHeader("Content-Type", "text/plain; charset=utf-8");
      res.body = "Service Unavailable";
      return;
    }
    res.body = std::move(*text);
  };
}

}  // namespace tw::tools
