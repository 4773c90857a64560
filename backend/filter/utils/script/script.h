// Formula scripts: user formulas in ECMAScript over the numbers of a
// candidate combination and of past draws, run in SpiderMonkey.
//
// A `Helper` is one prepared runtime of one game: a global of its own with
// the natives "C", "Ac" and "P", the built-in number and array libraries, a
// console that writes to the service log and a `require` that knows only the
// built-in modules. The engine binds every runtime to the thread that made it,
// so the pool keeps runtimes per game and per thread: each pool worker keeps
// its own, and the other threads share one more per game.
//
// The filter condition compiles its formula once per run (`Formula`) and
// evaluates it per combination on whatever worker runs the chunk; the first
// evaluation on a thread prepares that thread's runtime and script, the
// others only run the precompiled script (well under a microsecond of
// overhead).
//
// Every evaluation runs under a time limit and a memory bound. A formula that
// runs out of time (or memory) is stopped by the watchdog and answers
// ErrTimeLimit() (ErrMemoryLimit()); a `Formula` stopped once fails every
// later evaluation at once, so a run ends instead of waiting out the limit
// once per combination, and the run fails with Stopped().
//
// This header keeps the engine's headers out: they are heavy and belong to
// this package's sources alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::lot {
class DB;  // the history handle (his.h); the name is also a function there
}
namespace tw::filter::utils {
class Code;
}

namespace tw::filter::utils::script {

// The kind of a value a script produced.
enum class Kind { kUndefined, kNull, kBoolean, kNumber, kString, kSymbol, kBigInt, kArray, kFunction, kError, kObject };

// A script's value as the callers read it, converted inside the runtime.
struct Value {
  Kind kind = Kind::kUndefined;
  double number = 0;  // the language's ToNumber; NaN where it gives none
  std::string text;   // the language's ToString (an array as "1,2,3")
};

// The text of a formula stopped by the time limit.
tw::Error ErrTimeLimit();
// The text of a formula stopped for its memory: its evaluations together
// may add at most 1 GiB (or a quarter of the available memory) to the
// process, and one runtime's heap is capped too; the bound in MB.
tw::Error ErrMemoryLimit(std::int64_t bytes);
// Drops this thread's pooled runtimes (what a formula's globals hold goes
// with them) and collects the garbage.
void ReleaseThreadMemory();
// Once a run that evaluated formulas has ended: ReleaseThreadMemory on every
// filter pool worker and on the calling thread, then freed memory goes back
// to the system.
void ReleaseMemory();
// The time one evaluation may take (1 s unless set); a new limit applies at
// once, to running evaluations too.
std::chrono::milliseconds TimeLimit();
void SetTimeLimit(std::chrono::milliseconds limit);

// The most runtimes of one game that the pool keeps: one per pool worker and
// one for all other threads.
int MaxHelpersPerGame();

class Interpreter;

// One prepared runtime of a game. Made, used and dropped on one thread.
class Helper {
 public:
  Helper();
  ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Builds the runtime for the game: the interpreter with console and module
  // loading, "C" and "Ac", the built-in libraries, the game's history (Issue
  // becomes its current issue when it is 0 or less) and codec, then "P".
  // Fails with the history's error, or "暂时不支持的号码格式" for a game
  // without a codec.
  tw::Error Init(lot::ID game);

  // Runs the text as an unnamed script and answers its completion value, or
  // the script's error: "SyntaxError: ...", an uncaught exception's text, or
  // ErrTimeLimit(). Declarations with let, const and class stay inside the
  // run; var and function declarations stay in the runtime for later runs.
  tw::Result<Value> RunString(std::string_view text);

  // The interpreter; null until Init succeeded.
  std::unique_ptr<Interpreter> Runtime;
  // The candidate that "C" reads, set by the caller before each run; the
  // bytes are borrowed and must outlive the run.
  std::span<const std::uint8_t> Code;
  // The issue that "P" counts back from: the draws below it are the past draws.
  std::int64_t Issue = 0;
  // The game's history handle, where "P" finds past draws.
  class lot::DB* His = nullptr;
  // The game's codec, which reads a past draw's numbers.
  std::shared_ptr<::tw::filter::utils::Code> code;
  // The game this runtime was built for.
  lot::ID ID = 0;
};

using HelperPtr = std::unique_ptr<Helper>;

// A prepared runtime for the game from this thread's pool, or a new one (with
// Init's error when its preparation fails). Draws that "P" read for an
// earlier user are read again.
tw::Result<HelperPtr> GetHelper(lot::ID game);
// Returns the runtime to this thread's pool with its Issue unchanged and its
// Code emptied (the bytes were only borrowed from the last user). A runtime
// that is not needed there (one of the game is already kept, or the game has
// MaxHelpersPerGame() already) is dropped instead.
void PutHelper(HelperPtr h);

// A formula compiled once for a run and evaluated per combination, from any
// number of threads at once. Each thread evaluates in a runtime of its own
// for the game, kept for the formula while that thread keeps evaluating it;
// the draws "P" reads are read once per thread and kept for the run.
class Formula {
 public:
  // Compiles the formula on the calling thread: its syntax error, or the
  // error of preparing the game's runtime. Issue is where "P" counts back
  // from (0: no draw qualifies).
  static tw::Result<std::shared_ptr<const Formula>> Compile(lot::ID game, std::string_view text, std::int64_t issue);

  ~Formula();
  Formula(const Formula&) = delete;
  Formula& operator=(const Formula&) = delete;

  // The value for the candidate's number bytes, read with ToNumber (NaN when
  // it is not a number).
  tw::Result<double> Number(std::span<const std::uint8_t> code) const;
  // The value truncated to an integer; "公式结果不是数字" when ToNumber gives NaN.
  tw::Result<std::int64_t> Integer(std::span<const std::uint8_t> code) const;
  // The value read with ToBoolean.
  tw::Result<bool> Bool(std::span<const std::uint8_t> code) const;
  // The value with its kind and text form.
  tw::Result<Value> Evaluate(std::span<const std::uint8_t> code) const;

  // ErrTimeLimit() or ErrMemoryLimit() once an evaluation was stopped, else no error.
  tw::Error Stopped() const;

  lot::ID Game() const;
  std::int64_t Issue() const;
  const std::string& Text() const;

  struct State;

 private:
  explicit Formula(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace tw::filter::utils::script
