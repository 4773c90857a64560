// The HTTP request and answer as handlers see them, and the WebSocket
// session interface; no networking headers are needed to use them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/utils/result.h"

namespace tw::libs::fs {

using HeaderField = std::pair<std::string, std::string>;

// Case-insensitive lookup in a header list; empty when absent.
std::string_view FindHeader(const std::vector<HeaderField>& headers, std::string_view name);

// How the read loop of a WebSocket connection ended.
struct WsEnd {
  bool close_frame = false;  // the peer sent a close frame
  std::uint16_t close_code = 0;
  std::string error;  // text of the read error
};

// One upgraded WebSocket connection. Text and binary frames are read alike;
// answers go out as text frames.
class WsSession {
 public:
  virtual ~WsSession() = default;
  // Reads messages until the connection ends, handing each to on_message on
  // the reading thread; on_message must not block.
  virtual WsEnd Run(const std::function<void(std::string&&)>& on_message) = 0;
  // Writes one text frame; blocks until it is written or has failed. Any thread.
  virtual tw::Error WriteText(std::string text) = 0;
  // Queues one text frame without waiting for it to be written; frames go
  // out one at a time in queue order. Waits while `limit` frames are queued
  // (0: no limit); false, with the frame dropped, once the connection is
  // ending. Any thread but the reading one when a limit is given.
  virtual bool Send(std::string text, std::size_t limit) = 0;
  // Called with the error text when a queued frame cannot be written; the
  // connection is then closed. Set it before Run.
  virtual void OnWriteError(std::function<void(const std::string&)> fn) = 0;
  // Sends a close frame, waiting at most one second, then ends the
  // connection. Any thread, including on_message.
  virtual void CloseWith(std::uint16_t code, std::string reason) = 0;
  // Closes the network connection at once, without a closing handshake. Any thread.
  virtual void CloseNow() = 0;
  virtual const std::string& RemoteAddr() const = 0;
};

// Set by a handler that accepts a WebSocket upgrade: the server answers 101
// and then runs this on the connection's own thread until it returns.
using WsRunner = std::function<void(std::shared_ptr<WsSession>)>;

struct Request {
  std::string method;
  std::string target;  // as received: path and query
  std::string path;    // target before '?'
  std::string query;   // target after '?', without it
  std::vector<HeaderField> headers;
  std::string body;
  std::string remote_addr;
  bool keep_alive = true;

  std::string_view Header(std::string_view name) const { return FindHeader(headers, name); }
};

struct Response {
  int status = 200;
  std::vector<HeaderField> headers;
  std::string body;
  WsRunner websocket;  // set to accept the request as a WebSocket upgrade

  // Replaces every header of that name (case-insensitive).
  void SetHeader(std::string name, std::string value);
  std::string_view Header(std::string_view name) const { return FindHeader(headers, name); }
};

using Handler = std::function<void(Request&, Response&)>;

}  // namespace tw::libs::fs
