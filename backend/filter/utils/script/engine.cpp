// The SpiderMonkey side of the formula runtimes (with job_queue.cpp).
//
// The engine's rules shape the design:
// - A JSContext (and its runtime) belongs to the thread that made it, and a
//   thread has one. So each thread gets one context (`Engine`), made on first
//   use and destroyed when the thread ends; every game's runtime on that
//   thread is a global of its own inside it (`Interpreter`). Contexts share
//   the immutable parts of one parent runtime, which is made once on a
//   short-lived thread and never destroyed, so no thread's exit can take it
//   away from the others.
// - A top-level let survives into the next run in the same global (and then
//   fails as a redeclaration), so formulas run wrapped in a block: let, const
//   and class stay inside the run, the block's completion value is the
//   formula's.
// - Ending a runaway script takes an interrupt requested from another thread:
//   one watchdog thread watches every context's current evaluation.
#include <jsapi.h>
#include <jsfriendapi.h>
#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Context.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Object.h>
#include <js/Promise.h>
#include <js/PropertyAndElement.h>
#include <js/PropertySpec.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <js/Symbol.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backend/filter/utils/codec.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/features.h"
#include "backend/filter/utils/group_pool.h"
#include "backend/filter/utils/script/job_queue.h"
#include "backend/filter/utils/script/library.h"
#include "backend/filter/utils/script/script.h"
#include "backend/log/log.h"
#include "backend/lot/his.h"

namespace tw::filter::utils::script {

class Engine;

namespace {

using Clock = std::chrono::steady_clock;

// Generous for any formula over one combination; it exists to end loops.
std::atomic<std::int64_t> gTimeLimitMs{1000};

// Each context's cap on its garbage-collected heap. Element buffers of huge
// arrays lie outside it; the time limit ends those formulas.
constexpr std::uint32_t kHeapMaxBytes = 64u * 1024 * 1024;
// The most compiled formulas a runtime keeps.
constexpr std::size_t kScriptCache = 8;
// What the evaluations of one formula may add to the process's resident
// memory (arrays' element buffers and strings live outside the heap cap
// above): this much, or a quarter of the memory available when less.
constexpr std::int64_t kFormulaMemoryMax = std::int64_t{1} << 30;

// The process's resident memory in bytes, 0 when it cannot be read.
std::int64_t ResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long total = 0, resident = 0;
  int n = std::fscanf(f, "%lld %lld", &total, &resident);
  std::fclose(f);
  return n == 2 ? resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// "MemAvailable" of /proc/meminfo in bytes, 0 when unknown.
std::int64_t AvailableBytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb * 1024;
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

tw::Error ErrEngine() { return tw::Error("脚本引擎无法启动"); }
tw::Error ErrOtherThread() { return tw::Error("脚本运行环境只能在创建它的线程上使用"); }
tw::Error ErrNotNumber() { return tw::Error("公式结果不是数字"); }

// The native stack the engine may use on this thread, measured from the
// stack's top: a share of the thread's stack, so deep recursion ends in
// "too much recursion" rather than a crash.
std::size_t StackQuota() {
  std::size_t size = 8u << 20;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    std::size_t s = 0;
    if (pthread_attr_getstacksize(&attr, &s) == 0 && s > 0) size = s;
    pthread_attr_destroy(&attr);
  }
  return std::min<std::size_t>(1u << 20, size / 4);
}

JSContext* NewContext(JSRuntime* parent) {
  JSContext* cx = JS_NewContext(kHeapMaxBytes, parent);
  if (!cx) return nullptr;
  JS_SetNativeStackQuota(cx, StackQuota());
  JS::SetJobQueue(cx, &DroppingJobQueue());
  JS::SetHostCleanupFinalizationRegistryCallback(cx, [](JSFunction*, JSObject*, void*) {}, nullptr);
  if (!JS::InitSelfHostedCode(cx)) {
    JS_DestroyContext(cx);
    return nullptr;
  }
  return cx;
}

// The process-wide part: the engine's initialisation and the parent runtime.
struct Process {
  bool ok = false;
  JSRuntime* parent = nullptr;
};

Process& Proc() {
  static Process* p = [] {
    auto* p = new Process();
    if (!JS_Init()) return p;
    // The engine's helper threads must stop before its static objects go,
    // or the process crashes on its way out.
    std::atexit([] { JS_ShutDown(); });
    std::thread([p] {
      if (JSContext* cx = NewContext(nullptr)) p->parent = JS_GetRuntime(cx);
    }).join();
    p->ok = p->parent != nullptr;
    return p;
  }();
  return *p;
}

// The evaluation a context is running, as the watchdog sees it. Only the
// owner thread writes seq, start and formula; the watchdog writes stop.
struct Slot {
  JSContext* cx = nullptr;
  std::atomic<std::uint64_t> seq{1};      // the current (or last) evaluation
  std::atomic<std::int64_t> start{0};     // its start, 0 while idle
  std::atomic<std::uint64_t> formula{0};  // the formula it runs, 0 for none
  std::atomic<std::uint64_t> stop{0};     // the evaluation to end
};

// One thread for all contexts: it wakes every few milliseconds while any
// evaluation runs and sleeps while none does.
class Watchdog {
 public:
  void Add(Slot* s) {
    std::lock_guard lk(mu_);
    slots_.push_back(s);
    if (!started_) {
      started_ = true;
      std::thread([this] { Loop(); }).detach();
    }
  }
  void Remove(Slot* s) {
    std::lock_guard lk(mu_);
    slots_.erase(std::remove(slots_.begin(), slots_.end(), s), slots_.end());
  }

