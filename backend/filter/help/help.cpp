/*
 * Builds the header and help records of chart items and writes them as JSON. Remainder headers and
 * helps are made anew by each call, while the ratio and road headers live in one static record
 * that the getters hand out by const reference. That record gets its titles and styles when it is
 * first touched, and its sub-titles only from Start. A getter used before Start therefore returns
 * headers without sub-titles, and a reader running during Start would see the lists change.
 */
#include "backend/filter/help/help.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace tw::filter::help {

namespace {

// Zero stands for "not set", so the key is left out. The number goes out raw through FloatText, so
// 1.8f appears as 1.8 and not as the digits of a widened double.
void FloatMember(json::Writer& w, const char* key, float v) {
  if (v == 0) return;
  w.Key(key);
  w.Raw(FloatText(v));
}

std::string Format(const char* fmt, int a, int b) {
  // snprintf cuts the text at 95 bytes. Chinese characters take three bytes each in UTF-8, so a
  // longer format uses up the room sooner than its character count suggests.
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}
std::string Format(const char* fmt, int a) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

ChartItem DivChartItem(int m, int k) {
  ChartItem c;
  c.Title = Format("除%d余%d - 分布", m, k);
  // A remainder outside 0 to m-1 keeps its title but gets no numbers. The test also implies m > 0,
  // so the modulo below cannot divide by zero. For m 8 and k 3 the list is 03, 11 and so on up to
  // 75.
  if (k >= 0 && k < m) {
    for (int n = 1; n <= 80; ++n) {
      if (n % m == k) c.SubTitle.push_back(TwoDigit(static_cast<unsigned>(n)));
    }
  }
  c.Width = 1;
  c.Line = false;
  c.Stat = tsLh;
  return c;
}

RatioHeaders NewRatio(float width) {
  RatioHeaders r;
  // Only the first element names std::pair; it fixes the element type for the braced ones after
  // it. The pointers make the loop write into r itself.
  for (auto [h, title] : {std::pair{&r.Big, "大小比例"}, {&r.Odd, "奇偶比例"}, {&r.Prime, "质合比例"}}) {
    h->Title = title;
    h->Stat = tsYl;
    h->Width = width;
    h->Line = true;
    h->Shape = 1;
  }
  return r;
}

RoadHeaders NewRoad() {
  RoadHeaders r;
  int i = 0;
  // The order of the pointers gives each header its remainder in the title, so R0 must come first.
  for (ChartItem* h : {&r.R0, &r.R1, &r.R2}) {
    h->Title = std::to_string(i++) + "路 - 分布";
    h->Stat = tsLh;
    h->Width = 1;
    h->Line = false;
  }
  return r;
}

// The shared records; written only by Start, before any reader exists.
struct Shared {
  RatioHeaders p3 = NewRatio(1.8f), qxc = NewRatio(1.0f), pl5 = NewRatio(1.0f), ssq = NewRatio(1.8f),
               dlt = NewRatio(1.8f), qlc = NewRatio(1.8f), x11x5 = NewRatio(1.0f);
  RoadHeaders kl8 = NewRoad(), qlcRoad = NewRoad();
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
Shared& shared() {
  static Shared s;
  return s;
}

void FillRatio(RatioHeaders& r, int n) {
  std::vector<std::string> texts;
  // Both ends are included, giving n + 1 texts: for n 3 they are 0:3, 1:2, 2:1 and 3:0.
  for (int k = 0; k <= n; ++k) texts.push_back(RatioText(n, k));
  r.Big.SubTitle = r.Odd.SubTitle = r.Prime.SubTitle = texts;
}

void FillRoad(RoadHeaders& r, int max, bool twoDigits) {
  // The index is the remainder modulo 3, so the order R0, R1, R2 matters: 3 goes to by[0], 4 to
  // by[1].
  ChartItem* by[3] = {&r.R0, &r.R1, &r.R2};
  for (ChartItem* h : by) h->SubTitle.clear();
  for (int n = 1; n <= max; ++n) {
    by[n % 3]->SubTitle.push_back(twoDigits ? TwoDigit(static_cast<unsigned>(n)) : std::to_string(n));
  }
}

}  // namespace

void ChartItem::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("t");
  w.String(Title);
  if (!SubTitle.empty()) {
    w.Key("s");
    w.BeginArray();
    for (const auto& s : SubTitle) w.String(s);
    w.EndArray();
  }
  if (!Value.empty()) {
    w.Key("v");
    w.BeginArray();
    for (const auto& s : Value) w.String(s);
    w.EndArray();
  }
  FloatMember(w, "w", Width);
  w.Key("l");
  w.Bool(Line);
  // Values other than zero are written, negative ones included, in this order.
  for (auto [key, v] : {std::pair{"ct", ColorText}, {"cs", ColorShape}, {"sp", Shape}}) {
    if (v == 0) continue;
    w.Key(key);
    w.Int(v);
  }
  FloatMember(w, "fs", FontSize);
  if (FontBold) {
    w.Key("fb");
    w.Bool(true);
  }
  if (AllowPre) {
    w.Key("pr");
    w.Bool(true);
  }
  w.EndObject();
}

