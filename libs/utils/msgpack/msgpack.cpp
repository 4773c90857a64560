#include "libs/utils/msgpack/msgpack.h"

#include <msgpuck.h>

#include <algorithm>
#include <boost/json/value.hpp>
#include <charconv>
#include <cstring>
#include <ctime>
#include <limits>

namespace tw::libs::msgpack {
namespace {

// Deeper nesting than any record of ours; it keeps hostile input from
// exhausting the stack.
constexpr int kMaxDepth = 512;

constexpr uint8_t kReserved = 0xc1;  // never used by the format

tw::Error Truncated() { return tw::Error("msgpack: unexpected end of data"); }

const char* TypeName(Type t) {
  switch (t) {
    case Type::kNil: return "nil";
    case Type::kBool: return "bool";
    case Type::kUint: return "uint";
    case Type::kInt: return "int";
    case Type::kFloat: return "float32";
    case Type::kDouble: return "float64";
    case Type::kStr: return "str";
    case Type::kBin: return "bin";
    case Type::kArray: return "array";
    case Type::kMap: return "map";
    case Type::kExt: return "ext";
  }
  return "?";
}

tw::Error Unexpected(Type got, const char* want) {
  return tw::Errorf("msgpack: expected %s, found %s", want, TypeName(got));
}

void PutBE(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint64_t GetBE(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void Append2(std::string& out, unsigned v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

// ---- Time ----

Time Time::Local(int64_t sec, uint32_t nsec) {
  Time t{sec, nsec, 0};
  std::time_t tt = static_cast<std::time_t>(sec);
  std::tm tm{};
  if (localtime_r(&tt, &tm) != nullptr) t.Offset = static_cast<int32_t>(tm.tm_gmtoff);
  return t;
}

Time Time::FromTimePoint(std::chrono::system_clock::time_point tp) {
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  int64_t sec = FloorDiv(ns, 1000000000);
  return Local(sec, static_cast<uint32_t>(ns - sec * 1000000000));
}

std::chrono::system_clock::time_point Time::TimePoint() const {
  // system_clock counts nanoseconds in 64 bits: about 292 years either side of 1970.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000000000 - 1;
  using std::chrono::system_clock;
  if (Sec > kLimit) return system_clock::time_point::max();
  if (Sec < -kLimit) return system_clock::time_point::min();
  auto d = std::chrono::seconds(Sec) + std::chrono::nanoseconds(Nsec);
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(d));
}

std::string Time::Text(char separator, bool zero_as_z) const {
  int64_t local = Sec + Offset;
  int64_t days = FloorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
  std::string out;
  int year = static_cast<int>(ymd.year());
  if (year >= 0 && year <= 9999) {
    Append2(out, static_cast<unsigned>(year / 100));
    Append2(out, static_cast<unsigned>(year % 100));
  } else {
    out += std::to_string(year);
  }
  out.push_back('-');
  Append2(out, static_cast<unsigned>(ymd.month()));
  out.push_back('-');
  Append2(out, static_cast<unsigned>(ymd.day()));
  out.push_back(separator);
  Append2(out, static_cast<unsigned>(secs / 3600));
  out.push_back(':');
  Append2(out, static_cast<unsigned>(secs / 60 % 60));
  out.push_back(':');
  Append2(out, static_cast<unsigned>(secs % 60));
  if (Nsec != 0) {
    char frac[10];
    uint32_t n = Nsec;
    for (int i = 8; i >= 0; --i) {
      frac[i] = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    int len = 9;
    while (frac[len - 1] == '0') --len;
    out.push_back('.');
    out.append(frac, static_cast<size_t>(len));
  }
  if (Offset == 0 && zero_as_z) {
    out.push_back('Z');
  } else {
    int32_t off = Offset;
    out.push_back(off < 0 ? '-' : '+');
    if (off < 0) off = -off;
    Append2(out, static_cast<unsigned>(off / 3600));
    out.push_back(':');
    Append2(out, static_cast<unsigned>(off / 60 % 60));
  }
  return out;
}

// ---- Encoder ----

namespace {
template <class F>
void Put(std::string& out, size_t max, F write) {
  size_t n = out.size();
  out.resize(n + max);
  char* end = write(out.data() + n);
  out.resize(static_cast<size_t>(end - out.data()));
}
}  // namespace

void Encoder::Nil() { Put(out_, 1, [](char* p) { return mp_encode_nil(p); }); }
void Encoder::Bool(bool v) { Put(out_, 1, [v](char* p) { return mp_encode_bool(p, v); }); }

void Encoder::Int(int64_t v) {
  // mp_encode_int takes negative values only.
  if (v >= 0) {
    Uint(static_cast<uint64_t>(v));
  } else {
    Put(out_, 9, [v](char* p) { return mp_encode_int(p, v); });
  }
}

void Encoder::Uint(uint64_t v) { Put(out_, 9, [v](char* p) { return mp_encode_uint(p, v); }); }
void Encoder::Float(float v) { Put(out_, 5, [v](char* p) { return mp_encode_float(p, v); }); }
void Encoder::Double(double v) { Put(out_, 9, [v](char* p) { return mp_encode_double(p, v); }); }

void Encoder::String(std::string_view s) {
  auto n = static_cast<uint32_t>(s.size());
  Put(out_, 5, [n](char* p) { return mp_encode_strl(p, n); });
  out_.append(s.data(), n);
}

void Encoder::Bytes(std::string_view b) {
  auto n = static_cast<uint32_t>(b.size());
  Put(out_, 5, [n](char* p) { return mp_encode_binl(p, n); });
  out_.append(b.data(), n);
}

void Encoder::ArrayHeader(uint32_t n) { Put(out_, 5, [n](char* p) { return mp_encode_array(p, n); }); }
void Encoder::MapHeader(uint32_t n) { Put(out_, 5, [n](char* p) { return mp_encode_map(p, n); }); }

void Encoder::Ext(int8_t type, std::string_view data) {
  // msgpuck 1.0.3 has no extension writer.
  size_t n = data.size();
  switch (n) {
    case 1: out_.push_back(static_cast<char>(0xd4)); break;
    case 2: out_.push_back(static_cast<char>(0xd5)); break;
    case 4: out_.push_back(static_cast<char>(0xd6)); break;
    case 8: out_.push_back(static_cast<char>(0xd7)); break;
    case 16: out_.push_back(static_cast<char>(0xd8)); break;
    default:
      if (n <= 0xff) {
        out_.push_back(static_cast<char>(0xc7));
        PutBE(out_, n, 1);
      } else if (n <= 0xffff) {
        out_.push_back(static_cast<char>(0xc8));
        PutBE(out_, n, 2);
      } else {
        out_.push_back(static_cast<char>(0xc9));
        PutBE(out_, n, 4);
      }
  }
  out_.push_back(static_cast<char>(type));
  out_.append(data);
}

void Encoder::Timestamp(int64_t sec, uint32_t nsec) {
  std::string payload;
  if ((static_cast<uint64_t>(sec) >> 34) == 0) {
    uint64_t v = (static_cast<uint64_t>(nsec) << 34) | static_cast<uint64_t>(sec);
    if ((v >> 32) == 0) {
      PutBE(payload, v, 4);
    } else {
      PutBE(payload, v, 8);
    }
  } else {
    PutBE(payload, nsec, 4);
    PutBE(payload, static_cast<uint64_t>(sec), 8);
  }
  Ext(kTimestampType, payload);
}

void Encoder::TimePoint(std::chrono::system_clock::time_point t) {
  Time v = Time::FromTimePoint(t);
  Timestamp(v.Sec, v.Nsec);
}

void Encoder::Value(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: Nil(); break;
    case boost::json::kind::bool_: Bool(v.get_bool()); break;
    case boost::json::kind::int64: Int(v.get_int64()); break;
    case boost::json::kind::uint64: Uint(v.get_uint64()); break;
    case boost::json::kind::double_: Double(v.get_double()); break;
    case boost::json::kind::string: {
      const auto& s = v.get_string();
      String(std::string_view(s.data(), s.size()));
      break;
    }
    case boost::json::kind::array: {
      const auto& a = v.get_array();
      ArrayHeader(static_cast<uint32_t>(a.size()));
      for (const auto& e : a) Value(e);
      break;
    }
    case boost::json::kind::object: {
      const auto& o = v.get_object();
      MapHeader(static_cast<uint32_t>(o.size()));
      for (const auto& m : o) {
        String(std::string_view(m.key().data(), m.key().size()));
        Value(m.value());
      }
      break;
    }
  }
}

std::string Encode(const boost::json::value& v) {
  std::string out;
  Encoder(out).Value(v);
  return out;
}

// ---- Decoder ----

tw::Error Decoder::Need(size_t n) const {
  if (data_.size() - pos_ < n) return Truncated();
  return {};
}

tw::Result<Type> Decoder::Peek() const {
  if (Done()) return Truncated();
  char c = data_[pos_];
  if (static_cast<uint8_t>(c) == kReserved) return tw::Error("msgpack: invalid code 0xc1");
  switch (mp_typeof(c)) {
    case MP_NIL: return Type::kNil;
    case MP_BOOL: return Type::kBool;
    case MP_UINT: return Type::kUint;
    case MP_INT: return Type::kInt;
    case MP_FLOAT: return Type::kFloat;
    case MP_DOUBLE: return Type::kDouble;
    case MP_STR: return Type::kStr;
    case MP_BIN: return Type::kBin;
    case MP_ARRAY: return Type::kArray;
    case MP_MAP: return Type::kMap;
    case MP_EXT: return Type::kExt;
  }
  return tw::Error("msgpack: invalid code");
}

tw::Error Decoder::Nil() {
  auto t = Peek();
  if (!t) return t.error();
  if (*t != Type::kNil) return Unexpected(*t, "nil");
  ++pos_;
  return {};
}

tw::Result<bool> Decoder::Bool() {
  auto t = Peek();
  if (!t) return t.error();
  if (*t != Type::kBool) return Unexpected(*t, "bool");
  const char* p = data_.data() + pos_;
  bool v = mp_decode_bool(&p);
  ++pos_;
  return v;
}

tw::Result<int64_t> Decoder::Int() {
  auto t = Peek();
  if (!t) return t.error();
  const char* begin = data_.data() + pos_;
  const char* end = data_.data() + data_.size();
  const char* p = begin;
  int64_t v;
  if (*t == Type::kUint) {
    if (mp_check_uint(p, end) > 0) return Truncated();
    uint64_t u = mp_decode_uint(&p);
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return tw::Error("msgpack: integer overflows int64");
    }
    v = static_cast<int64_t>(u);
  } else if (*t == Type::kInt) {
    if (mp_check_int(p, end) > 0) return Truncated();
    v = mp_decode_int(&p);
  } else {
    return Unexpected(*t, "integer");
  }
  pos_ += static_cast<size_t>(p - begin);
  return v;
}

tw::Result<uint64_t> Decoder::Uint() {
  auto t = Peek();
  if (!t) return t.error();
  const char* begin = data_.data() + pos_;
  const char* end = data_.data() + data_.size();
  const char* p = begin;
  uint64_t v;
  if (*t == Type::kUint) {
    if (mp_check_uint(p, end) > 0) return Truncated();
    v = mp_decode_uint(&p);
  } else if (*t == Type::kInt) {
    // Writers may use a signed form for a non-negative value.
    if (mp_check_int(p, end) > 0) return Truncated();
    int64_t i = mp_decode_int(&p);
    if (i < 0) return tw::Error("msgpack: negative integer for an unsigned value");
    v = static_cast<uint64_t>(i);
  } else {
    return Unexpected(*t, "integer");
  }
  pos_ += static_cast<size_t>(p - begin);
  return v;
}

tw::Result<double> Decoder::Double() {
  auto t = Peek();
  if (!t) return t.error();
  if (*t == Type::kUint || *t == Type::kInt) {
    size_t start = pos_;
    if (*t == Type::kUint) {
      auto u = Uint();
      if (!u) return u.error();
      return static_cast<double>(*u);
    }
    auto i = Int();
    if (!i) {
      pos_ = start;
      return i.error();
    }
    return static_cast<double>(*i);
  }
  const char* begin = data_.data() + pos_;
  const char* end = data_.data() + data_.size();
  const char* p = begin;
  double v;
  if (*t == Type::kFloat) {
    if (mp_check_float(p, end) > 0) return Truncated();
    v = mp_decode_float(&p);
  } else if (*t == Type::kDouble) {
    if (mp_check_double(p, end) > 0) return Truncated();
    v = mp_decode_double(&p);
  } else {
    return Unexpected(*t, "number");
  }
  pos_ += static_cast<size_t>(p - begin);
  return v;
}

tw::Result<std::string_view> Decoder::String() {
  auto t = Peek();
  if (!t) return t.error();
  if (*t != Type::kStr && *t != Type::kBin) return Unexpected(*t, "str");
  const char* begin = data_.data() + pos_;
  const char* end = data_.data() + data_.size();
  const char* p = begin;
  uint32_t len;
  if (*t == Type::kStr) {
    if (mp_check_strl(p, end) > 0) return Truncated();
    len = mp_decode_strl(&p);
  } else {
    if (mp_check_binl(p, end) > 0) return Truncated();
    len = mp_decode_binl(&p);
  }
  if (static_cast<size_t>(end - p) < len) return Truncated();
  pos_ += static_cast<size_t>(p - begin) + len;
  return std::string_view(p, len);
}

tw::Result<std::string_view> Decoder::Bytes() { return String(); }

tw::Result<uint32_t> Decoder::ArrayHeader() {
  auto t = Peek();
  if (!t) return t.error();
  if (*t != Type::kArray) return Unexpected(*t, "array");
  const char* begin = data_.data() + pos_;
  const char* p = begin;
  if (mp_check_array(p, data_.data() + data_.size()) > 0) return Truncated();
  uint32_t n = mp_decode_array(&p);
  pos_ += static_cast<size_t>(p - begin);
  return n;
}

tw::Result<uint32_t> Decoder::MapHeader() {
  auto t = Peek();
  if (!t) return t.error();
  if (*t != Type::kMap) return Unexpected(*t, "map");
  const char* begin = data_.data() + pos_;
  const char* p = begin;
  if (mp_check_map(p, data_.data() + data_.size()) > 0) return Truncated();
  uint32_t n = mp_decode_map(&p);
  pos_ += static_cast<size_t>(p - begin);
  return n;
}

tw::Result<ExtValue> Decoder::Ext() {
  auto t = Peek();
  if (!t) return t.error();
  if (*t != Type::kExt) return Unexpected(*t, "ext");
  const char* p = data_.data() + pos_;
  size_t head;  // bytes before the type byte
  size_t len;
  switch (static_cast<uint8_t>(p[0])) {
    case 0xd4: head = 1, len = 1; break;
    case 0xd5: head = 1, len = 2; break;
    case 0xd6: head = 1, len = 4; break;
    case 0xd7: head = 1, len = 8; break;
    case 0xd8: head = 1, len = 16; break;
    case 0xc7:
      if (Need(2)) return Truncated();
      head = 2, len = GetBE(p + 1, 1);
      break;
    case 0xc8:
      if (Need(3)) return Truncated();
      head = 3, len = GetBE(p + 1, 2);
      break;
    case 0xc9:
      if (Need(5)) return Truncated();
      head = 5, len = GetBE(p + 1, 4);
      break;
    default: return tw::Error("msgpack: invalid extension code");
  }
  if (Need(head + 1) || data_.size() - pos_ - head - 1 < len) return Truncated();
  ExtValue v;
  v.Type = static_cast<int8_t>(p[head]);
  v.Data = std::string_view(p + head + 1, len);
  pos_ += head + 1 + len;
  return v;
}

tw::Result<Time> Decoder::Timestamp() {
  size_t start = pos_;
  auto ext = Ext();
  if (!ext) return ext.error();
  auto fail = [&](tw::Error e) {
    pos_ = start;
    return e;
  };
  if (ext->Type != kTimestampType) return fail(tw::Errorf("msgpack: extension type %d is not a timestamp", ext->Type));
  const char* d = ext->Data.data();
  int64_t sec;
  uint32_t nsec;
  switch (ext->Data.size()) {
    case 4:
      sec = static_cast<int64_t>(GetBE(d, 4));
      nsec = 0;
      break;
    case 8: {
      uint64_t v = GetBE(d, 8);
      nsec = static_cast<uint32_t>(v >> 34);
      sec = static_cast<int64_t>(v & ((uint64_t{1} << 34) - 1));
      break;
    }
    case 12:
      nsec = static_cast<uint32_t>(GetBE(d, 4));
      sec = static_cast<int64_t>(GetBE(d + 4, 8));
      break;
    default: return fail(tw::Errorf("msgpack: invalid timestamp length %zu", ext->Data.size()));
  }
  if (nsec >= 1000000000) return fail(tw::Error("msgpack: timestamp nanoseconds out of range"));
  return Time::Local(sec, nsec);
}

tw::Error Decoder::Skip() {
  size_t start = pos_;
  uint64_t pending = 1;  // values still to pass over
  while (pending > 0) {
    --pending;
    auto t = Peek();
    tw::Error err;
    if (!t) {
      err = t.error();
    } else {
      switch (*t) {
        case Type::kNil: err = Nil(); break;
        case Type::kBool: err = Bool().error(); break;
        case Type::kUint: err = Uint().error(); break;
        case Type::kInt: err = Int().error(); break;
        case Type::kFloat:
        case Type::kDouble: err = Double().error(); break;
        case Type::kStr:
        case Type::kBin: err = String().error(); break;
        case Type::kExt: err = Ext().error(); break;
        case Type::kArray: {
          auto n = ArrayHeader();
          if (n) pending += *n;
          err = n.error();
          break;
        }
        case Type::kMap: {
          auto n = MapHeader();
          if (n) pending += uint64_t{*n} * 2;
          err = n.error();
          break;
        }
      }
    }
    if (err) {
      pos_ = start;
      return err;
    }
  }
  return {};
}

tw::Result<boost::json::value> Decoder::Value() {
  size_t start = pos_;
  auto v = ValueAt(0);
  if (!v) pos_ = start;
  return v;
}

tw::Result<boost::json::value> Decoder::ValueAt(int depth) {
  if (depth > kMaxDepth) return tw::Error("msgpack: values nested too deeply");
  auto t = Peek();
  if (!t) return t.error();
  switch (*t) {
    case Type::kNil: {
      if (auto err = Nil()) return err;
      return boost::json::value(nullptr);
    }
    case Type::kBool: {
      auto b = Bool();
      if (!b) return b.error();
      return boost::json::value(*b);
    }
    case Type::kUint: {
      auto u = Uint();
      if (!u) return u.error();
      // Integers that fit are signed, as the JSON parser makes them.
      if (*u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return boost::json::value(static_cast<int64_t>(*u));
      }
      return boost::json::value(*u);
    }
    case Type::kInt: {
      auto i = Int();
      if (!i) return i.error();
      return boost::json::value(*i);
    }
    case Type::kFloat: {
      auto d = Double();
      if (!d) return d.error();
      // A float32 keeps its own shortest digits (0.1, not 0.10000000149).
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(*d));
      double widened = *d;
      std::from_chars(buf, r.ptr, widened);
      return boost::json::value(widened);
    }
    case Type::kDouble: {
      auto d = Double();
      if (!d) return d.error();
      return boost::json::value(*d);
    }
    case Type::kStr:
    case Type::kBin: {
      auto s = String();
      if (!s) return s.error();
      return boost::json::value(boost::json::string(*s));
    }
    case Type::kExt: {
      auto ts = Timestamp();
      if (!ts) return ts.error();
      return boost::json::value(boost::json::string(ts->RFC3339()));
    }
    case Type::kArray: {
      auto n = ArrayHeader();
      if (!n) return n.error();
      boost::json::array a;
      // Each element takes at least one byte: a hostile count cannot reserve more.
      a.reserve(std::min<size_t>(*n, data_.size() - pos_));
      for (uint32_t i = 0; i < *n; ++i) {
        auto e = ValueAt(depth + 1);
        if (!e) return e.error();
        a.push_back(std::move(*e));
      }
      return boost::json::value(std::move(a));
    }
    case Type::kMap: {
      auto n = MapHeader();
      if (!n) return n.error();
      boost::json::object o;
      for (uint32_t i = 0; i < *n; ++i) {
        std::string key;
        auto kt = Peek();
        if (!kt) return kt.error();
        if (*kt == Type::kStr || *kt == Type::kBin) {
          auto s = String();
          if (!s) return s.error();
          key = std::string(*s);
        } else if (*kt == Type::kUint) {
          auto u = Uint();
          if (!u) return u.error();
          key = std::to_string(*u);
        } else if (*kt == Type::kInt) {
          auto k = Int();
          if (!k) return k.error();
          key = std::to_string(*k);
        } else {
          return tw::Errorf("msgpack: a map key of type %s has no JSON form", TypeName(*kt));
        }
        auto e = ValueAt(depth + 1);
        if (!e) return e.error();
        o[key] = std::move(*e);
      }
      return boost::json::value(std::move(o));
    }
  }
  return tw::Error("msgpack: invalid code");
}

tw::Result<boost::json::value> Decode(std::string_view data) {
  Decoder d(data);
  auto v = d.Value();
  if (!v) return v.error();
  if (!d.Done()) return tw::Error("msgpack: trailing bytes after the value");
  return v;
}

namespace {
// Reads a value with read(), or the zero value when the value is nil.
template <class T, class Read>
tw::Error ReadOrZero(Decoder& dec, T& out, Read read) {
  auto t = dec.Peek();
  if (!t) return t.error();
  if (*t == Type::kNil) {
    out = T{};
    return dec.Nil();
  }
  auto v = read();
  if (!v) return v.error();
  out = T(*v);
  return {};
}
}  // namespace

tw::Error ReadInt(Decoder& dec, int64_t& out) {
  return ReadOrZero(dec, out, [&] { return dec.Int(); });
}
tw::Error ReadDouble(Decoder& dec, double& out) {
  return ReadOrZero(dec, out, [&] { return dec.Double(); });
}
tw::Error ReadText(Decoder& dec, std::string& out) {
  return ReadOrZero(dec, out, [&] { return dec.String(); });
}
tw::Error ReadBytes(Decoder& dec, std::string& out) {
  return ReadOrZero(dec, out, [&] { return dec.Bytes(); });
}
tw::Error ReadTimePoint(Decoder& dec, std::chrono::system_clock::time_point& out) {
  auto t = dec.Peek();
  if (!t) return t.error();
  if (*t == Type::kNil) {
    out = {};
    return dec.Nil();
  }
  auto ts = dec.Timestamp();
  if (!ts) return ts.error();
  out = ts->TimePoint();
  return {};
}

std::string TimePointText(std::chrono::system_clock::time_point t) {
  if (t == std::chrono::system_clock::time_point{}) return "0001-01-01T00:00:00Z";
  auto sec = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
  return Time::Local(sec, 0).Text('T', true);
}

}  // namespace tw::libs::msgpack