  std::uint64_t Begin(Slot& s, std::uint64_t formula) {
    const std::uint64_t seq = s.seq.load(std::memory_order_relaxed) + 1;
    s.seq.store(seq, std::memory_order_seq_cst);
    s.formula.store(formula, std::memory_order_relaxed);
    s.start.store(NowNs() | 1, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst)) {
      std::lock_guard lk(mu_);
      wake_ = true;
      cv_.notify_one();
    }
    return seq;
  }
  // Whether the evaluation was told to stop.
  bool End(Slot& s, std::uint64_t seq) {
    s.start.store(0, std::memory_order_release);
    return s.stop.load(std::memory_order_acquire) == seq;
  }

  // Every evaluation of the formula, running or to come, is ended.
  void StopFormula(std::uint64_t id) {
    std::lock_guard lk(mu_);
    stopped_.insert(id);
  }
  void Forget(std::uint64_t id) {
    std::lock_guard lk(mu_);
    stopped_.erase(id);
    limits_.erase(id);
    over_.erase(id);
  }
  // While the formula's evaluations run, the process's resident memory may
  // not pass `bytes`; beyond it they are ended like a formula out of time.
  void LimitMemory(std::uint64_t id, std::int64_t bytes) {
    std::lock_guard lk(mu_);
    limits_[id] = bytes;
  }
  // Whether the formula was ended for its memory.
  bool OverMemory(std::uint64_t id) {
    std::lock_guard lk(mu_);
    return over_.count(id) > 0;
  }

 private:
  void Loop() {
    std::unique_lock lk(mu_);
    for (;;) {
      if (!Scan()) {
        sleeping_.store(true, std::memory_order_seq_cst);
        // An evaluation that began before the flag was visible is seen here.
        if (!Scan()) {
          cv_.wait(lk, [this] { return wake_; });
        }
        wake_ = false;
        sleeping_.store(false, std::memory_order_seq_cst);
        continue;
      }
      cv_.wait_for(lk, std::chrono::milliseconds(5));
    }
  }

  // Requests the interrupt of every evaluation past its time or of a stopped
  // formula; answers whether any evaluation runs.
  bool Scan() {
    bool active = false;
    const std::int64_t now = NowNs();
    const std::int64_t limit = gTimeLimitMs.load(std::memory_order_relaxed) * 1000000;
    std::int64_t resident = -1;  // read once per scan, only while something runs
    for (Slot* s : slots_) {
      const std::uint64_t seq = s->seq.load(std::memory_order_seq_cst);
      const std::int64_t start = s->start.load(std::memory_order_seq_cst);
      if (start == 0) continue;
      active = true;
      const std::uint64_t formula = s->formula.load(std::memory_order_relaxed);
      if (auto it = limits_.find(formula); it != limits_.end() && over_.count(formula) == 0) {
        if (resident < 0) resident = ResidentBytes();
        if (resident > it->second) {
          over_.insert(formula);
          stopped_.insert(formula);
        }
      }
      const bool late = now - start > limit;
      const bool doomed = !stopped_.empty() && stopped_.count(s->formula.load(std::memory_order_relaxed)) > 0;
      // The evaluation read above must still be the one running.
      if ((late || doomed) && s->seq.load(std::memory_order_seq_cst) == seq &&
          s->stop.load(std::memory_order_relaxed) != seq) {
        s->stop.store(seq, std::memory_order_release);
        JS_RequestInterruptCallback(s->cx);
      }
    }
    return active;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Slot*> slots_;
  std::set<std::uint64_t> stopped_;
  std::map<std::uint64_t, std::int64_t> limits_;  // resident bytes per formula
  std::set<std::uint64_t> over_;                  // formulas ended for their memory
  std::atomic<bool> sleeping_{false};
  bool wake_ = false;
  bool started_ = false;
};

Watchdog& Dog() {
  static Watchdog* w = new Watchdog();
  return *w;
}

bool OnInterrupt(JSContext* cx);

// Guards the ownership links between engines and the runtimes of other
// threads (Interpreter::engine, Engine::grave).
std::mutex& EnginesMu() {
  static std::mutex* m = new std::mutex();
  return *m;
}

// How many runtimes of each game exist.
std::atomic<int>& GameCount(lot::ID game) {
  static std::mutex* mu = new std::mutex();
  static auto* counts = new std::map<lot::ID, std::unique_ptr<std::atomic<int>>>();
  std::lock_guard lk(*mu);
  auto& c = (*counts)[game];
  if (!c) c = std::make_unique<std::atomic<int>>(0);
  return *c;
}

std::atomic<std::uint64_t> gFormulaIds{0};

// Reserved slots of each runtime's global.
constexpr std::uint32_t kSlotInterpreter = 0;
constexpr std::uint32_t kSlotConsole = 1;

constexpr JSClass kGlobalClass = {
    "global",                      // name
    JSCLASS_GLOBAL_FLAGS,          // flags (application slots 0 to 4)
    &JS::DefaultGlobalClassOps,    // cOps
    nullptr,                       // ClassSpec
    nullptr,                       // ext
    nullptr,                       // oOps
};

// Natives cannot be assigned, deleted or redefined by a formula.
constexpr unsigned kSealed = JSPROP_READONLY | JSPROP_PERMANENT;

}  // namespace

// One thread's engine context with the runtimes made on it.
class Engine {
 public:
  Engine();
  ~Engine();

  // This thread's engine, made on first use; null when the engine cannot start.
  static Engine* This();
  // This thread's engine if it has one.
  static Engine* Current();