void Description::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("n");
  w.String(Name);
  w.Key("m");
  w.String(Memo);
  w.Key("t");
  w.String(Tag);
  w.EndObject();
}

std::string FloatText(float v) {
  char buf[32];
  // Without a precision argument to_chars gives the shortest text that round-trips for a float. It
  // adds no terminating zero, so the length comes from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const std::string& TwoDigit(unsigned n) {
  static const auto table = [] {
    std::array<std::string, 100> t;
    for (unsigned i = 0; i < t.size(); ++i) t[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
    return t;
  }();
  // Larger values wrap: 105 gives "05". The reference stays valid because the table is static.
  return table[n % 100];
}

std::string RatioText(int n, int k) { return std::to_string(k) + ":" + std::to_string(n - k); }

ChartItem Div4ChartItem(int k) { return DivChartItem(4, k); }
ChartItem Div5ChartItem(int k) { return DivChartItem(5, k); }
ChartItem Div8ChartItem(int k) { return DivChartItem(8, k); }
ChartItem Div10ChartItem(int k) { return DivChartItem(10, k); }

// The remainder comes first in the parameters but second in the text, so the arguments are swapped
// for Format.
Description Div5Help(int k, int m) { return {Format("除%d余数 - 余%d分布", m, k), "", Format("除%d余数", m)}; }
Description Div5CountHelp(int k, int m) { return {Format("除%d余数 - 余%d个数", m, k), "", Format("除%d余数", m)}; }
Description PxQHelp(int n) { return {Format("前%d", n), Format("赔序 - 前%d", n), "赔序"}; }
Description PxHHelp(int n) { return {Format("后%d", n), Format("赔序 - 后%d", n), "赔序"}; }
Description CxQHelp(int n) { return {Format("前%d", n), Format("场序 - 前%d", n), "场序"}; }
Description CxHHelp(int n) { return {Format("后%d", n), Format("场序 - 后%d", n), "场序"}; }

const RatioHeaders& Ratio3D() { return shared().p3; }
const RatioHeaders& RatioQxc() { return shared().qxc; }
const RatioHeaders& RatioPl5() { return shared().pl5; }
const RatioHeaders& RatioSsq() { return shared().ssq; }
const RatioHeaders& RatioDlt() { return shared().dlt; }
const RatioHeaders& RatioQlc() { return shared().qlc; }
const RatioHeaders& Ratio11x5() { return shared().x11x5; }
const RoadHeaders& RoadKl8() { return shared().kl8; }
const RoadHeaders& RoadQlc() { return shared().qlcRoad; }

void Start() {
  static std::once_flag once;
  // Later calls do nothing, and a caller arriving during the first run waits for it. If a fill
  // throws, the next call repeats them all; that is harmless because the fills replace the lists
  // and do not extend them.
  std::call_once(once, [] {
    auto& s = shared();
    FillRatio(s.p3, 3);
    FillRatio(s.qxc, 7);
    FillRatio(s.pl5, 5);
    FillRatio(s.ssq, 7);
    FillRatio(s.dlt, 7);
    FillRatio(s.qlc, 7);
    FillRatio(s.x11x5, 5);
    FillRoad(s.kl8, 80, false);
    FillRoad(s.qlcRoad, 30, true);
  });
}

}  // namespace tw::filter::help
