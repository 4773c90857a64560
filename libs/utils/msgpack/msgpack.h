// MessagePack for the service's stored records and answers: an encoder and
// a decoder over msgpuck, the timestamp extension (type -1) and conversion
// to and from JSON values. Decoders accept every integer form that holds the
// value, signed or unsigned, as other MessagePack writers pick the shortest.
#pragma once

#include <boost/json/fwd.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/utils/result.h"

namespace tw::libs::msgpack {

inline constexpr int8_t kTimestampType = -1;

// A decoded instant, delivered in the local time zone: Offset is the zone's
// offset east of UTC at that instant, as the process TZ gives it.
struct Time {
  int64_t Sec = 0;   // seconds since the Unix epoch
  uint32_t Nsec = 0;  // below 1e9
  int32_t Offset = 0;

  // The same instant with the local offset filled in.
  static Time Local(int64_t sec, uint32_t nsec);
  static Time FromTimePoint(std::chrono::system_clock::time_point t);
  std::chrono::system_clock::time_point TimePoint() const;
  // RFC 3339 in the time's own offset, up to nine fraction digits (trailing
  // zeros dropped), "Z" for a zero offset: 2024-01-02T21:15:00.5+08:00.
  std::string RFC3339() const { return Text('T', true); }
  // The same layout with another date-time separator; a zero offset is
  // written "Z" or "+00:00".
  std::string Text(char separator, bool zero_as_z) const;
};

enum class Type { kNil, kBool, kUint, kInt, kFloat, kDouble, kStr, kBin, kArray, kMap, kExt };

// Appends MessagePack to a caller's string. Arrays and maps are written as
// a header with the element count followed by the elements (keys and
// values alternating for maps).
class Encoder {
 public:
  explicit Encoder(std::string& out) : out_(out) {}

  void Nil();
  void Bool(bool v);
  // The shortest form: unsigned for values from 0 on, signed below.
  void Int(int64_t v);
  void Uint(uint64_t v);
  void Float(float v);
  void Double(double v);
  void String(std::string_view s);
  void Bytes(std::string_view b);
  void ArrayHeader(uint32_t n);
  void MapHeader(uint32_t n);
  void Ext(int8_t type, std::string_view data);
  // The timestamp extension in its shortest payload: 4 bytes (seconds
  // only, unsigned 32-bit), 8 bytes (34-bit seconds with nanoseconds) or
  // 12 bytes. nsec must be below 1e9.
  void Timestamp(int64_t sec, uint32_t nsec);
  void TimePoint(std::chrono::system_clock::time_point t);
  // null, bool, numbers, texts, arrays and objects (members in order).
  void Value(const boost::json::value& v);

 private:
  std::string& out_;
};

std::string Encode(const boost::json::value& v);

struct ExtValue {
  int8_t Type = 0;
  std::string_view Data;
};

// Reads MessagePack values one after another from bytes the caller keeps
// alive (texts and byte strings are views into them). Every read checks the
// bounds; a failed read leaves the position unchanged.
class Decoder {
 public:
  explicit Decoder(std::string_view data) : data_(data) {}

  bool Done() const { return pos_ >= data_.size(); }
  size_t Offset() const { return pos_; }

  tw::Result<Type> Peek() const;
  tw::Error Nil();
  tw::Result<bool> Bool();
  // Any integer form within the target's range.
  tw::Result<int64_t> Int();
  tw::Result<uint64_t> Uint();
  // A float, a double or an integer.
  tw::Result<double> Double();
  // A text; a byte string is accepted too.
  tw::Result<std::string_view> String();
  // A byte string; a text is accepted too.
  tw::Result<std::string_view> Bytes();
  tw::Result<uint32_t> ArrayHeader();
  tw::Result<uint32_t> MapHeader();
  tw::Result<ExtValue> Ext();
  // The timestamp extension with a 4, 8 or 12 byte payload, in local time.
  tw::Result<Time> Timestamp();
  // Passes over one whole value, containers included.
  tw::Error Skip();
  // One value as JSON: byte strings become texts, timestamps their RFC 3339
  // text in local time; map keys must be texts or integers. Other
  // extensions fail.
  tw::Result<boost::json::value> Value();

 private:
  tw::Result<boost::json::value> ValueAt(int depth);
  tw::Error Need(size_t n) const;

  std::string_view data_;
  size_t pos_ = 0;
};

// The one value that the bytes hold; trailing bytes are an error.
tw::Result<boost::json::value> Decode(std::string_view data);

// Readers of one optional field: a nil value reads as the zero value.
tw::Error ReadInt(Decoder& dec, int64_t& out);
tw::Error ReadDouble(Decoder& dec, double& out);
tw::Error ReadText(Decoder& dec, std::string& out);
tw::Error ReadBytes(Decoder& dec, std::string& out);
// A timestamp as a clock time; nil reads as the zero time point.
tw::Error ReadTimePoint(Decoder& dec, std::chrono::system_clock::time_point& out);

// "0001-01-01T00:00:00Z" for the zero time point, else the local time to the
// second in RFC 3339 form.
std::string TimePointText(std::chrono::system_clock::time_point t);

// Walks the map at the decoder's position: fn(key, dec, err) reads the
// member's value into the record (setting err when that fails) and answers
// true, or answers false to have the value passed over. The first error ends
// the walk.
template <class Fn>
tw::Error ReadMap(Decoder& dec, Fn&& fn) {
  auto n = dec.MapHeader();
  if (!n) return n.error();
  for (uint32_t i = 0; i < *n; ++i) {
    auto key = dec.String();
    if (!key) return key.error();
    tw::Error err;
    if (!fn(*key, dec, err)) err = dec.Skip();
    if (err) return err;
  }
  return {};
}

}  // namespace tw::libs::msgpack