  // Drops the runtimes that other threads let go and a lease whose formula is gone.
  void Collect();
  void ReleaseLease();
  // This thread's runtime for the formula, kept while the thread keeps evaluating it.
  tw::Result<Helper*> LeaseFor(const std::shared_ptr<Formula::State>& f);

  JSContext* cx = nullptr;
  Slot slot;
  std::vector<Interpreter*> live;  // every runtime of this engine (owner thread only)
  std::vector<HelperPtr> idle;     // the pool: at most one per game
  std::vector<Interpreter*> grave;  // let go by other threads (under EnginesMu)
  std::atomic<bool> graveFull{false};

  struct Lease {
    std::weak_ptr<Formula::State> formula;
    std::uint64_t id = 0;
    HelperPtr helper;
  } lease;
};

namespace {

struct EngineHolder {
  Engine* e = nullptr;
  bool tried = false;
  ~EngineHolder() {
    delete e;  // its runtimes still find it here while they go
    e = nullptr;
  }
};
thread_local EngineHolder tEngine;

}  // namespace

// A draw that "P" read, kept for the run.
struct Draw {
  bool ok = false;
  std::vector<std::uint8_t> numbers;
  std::string error;
};

// One game's runtime: a global with the natives and libraries.
class Interpreter {
 public:
  Interpreter(Engine& e, Helper& h) : engine(&e), helper(&h) { e.live.push_back(this); }
  ~Interpreter() {
    if (counted) counted->fetch_sub(1, std::memory_order_relaxed);
    Engine* e = engine.load(std::memory_order_relaxed);
    if (e) e->live.erase(std::remove(e->live.begin(), e->live.end(), this), e->live.end());
  }

  // The global with console, require, "C", "Ac" and the libraries.
  tw::Error Build();
  tw::Error InstallP();
  // Unroots everything; for an engine that is going away.
  void Neutralize() {
    scripts.clear();
    console.reset();
    global.reset();
  }

  // The draws "P" read during one run, by issue and offset.
  using Draws = std::map<std::pair<std::int64_t, std::int64_t>, Draw>;
  struct Compiled {
    std::uint64_t id = 0;
    std::string text;  // for id 0
    JS::PersistentRootedScript script;
    Draws draws;  // a formula's run keeps its draws with its script
  };
  // The compiled formula (id) or text (id 0), compiled on first use.
  tw::Result<Compiled*> ScriptFor(std::uint64_t id, std::string_view text);

  enum class Want { kNumber, kBoolean, kValue };
  struct Outcome {
    double number = 0;
    bool boolean = false;
    Value value;
  };
  // Runs the script under the time limit and converts its value; "P" reads
  // through draws. timedOut: the evaluation was stopped (out of time, or of
  // memory, which sets outOfMemory too).
  tw::Error Run(JS::HandleScript script, Draws& draws, Want want, std::uint64_t formula, Outcome& out,
                bool& timedOut, bool& outOfMemory);

  const Draw& DrawAt(std::int64_t issue, std::int64_t offset);

  std::atomic<Engine*> engine;
  Helper* helper;
  std::atomic<int>* counted = nullptr;
  JS::PersistentRootedObject global;
  JS::PersistentRootedObject console;
  std::vector<std::unique_ptr<Compiled>> scripts;  // oldest first
  // The draws of the raw use (RunString): kept until the next GetHelper.
  Draws rawDraws;
  Draws* draws = &rawDraws;  // those of the running script
};

