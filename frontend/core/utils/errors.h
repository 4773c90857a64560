// Errors raised to the callers of the service link; service error replies are
// not among them (they become RpcResult failures).
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace tw::ui::utils {

// An operation that is not allowed in the current state ("Client is not connected").
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value of another kind than the reader expects.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text that is not the JSON (or number) it should be.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A request that could not be sent or whose answer could not be read.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of a raised error, for logs and notices.
inline std::string describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace tw::ui::utils