namespace {

// ---- values and errors ----

std::string Utf8(JSContext* cx, JSString* s) {
  if (!s) return {};
  JS::RootedString str(cx, s);
  JS::UniqueChars c = JS_EncodeStringToUTF8(cx, str);
  return c ? std::string(c.get()) : std::string();
}

// The pending exception as one line: its text, and the line of the formula
// where it arose.
tw::Error PendingError(JSContext* cx) {
  if (!JS_IsExceptionPending(cx)) return tw::Error("公式运行被中止");
  JS::ExceptionStack es(cx);
  if (!JS::StealPendingExceptionStack(cx, &es)) {
    JS_ClearPendingException(cx);
    return tw::Error("公式运行出错");
  }
  JS::ErrorReportBuilder report(cx);
  if (!report.init(cx, es, JS::ErrorReportBuilder::NoSideEffects)) {
    JS_ClearPendingException(cx);
    return tw::Error("公式运行出错");
  }
  std::string text = report.toStringResult() ? report.toStringResult().c_str() : "";
  if (text.empty() && report.report() && report.report()->message()) text = report.report()->message().c_str();
  if (text.empty()) text = "公式运行出错";
  const JSErrorReport* r = report.report();
  // Formulas are unnamed; an error inside the libraries carries no formula line.
  if (r && r->lineno > 0 && (!r->filename || !*r->filename)) text += " (line " + std::to_string(r->lineno) + ")";
  return tw::Error(std::move(text));
}

bool ToNumberOrNaN(JSContext* cx, JS::HandleValue v, double& out) {
  if (v.isNumber()) {
    out = v.toNumber();
    return true;
  }
  // ToNumber throws for these; to the callers they are simply no number.
  if (v.isSymbol() || v.isBigInt()) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return JS::ToNumber(cx, v, &out);
}

bool ToText(JSContext* cx, JS::HandleValue v, std::string& out) {
  if (v.isSymbol()) {
    JS::RootedSymbol sym(cx, v.toSymbol());
    out = "Symbol(" + Utf8(cx, JS::GetSymbolDescription(sym)) + ")";
    return true;
  }
  JSString* s = JS::ToString(cx, v);
  if (!s) return false;
  out = Utf8(cx, s);
  return true;
}

bool KindOf(JSContext* cx, JS::HandleValue v, Kind& kind) {
  if (v.isUndefined()) {
    kind = Kind::kUndefined;
  } else if (v.isNull()) {
    kind = Kind::kNull;
  } else if (v.isBoolean()) {
    kind = Kind::kBoolean;
  } else if (v.isNumber()) {
    kind = Kind::kNumber;
  } else if (v.isString()) {
    kind = Kind::kString;
  } else if (v.isSymbol()) {
    kind = Kind::kSymbol;
  } else if (v.isBigInt()) {
    kind = Kind::kBigInt;
  } else {
    JS::RootedObject obj(cx, &v.toObject());
    bool isArray = false;
    if (!JS::IsArrayObject(cx, obj, &isArray)) return false;
    js::ESClass cls = js::ESClass::Other;
    if (!isArray && !JS::GetBuiltinClass(cx, obj, &cls)) return false;
    if (isArray) {
      kind = Kind::kArray;
    } else if (JS::IsCallable(obj)) {
      kind = Kind::kFunction;
    } else if (cls == js::ESClass::Error) {
      kind = Kind::kError;
    } else {
      kind = Kind::kObject;
    }
  }
  return true;
}

bool Convert(JSContext* cx, JS::HandleValue v, Interpreter::Want want, Interpreter::Outcome& out) {
  switch (want) {
    case Interpreter::Want::kNumber: return ToNumberOrNaN(cx, v, out.number);
    case Interpreter::Want::kBoolean: out.boolean = JS::ToBoolean(v); return true;
    case Interpreter::Want::kValue:
      return KindOf(cx, v, out.value.kind) && ToNumberOrNaN(cx, v, out.value.number) && ToText(cx, v, out.value.text);
  }
  return true;
}

// ---- natives ----

Interpreter* InterpreterOf(JSContext* cx) {
  JSObject* g = JS::CurrentGlobalOrNull(cx);
  return g ? static_cast<Interpreter*>(JS::GetReservedSlot(g, kSlotInterpreter).toPrivate()) : nullptr;
}

// The language's ToInteger of an argument (a position or a count).
bool ToInteger(JSContext* cx, JS::HandleValue v, double& out) {
  if (v.isInt32()) {
    out = v.toInt32();
    return true;
  }
  double d = 0;
  if (!JS::ToNumber(cx, v, &d)) return false;
  out = JS::ToInteger(d);
  return true;
}

// ToInteger, saturated to 64 bits, then its low 8 bits.
std::uint8_t ToByte(double d) {
  d = JS::ToInteger(d);
  std::int64_t i = 0;
  if (d >= 9.2233720368547758e18) {
    i = std::numeric_limits<std::int64_t>::max();
  } else if (d <= -9.2233720368547758e18) {
    i = std::numeric_limits<std::int64_t>::min();
  } else {
    i = static_cast<std::int64_t>(d);
  }
  return static_cast<std::uint8_t>(static_cast<std::uint64_t>(i));
}

// The number at a 1-based position; 0 outside 1..size.
std::int32_t At(std::span<const std::uint8_t> numbers, double k) {
  if (!(k >= 1) || k > static_cast<double>(numbers.size())) return 0;
  return numbers[static_cast<std::size_t>(k) - 1];
}

// An array of numbers; the values are plain integers, so they need no rooting.
bool NewNumberArray(JSContext* cx, const std::vector<JS::Value>& values, JS::MutableHandleValue out) {
  JSObject* arr = JS::NewArrayObject(cx, JS::HandleValueArray::fromMarkedLocation(values.size(), values.data()));
  if (!arr) return false;
  out.setObject(*arr);
  return true;
}

bool NumbersArray(JSContext* cx, std::span<const std::uint8_t> numbers, JS::MutableHandleValue out) {
  JS::Value buf[32];
  if (numbers.size() <= std::size(buf)) {
    for (std::size_t i = 0; i < numbers.size(); ++i) buf[i] = JS::Int32Value(numbers[i]);
    JSObject* arr = JS::NewArrayObject(cx, JS::HandleValueArray::fromMarkedLocation(numbers.size(), buf));
    if (!arr) return false;
    out.setObject(*arr);
    return true;
  }
  std::vector<JS::Value> values(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) values[i] = JS::Int32Value(numbers[i]);
  return NewNumberArray(cx, values, out);
}

// The numbers at the positions args[from...], in order.
bool PositionsArray(JSContext* cx, const JS::CallArgs& args, unsigned from, std::span<const std::uint8_t> numbers,
                    JS::MutableHandleValue out) {
  std::vector<JS::Value> values;
  values.reserve(args.length() - from);
  for (unsigned i = from; i < args.length(); ++i) {
    double k = 0;
    if (!ToInteger(cx, args[i], k)) return false;
    values.push_back(JS::Int32Value(At(numbers, k)));
  }
  return NewNumberArray(cx, values, out);
}

// "C": the candidate, one of its numbers, or several.
bool Cc(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  const std::span<const std::uint8_t> code = InterpreterOf(cx)->helper->Code;
  if (args.length() == 0) return NumbersArray(cx, code, args.rval());
  if (args.length() == 1) {
    double k = 0;
    if (!ToInteger(cx, args[0], k)) return false;
    args.rval().setInt32(At(code, k));
    return true;
  }
  return PositionsArray(cx, args, 0, code, args.rval());
}

// The arguments as 8-bit numbers (the ArrayByte conversion).
bool ArrayByte(JSContext* cx, const JS::CallArgs& args, std::vector<std::uint8_t>& out) {
  out.resize(args.length());
  for (unsigned i = 0; i < args.length(); ++i) {
    double d = 0;
    if (args[i].isInt32()) {
      d = args[i].toInt32();
    } else if (!JS::ToNumber(cx, args[i], &d)) {
      return false;
    }
    out[i] = ToByte(d);
  }
  return true;
}

// "Ac": the AC value of the arguments.
bool AcNative(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::vector<std::uint8_t> b;
  if (!ArrayByte(cx, args, b)) return false;
  args.rval().setNumber(static_cast<double>(utils::Ac(b)));
  return true;
}

// A plain Error object carrying a host failure's text.
bool ErrorValue(JSContext* cx, const std::string& text, JS::MutableHandleValue out) {
  JS::RootedString message(cx, JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size())));
  if (!message) return false;
  JS::RootedString file(cx, JS_GetEmptyString(cx));
  JS::RootedObject stack(cx);
  JS::Rooted<mozilla::Maybe<JS::Value>> cause(cx, mozilla::Nothing());
  return JS::CreateError(cx, JSEXN_ERR, stack, file, 0, 0, nullptr, message, cause, out);
}

// "P": a past draw, or some of its numbers. Failures are the value, not thrown.
bool Pp(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Interpreter* in = InterpreterOf(cx);
  double k = 1;
  if (args.length() > 0 && !ToInteger(cx, args[0], k)) return false;
  // k of 0 or less counts as 1; offsets past any history simply find nothing.
  const double off = std::min(std::max(k - 1, 0.0), 9.0e18);
  const Draw& d = in->DrawAt(in->helper->Issue, static_cast<std::int64_t>(off));
  if (!d.ok) return ErrorValue(cx, d.error, args.rval());
  if (args.length() <= 1) return NumbersArray(cx, d.numbers, args.rval());
  return PositionsArray(cx, args, 1, d.numbers, args.rval());
}

// console.log and its siblings: one debug entry in the service log.
bool ConsoleWrite(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  args.rval().setUndefined();
  if (!tw::log::Enabled(tw::log::kLevelDebug)) return true;
  std::string line;
  for (unsigned i = 0; i < args.length(); ++i) {
    std::string part;
    if (!ToText(cx, args[i], part)) return false;
    if (i > 0) line += ' ';
    line += part;
  }
  tw::log::LogAttrs(tw::log::kLevelDebug, line);
  return true;
}

// Modules come from the runtime alone: nothing is read from disk.
bool Require(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::string name;
  if (args.length() > 0) {
    JSString* s = JS::ToString(cx, args[0]);
    if (!s) return false;
    name = Utf8(cx, s);
  }
  if (name == "console") {
    JSObject* g = JS::CurrentGlobalOrNull(cx);
    args.rval().set(JS::GetReservedSlot(g, kSlotConsole));
    return true;
  }
  JS_ReportErrorUTF8(cx, "module \"%s\" is not available: the built-in modules are \"console\"", name.c_str());
  return false;
}

const JSFunctionSpec kConsoleFunctions[] = {
    JS_FN("log", ConsoleWrite, 0, JSPROP_ENUMERATE),   JS_FN("info", ConsoleWrite, 0, JSPROP_ENUMERATE),
    JS_FN("warn", ConsoleWrite, 0, JSPROP_ENUMERATE),  JS_FN("error", ConsoleWrite, 0, JSPROP_ENUMERATE),
    JS_FN("debug", ConsoleWrite, 0, JSPROP_ENUMERATE), JS_FN("trace", ConsoleWrite, 0, JSPROP_ENUMERATE),
    JS_FS_END,
};

bool OnInterrupt(JSContext* cx) {
  auto* e = static_cast<Engine*>(JS_GetContextPrivate(cx));
  if (!e) return true;
  // false ends the script with an uncatchable termination.
  return e->slot.stop.load(std::memory_order_acquire) != e->slot.seq.load(std::memory_order_relaxed);
}

bool CompileText(JSContext* cx, std::string_view text, const char* file, unsigned line, JS::MutableHandleScript out) {
  static const char kEmpty[] = "";
  JS::CompileOptions options(cx);
  options.setFileAndLine(file, line);
  JS::SourceText<mozilla::Utf8Unit> src;
  if (!src.init(cx, text.empty() ? kEmpty : text.data(), text.size(), JS::SourceOwnership::Borrowed)) return false;
  out.set(JS::Compile(cx, options, src));
  return out.get() != nullptr;
}

}  // namespace

// ---- Engine ----

Engine::Engine() {
  Process& p = Proc();
  if (!p.ok) return;
  cx = NewContext(p.parent);
  if (!cx) return;
  JS_SetContextPrivate(cx, this);
  JS_AddInterruptCallback(cx, OnInterrupt);
  slot.cx = cx;
  Dog().Add(&slot);
}

Engine::~Engine() {
  if (!cx) return;
  lease.helper.reset();
  idle.clear();
  {
    std::lock_guard lk(EnginesMu());
    for (Interpreter* in : grave) delete in;
    grave.clear();
    // Runtimes still held by someone lose their engine; using them fails.
    for (Interpreter* in : live) {
      in->Neutralize();
      in->engine.store(nullptr, std::memory_order_relaxed);
    }
    live.clear();
  }
  Dog().Remove(&slot);
  JS_SetContextPrivate(cx, nullptr);
  JS_DestroyContext(cx);
}

Engine* Engine::This() {
  if (!tEngine.tried) {
    tEngine.tried = true;
    tEngine.e = new Engine();
  }
  Engine* e = tEngine.e;
  if (!e->cx) return nullptr;
  e->Collect();
  return e;
}

Engine* Engine::Current() { return tEngine.e && tEngine.e->cx ? tEngine.e : nullptr; }

void Engine::Collect() {
  if (graveFull.load(std::memory_order_acquire)) {
    std::vector<Interpreter*> dead;
    {
      std::lock_guard lk(EnginesMu());
      dead.swap(grave);
      graveFull.store(false, std::memory_order_release);
    }
    for (Interpreter* in : dead) delete in;
  }
  if (lease.helper && lease.formula.expired()) ReleaseLease();
}

void Engine::ReleaseLease() {
  lease.formula.reset();
  lease.id = 0;
  if (lease.helper) PutHelper(std::move(lease.helper));
}

// ---- Interpreter ----

tw::Error Interpreter::Build() {
  JSContext* cx = engine.load()->cx;
  JS::RealmOptions options;
  JSObject* g = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options);
  if (!g) return PendingError(cx);
  global.init(cx, g);
  JSAutoRealm realm(cx, global);
  if (!JS::InitRealmStandardClasses(cx)) return PendingError(cx);
  JS::SetReservedSlot(global, kSlotInterpreter, JS::PrivateValue(this));

  JS::RootedObject con(cx, JS_NewPlainObject(cx));
  if (!con || !JS_DefineFunctions(cx, con, kConsoleFunctions) || !JS_FreezeObject(cx, con)) return PendingError(cx);
  console.init(cx, con);
  JS::SetReservedSlot(global, kSlotConsole, JS::ObjectValue(*con));
  if (!JS_DefineProperty(cx, global, "console", con, kSealed) ||
      !JS_DefineFunction(cx, global, "require", Require, 1, kSealed) ||
      !JS_DefineFunction(cx, global, "C", Cc, 0, kSealed) ||
      !JS_DefineFunction(cx, global, "Ac", AcNative, 0, kSealed)) {
    return PendingError(cx);
  }

  const std::string fun = FunScript();
  JS::RootedScript script(cx);
  JS::RootedValue rv(cx);
  if (!CompileText(cx, fun, "fun", 1, &script) || !JS_ExecuteScript(cx, script, &rv)) return PendingError(cx);
  // The libraries' functions become as fixed as the natives.
  for (const char* name : LibraryNames()) {
    JS::RootedValue v(cx);
    if (!JS_GetProperty(cx, global, name, &v) ||
        !JS_DefineProperty(cx, global, name, v, kSealed | JSPROP_ENUMERATE)) {
      return PendingError(cx);
    }
    if (v.isObject() && !JS::IsCallable(&v.toObject())) {
      JS::RootedObject obj(cx, &v.toObject());
      if (!JS_FreezeObject(cx, obj)) return PendingError(cx);
    }
  }
  return {};
}

tw::Error Interpreter::InstallP() {
  JSContext* cx = engine.load()->cx;
  JSAutoRealm realm(cx, global);
  if (!JS_DefineFunction(cx, global, "P", Pp, 0, kSealed)) return PendingError(cx);
  return {};
}

tw::Result<Interpreter::Compiled*> Interpreter::ScriptFor(std::uint64_t id, std::string_view text) {
  for (auto& c : scripts) {
    if (c->id == id && (id != 0 || c->text == text)) return c.get();
  }
  JSContext* cx = engine.load()->cx;
  JSAutoRealm realm(cx, global);
  // The text as it stands gives the syntax errors with the user's own lines.
  JS::RootedScript plain(cx);
  if (!CompileText(cx, text, "", 1, &plain)) return PendingError(cx);
  // The block form keeps let, const and class inside the run. A text that is
  // only valid at the top level (a var and a function of one name) runs as it
  // stands.
  std::string wrapped;
  wrapped.reserve(text.size() + 4);
  wrapped += "{\n";
  wrapped += text;
  wrapped += "\n}";
  JS::RootedScript block(cx);
  if (!CompileText(cx, wrapped, "", 0, &block)) {
    JS_ClearPendingException(cx);
    block.set(plain);
  }
  if (scripts.size() >= kScriptCache) scripts.erase(scripts.begin());
  auto c = std::make_unique<Compiled>();
  c->id = id;
  if (id == 0) c->text = std::string(text);
  c->script.init(cx, block);
  scripts.push_back(std::move(c));
  return scripts.back().get();
}

tw::Error Interpreter::Run(JS::HandleScript script, Draws& runDraws, Want want, std::uint64_t formula, Outcome& out,
                          bool& timedOut, bool& outOfMemory) {
  Engine* e = engine.load();
  JSContext* cx = e->cx;
  JSAutoRealm realm(cx, global);
  JS::RootedValue rv(cx);
  draws = &runDraws;
  const std::uint64_t seq = Dog().Begin(e->slot, formula);
  // Conversions run user code too (valueOf, toString), so they are timed.
  bool ok = JS_ExecuteScript(cx, script, &rv) && Convert(cx, rv, want, out);
  timedOut = Dog().End(e->slot, seq) && !ok;
  draws = &rawDraws;
  if (ok) return {};
  if (timedOut) {
    JS_ClearPendingException(cx);
    return ErrTimeLimit();
  }
  if (JS_IsThrowingOutOfMemory(cx)) {
    // The context's heap is full: like a formula out of time, the run is lost.
    JS_ClearPendingException(cx);
    timedOut = true;
    outOfMemory = true;
    return ErrMemoryLimit(kHeapMaxBytes);
  }
  return PendingError(cx);
}

const Draw& Interpreter::DrawAt(std::int64_t issue, std::int64_t offset) {
  auto [it, fresh] = draws->try_emplace({issue, offset});
  Draw& d = it->second;
  if (!fresh) return d;
  Helper& h = *helper;
  if (!h.His || !h.His->Store || !h.code) {
    d.error = ErrNotSupportedFormat().message();
    return d;
  }
  auto prev = h.His->Store->PreviousByOffset(issue, offset);
  if (!prev) {
    d.error = prev.error().message();
    return d;
  }
  auto row = h.His->One(*prev);
  if (!row) {
    d.error = row.error().message();
    return d;
  }
  auto b = h.code->NewDs(row->Code);
  if (!b) {
    d.error = b.error().message();
    return d;
  }
  const auto n = b->Numbers();
  d.numbers.assign(n.begin(), n.end());
  d.ok = true;
  return d;
}

// ---- public ----

tw::Error ErrMemoryLimit(std::int64_t bytes) {
  return tw::Errorf("公式占用内存过多(超过%lldMB)", static_cast<long long>(bytes >> 20));
}

tw::Error ErrTimeLimit() {
  return tw::Errorf("公式运行超时(超过%lld毫秒)", static_cast<long long>(gTimeLimitMs.load(std::memory_order_relaxed)));
}

std::chrono::milliseconds TimeLimit() { return std::chrono::milliseconds(gTimeLimitMs.load()); }

void SetTimeLimit(std::chrono::milliseconds limit) { gTimeLimitMs.store(std::max<std::int64_t>(limit.count(), 1)); }

int MaxHelpersPerGame() { return DefaultWorkers() + 1; }

Helper::Helper() = default;

Helper::~Helper() {
  if (!Runtime) return;
  std::unique_lock lk(EnginesMu());
  Engine* owner = Runtime->engine.load(std::memory_order_relaxed);
  if (owner == nullptr || owner == tEngine.e) {
    lk.unlock();
    Runtime.reset();
    return;
  }
  // Let go on another thread: its own thread unroots it on its next use.
  owner->grave.push_back(Runtime.release());
  owner->graveFull.store(true, std::memory_order_release);
}

tw::Error Helper::Init(lot::ID game) {
  Engine* e = Engine::This();
  if (!e) return ErrEngine();
  if (Runtime) {
    if (Runtime->engine.load() != e) return ErrOtherThread();
    Runtime.reset();
  }
  His = nullptr;
  code.reset();
  auto in = std::make_unique<Interpreter>(*e, *this);
  if (auto err = in->Build()) return err;
  ID = game;
  auto his = lot::Registry().Get(game);
  if (!his) return his.error();
  His = *his;
  if (Issue <= 0) Issue = His->Store ? His->Store->Current() : 0;
  auto c = NewGameCode(game);
  if (!c) return c.error();
  code = std::move(*c);
  if (auto err = in->InstallP()) return err;
  in->counted = &GameCount(game);
  in->counted->fetch_add(1, std::memory_order_relaxed);
  Runtime = std::move(in);
  return {};
}

tw::Result<Value> Helper::RunString(std::string_view text) {
  Engine* e = Engine::This();
  if (!Runtime) return tw::Error("脚本运行环境未初始化");
  if (!e || Runtime->engine.load() != e) return ErrOtherThread();
  auto c = Runtime->ScriptFor(0, text);
  if (!c) return c.error();
  JS::RootedScript script(e->cx, (*c)->script);
  Interpreter::Outcome out;
  bool timedOut = false, outOfMemory = false;
  if (auto err = Runtime->Run(script, Runtime->rawDraws, Interpreter::Want::kValue, 0, out, timedOut, outOfMemory)) {
    return err;
  }
  return std::move(out.value);
}

tw::Result<HelperPtr> GetHelper(lot::ID game) {
  Engine* e = Engine::This();
  if (!e) return ErrEngine();
  for (auto it = e->idle.begin(); it != e->idle.end(); ++it) {
    if ((*it)->ID == game) {
      HelperPtr h = std::move(*it);
      e->idle.erase(it);
      h->Runtime->rawDraws.clear();
      return h;
    }
  }
  auto h = std::make_unique<Helper>();
  if (auto err = h->Init(game)) return err;
  return h;
}

void PutHelper(HelperPtr h) {
  if (!h || !h->Runtime) return;
  // The candidate's bytes are the last user's, borrowed: nobody may read
  // them once that user is gone.
  h->Code = {};
  Engine* e = Engine::Current();
  if (!e || h->Runtime->engine.load() != e) return;
  for (const auto& kept : e->idle) {
    if (kept->ID == h->ID) return;
  }
  // Pool workers keep theirs; all other threads share the one more.
  if (pool_detail::tSlot == 0 && h->Runtime->counted &&
      h->Runtime->counted->load(std::memory_order_relaxed) > MaxHelpersPerGame()) {
    return;
  }
  e->idle.push_back(std::move(h));
}

// ---- Formula ----

struct Formula::State {
  std::uint64_t id = 0;
  lot::ID game = 0;
  std::int64_t issue = 0;
  std::string text;
  std::atomic<bool> stopped{false};
  // Why: out of time, or over its memory (memory_limit bytes), or the heap full.
  enum Reason : int { kTime, kMemory, kHeap };
  std::atomic<int> reason{kTime};
  std::int64_t memory_limit = 0;

  tw::Error StopError() const {
    switch (reason.load(std::memory_order_relaxed)) {
      case kMemory: return ErrMemoryLimit(memory_limit);
      case kHeap: return ErrMemoryLimit(kHeapMaxBytes);
      default: return ErrTimeLimit();
    }
  }

  ~State() { Dog().Forget(id); }
};

tw::Result<Helper*> Engine::LeaseFor(const std::shared_ptr<Formula::State>& f) {
  if (lease.helper && lease.id == f->id) return lease.helper.get();
  ReleaseLease();
  auto h = GetHelper(f->game);
  if (!h) return h.error();
  lease.helper = std::move(*h);
  lease.id = f->id;
  lease.formula = f;
  return lease.helper.get();
}

namespace {

tw::Error EvaluateFormula(const std::shared_ptr<Formula::State>& f, std::span<const std::uint8_t> code,
                   Interpreter::Want want, Interpreter::Outcome& out) {
  if (f->stopped.load(std::memory_order_relaxed)) return f->StopError();
  Engine* e = Engine::This();
  if (!e) return ErrEngine();
  auto h = e->LeaseFor(f);
  if (!h) return h.error();
  Helper& helper = **h;
  Interpreter& in = *helper.Runtime;
  auto c = in.ScriptFor(f->id, f->text);
  if (!c) return c.error();
  JS::RootedScript script(e->cx, (*c)->script);
  helper.Code = code;
  helper.Issue = f->issue;
  bool timedOut = false, outOfMemory = false;
  tw::Error err = in.Run(script, (*c)->draws, want, f->id, out, timedOut, outOfMemory);
  if (timedOut) {
    // The run is lost: end the other threads' evaluations of it too.
    if (outOfMemory) {
      f->reason.store(Formula::State::kHeap, std::memory_order_relaxed);
    } else if (Dog().OverMemory(f->id)) {
      f->reason.store(Formula::State::kMemory, std::memory_order_relaxed);
    }
    f->stopped.store(true, std::memory_order_relaxed);
    Dog().StopFormula(f->id);
    return f->StopError();
  }
  return err;
}

}  // namespace

Formula::Formula(std::shared_ptr<State> state) : state_(std::move(state)) {}

Formula::~Formula() {
  if (Engine* e = Engine::Current(); e && e->lease.id == state_->id) e->ReleaseLease();
}

tw::Result<std::shared_ptr<const Formula>> Formula::Compile(lot::ID game, std::string_view text, std::int64_t issue) {
  Engine* e = Engine::This();
  if (!e) return ErrEngine();
  auto st = std::make_shared<State>();
  st->id = gFormulaIds.fetch_add(1, std::memory_order_relaxed) + 1;
  st->game = game;
  st->issue = issue;
  st->text = std::string(text);
  st->memory_limit = kFormulaMemoryMax;
  if (std::int64_t available = AvailableBytes(); available > 0) {
    st->memory_limit = std::min(st->memory_limit, available / 4);
  }
  if (std::int64_t resident = ResidentBytes(); resident > 0) Dog().LimitMemory(st->id, resident + st->memory_limit);
  // Compiling on this thread's runtime also leaves it ready for this thread.
  auto h = e->LeaseFor(st);
  if (!h) return h.error();
  if (auto c = (*h)->Runtime->ScriptFor(st->id, st->text); !c) {
    e->ReleaseLease();
    return c.error();
  }
  return std::shared_ptr<const Formula>(new Formula(std::move(st)));
}

tw::Result<double> Formula::Number(std::span<const std::uint8_t> code) const {
  Interpreter::Outcome out;
  if (auto err = EvaluateFormula(state_, code, Interpreter::Want::kNumber, out)) return err;
  return out.number;
}

tw::Result<std::int64_t> Formula::Integer(std::span<const std::uint8_t> code) const {
  auto n = Number(code);
  if (!n) return n.error();
  if (std::isnan(*n)) return ErrNotNumber();
  const double d = std::trunc(*n);
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

tw::Result<bool> Formula::Bool(std::span<const std::uint8_t> code) const {
  Interpreter::Outcome out;
  if (auto err = EvaluateFormula(state_, code, Interpreter::Want::kBoolean, out)) return err;
  return out.boolean;
}

tw::Result<Value> Formula::Evaluate(std::span<const std::uint8_t> code) const {
  Interpreter::Outcome out;
  if (auto err = EvaluateFormula(state_, code, Interpreter::Want::kValue, out)) return err;
  return std::move(out.value);
}

tw::Error Formula::Stopped() const {
  return state_->stopped.load(std::memory_order_relaxed) ? state_->StopError() : tw::Error();
}

void ReleaseThreadMemory() {
  Engine* e = Engine::Current();
  if (!e) return;
  e->Collect();
  // A formula's globals keep what they point to (outside the heap counts,
  // too): the runtimes go, and the next run prepares fresh ones.
  e->idle.clear();
  JS_GC(e->cx);
}

void ReleaseMemory() {
  // One task per pool worker: each waits for the others, so no worker takes two.
  const std::size_t n = pool_detail::SlotCount() - 1;
  std::mutex mu;
  std::condition_variable cv;
  std::size_t arrived = 0;
  RunTasks(n, [&](std::size_t) {
    ReleaseThreadMemory();
    std::unique_lock lk(mu);
    ++arrived;
    cv.notify_all();
    cv.wait_for(lk, std::chrono::milliseconds(200), [&] { return arrived >= n; });
  });
  ReleaseThreadMemory();
  malloc_trim(0);  // what was freed goes back to the system
}

lot::ID Formula::Game() const { return state_->game; }
std::int64_t Formula::Issue() const { return state_->issue; }
const std::string& Formula::Text() const { return state_->text; }

}  // namespace tw::filter::utils::script
