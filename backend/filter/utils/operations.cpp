/*
 * Answers JSON requests that filter, split, merge, sort, draw, test and export sets of codes, and
 * manages their versions and the saved condition trees. Requests that change a set load it, work
 * on it in memory and end in Commit, which stores the result under a new key and has Versioned
 * enter that key in a bucket. Filter can write the stored form while it is still judging codes,
 * and then finishes that stream instead of saving again. Test runs a single code through a tree
 * and stores nothing. Export, backup and settings-file paths pass through ConfinePath before they
 * are used.
 */
#include "backend/filter/utils/operations.h"

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "backend/filter/utils/group.h"
#include "backend/filter/utils/random.h"
#include "backend/lot/his.h"
#include "libs/utils/json/json.h"

namespace tw::filter::utils {

namespace json = boost::json;

namespace {

// The games whose tests read the issue's odds when the request has none.
constexpr lot::ID kOddsGames[] = {17, 18};

// Null stands for three cases alike: a body that is no object, a missing "p", and a "p" that is no
// object. Text and Int accept that null, so their callers need not test it.
const json::object* ParamsOf(const json::value& body) {
  const auto* o = body.if_object();
  if (o == nullptr) return nullptr;
  const auto* p = o->if_contains("p");
  return p == nullptr ? nullptr : p->if_object();
}

// A null object, a missing key and a value of another type all read as the empty string, so a
// caller cannot tell them from an empty value.
std::string Text(const json::object* o, std::string_view key) {
  if (o == nullptr) return {};
  const auto* v = o->if_contains(key);
  return v != nullptr && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Anything that is not a number reads as 0, including digits inside a string; Test has to handle
// that case itself. Fractions are cut off, so 2.9 becomes 2.
std::int64_t Int(const json::object* o, std::string_view key) {
  if (o == nullptr) return 0;
  const auto* v = o->if_contains(key);
  if (v == nullptr) return 0;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<std::int64_t>(v->get_uint64());
  if (v->is_double()) return static_cast<std::int64_t>(v->get_double());
  return 0;
}

// Releases a built tree on every way out.
struct Built {
  // Held by reference, so the root has to be declared before this guard; locals are destroyed in
  // reverse order, and the guard then still finds it alive.
  FilterRoot& root;
  // Stays false until BeforeExecute has succeeded, so that a tree that failed to build gets no
  // AfterExecute.
  bool on = false;
  ~Built() {
    if (on) root.AfterExecute();
  }
};

// The levels a run's request body puts around a saved tree: the body, "p",
// "cn" and some to spare.
constexpr int kRunEnvelopeDepth = 8;

// Uses the parse overload that reports through an error code, so malformed text comes back as an
// error instead of an exception.
tw::Result<json::value> ParseJson(std::string_view text, const json::storage_ptr& arena) {
  json::error_code ec;
  json::parse_options opt;
  opt.max_depth = tw::json::kMaxDepth;
  auto v = json::parse(text, ec, arena, opt);
  if (ec) return tw::Error(ec.message());
  return v;
}

// fmt must take a string and then two long long values in this order; snprintf cannot check a
// format passed in at run time.
std::string Format(const char* fmt, const std::string& base, std::int64_t bets, std::int64_t lines) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, base.c_str(), static_cast<long long>(bets), static_cast<long long>(lines));
  return buf;
}

}  // namespace

// Splits at every separator and demands exactly two parts: "3-5" with "-" gives 3 and 5, while
// "1-2-3" is refused. A negative value therefore cannot be written when the separator is "-".
tw::Result<std::pair<std::int64_t, std::int64_t>> ParseTuple2Int(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> parts;
  // An empty separator would be found at pos again and again without moving on. Taking the text as
  // one part ends in the error below instead.
  if (sep.empty()) {
    parts.push_back(text);
  } else {
    std::size_t pos = 0;
    for (;;) {
      auto at = text.find(sep, pos);
      if (at == std::string_view::npos) {
        parts.push_back(text.substr(pos));
        break;
      }
      parts.push_back(text.substr(pos, at - pos));
      pos = at + sep.size();
    }
  }
  if (parts.size() != 2) {
    return tw::Errorf("格式错误：期望用分隔符'%.*s'分割为2部分，实际得到%d部分", static_cast<int>(sep.size()),
                      sep.data(), static_cast<int>(parts.size()));
  }
  auto parse = [](std::string_view s) -> tw::Result<std::int64_t> {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // The sign is stripped from this copy only; s keeps it, so the messages quote the value as it
    // was written.
    std::string_view digits = s;
    bool neg = false;
    // from_chars does not accept a leading plus, so the sign is taken off by hand and applied at
    // the end.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      neg = digits.front() == '-';
      digits.remove_prefix(1);
    }
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Comes before the range test, so a number that is too long and also has stray characters
    // after it is reported as bad syntax.
    if (digits.empty() || ec == std::errc::invalid_argument || p != digits.data() + digits.size()) {
      return tw::Errorf("strconv.Atoi: parsing \"%.*s\": invalid syntax", static_cast<int>(s.size()), s.data());
    }
    if (ec == std::errc::result_out_of_range) {
      return tw::Errorf("strconv.Atoi: parsing \"%.*s\": value out of range", static_cast<int>(s.size()), s.data());
    }
    return neg ? -v : v;
  };
  auto a = parse(parts[0]);
  if (!a) return tw::Errorf("解析第一个值失败：%s", a.error().message().c_str());
  auto b = parse(parts[1]);
  if (!b) return tw::Errorf("解析第二个值失败：%s", b.error().message().c_str());
  return std::pair{*a, *b};
}

// Saves the set before the version is entered, so a failed save leaves no version pointing at a
// key without data.
tw::Result<std::string> FilterFactory::Commit(const SetPtr& set, std::string_view bucketKey, std::int64_t before) {
  auto key = NewKey();
  if (auto err = SaveFCode(set, key)) return err;
  return Versioned(set, bucketKey, before, key);
}

// For a set whose pieces were already written while it was filtered. Finish receives the full
// binary size to close the file; SaveFCode is not called on this way, so the set is put in the
// cache here.
tw::Result<std::string> FilterFactory::Commit(const SetPtr& set, std::string_view bucketKey, std::int64_t before,
                                              const std::string& key, store::BlobStream& written) {
  auto size = set->BinarySize();
  if (!size) return size.error();
  if (auto err = written.Finish(*size)) return err;
  Cached(set, key);
  return Versioned(set, bucketKey, before, key);
}

// Before is the number of codes ahead of the operation and Count the number left, so a version
// shows what a step removed. The key is moved into the answer only after the bucket has accepted
// it.
tw::Result<std::string> FilterFactory::Versioned(const SetPtr& set, std::string_view bucketKey, std::int64_t before,
                                                 const std::string& key) {
  bucket::Value v;
  v.Key = key;
  v.Before = before;
  v.Count = set->Count;
  v.Update = std::chrono::system_clock::now();
  if (auto added = Bucket->Add(bucketKey, std::move(v), ""); !added) {
    // No version names it: the set would only take up room.
    Discard(key);
    return added.error();
  }
  return key;
}

// The one-letter "m" picks the operation. Any other value, a missing one included, falls through
// to a page of the set's codes. "p" may be absent: Text and Int then yield empty strings and
// zeros, and Filter and Bet refuse it themselves.
tw::Result<json::value> FilterFactory::Run(const json::storage_ptr& arena, const json::value& body) {
  const auto* o = body.if_object();
  const json::value* p = o != nullptr ? o->if_contains("p") : nullptr;
  std::string m = Text(o, "m");
  const json::object* po = p != nullptr ? p->if_object() : nullptr;
  if (m.size() == 1) {
    switch (m[0]) {
      case 'f':
        return Filter(arena, p);
      case 'b':
        return Bet(arena, p);
      case 's':
        return SaveFile(arena, Text(po, "f"), Text(po, "n"));
      case 't':
        return GetFileCode(arena, Text(po, "f"), Text(po, "n"));
      default:
        break;
    }
  }
  auto page = Code(arena, Text(po, "f"), Int(po, "o"), Int(po, "c"), Text(po, "t"));
  if (!page) return page.error();
  return json::value(std::move(*page));
}

// Two orders of work. If the filter has to verify the split set, everything is split first, then
// verified, then run through the tree. Otherwise the unsplit set is verified and the singles are
// judged as they are made, which can also write the result to disk on the way.
tw::Result<json::value> FilterFactory::Filter(const json::storage_ptr& arena, const json::value* params) {
  if (params == nullptr || !params->is_object()) return ErrInvalidFilterParams();
  FilterParams fp;
  if (auto err = fp.Unmarshal(params)) return err;
  FilterRoot root(ID);
  root.SetArena(arena);
  root.SetParams(fp.Root);
  auto src = loadFilterDi(params);
  if (!src) return src.error();
  FCode& set = src->set;
  std::int64_t before = 0;
  std::string key;
  std::unique_ptr<store::BlobStream> stream;  // the set's stored form, when written already
  Built built{root, false};
  if (!filter->VerifiesSet()) {
    // Verified before the split, so that the split singles can pass
    // through the tree as they are made.
    if (auto err = set.SplitCheck()) return err;
    if (auto err = filter->Verify(set, params)) return err;
    if (auto err = root.BeforeExecute(*fp.Cond)) return err;
    built.on = true;
    // The stored form is written while the singles are judged, so the
    // disk works beside the workers instead of after them. Its file is made
    // at the first piece, the header, which comes on this thread before the
    // workers start; a tree that is not written that way makes none.
    bool written = false;
    const FCode::PieceWrite write = [&](std::uint64_t offset, std::string_view bytes) -> tw::Error {
      if (!stream) {
        key = NewKey();
        auto opened = Store->Stream(key);
        if (!opened) return opened.error();
        stream = std::move(*opened);
      }
      return stream->WriteAt(offset, bytes);
    };
    auto singles = root.SplitAndExecute(set, &write, &written);
    if (!singles) return singles.error();
    // The number of singles is taken from the return value because the set itself has been
    // filtered by now.
    before = *singles;
    // A stream that was opened is not necessarily complete. When written is false it is dropped,
    // and the plain Commit below saves the set under a key of its own.
    if (!written) stream.reset();
  } else {
    if (auto err = set.Split()) return err;
    if (auto err = filter->Verify(set, params)) return err;
    // Read before ExecuteMulti, which filters the set in place; afterwards the original number
    // would be gone.
    before = set.Count;
    if (auto err = root.BeforeExecute(*fp.Cond)) return err;
    built.on = true;
    if (auto err = root.ExecuteMulti(set)) return err;
  }
  // The set is moved out of src here. From now on only shared may be used for the codes, while
  // src->record still names the bucket.
  auto shared = std::make_shared<FCode>(std::move(set));
  auto committed = stream ? Commit(shared, src->record.Bucket, before, key, *stream)
                          : Commit(shared, src->record.Bucket, before);
  if (!committed) return committed.error();
  auto out = code(arena, *shared, 0, 10);
  out["ono"] = shared->Count;
  out["key"] = json::string(*committed, arena);
  auto rc = root.Count();
  // "rc" is written in both cases, as null when the root has no counts, so the key is present in
  // every answer.
  out["rc"] = rc ? json::value(std::move(*rc), arena) : json::value(nullptr, arena);
  return json::value(std::move(out));
}

// The way of Filter without a condition tree: load, split, commit. The parameters are still
// unmarshalled, so malformed ones are refused before anything is loaded.
tw::Result<json::value> FilterFactory::Bet(const json::storage_ptr& arena, const json::value* params) {
  if (params == nullptr || !params->is_object()) return ErrInvalidFilterParams();
  FilterParams fp;
  if (auto err = fp.Unmarshal(params)) return err;
  auto src = loadBetDi(params);
  if (!src) return src.error();
  if (auto err = src->set.Split()) return err;
  // Counted after the split, so Before and Count of the new version are equal.
  const std::int64_t before = src->set.Count;
  auto shared = std::make_shared<FCode>(std::move(src->set));
  auto key = Commit(shared, src->record.Bucket, before);
  if (!key) return key.error();
  auto out = code(arena, *shared, 0, 10);
  out["ono"] = shared->Count;
  out["key"] = json::string(*key, arena);
  return json::value(std::move(out));
}

tw::Result<json::value> FilterFactory::Test(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidTestParams();
  const std::string co = Text(p, "co");
  auto codec = filter->NewCode().Code;
  if (!codec) return ErrNotSupportedFormat();
  // The code is read before the tree is fetched, so a bad code is refused without touching the
  // saved settings or the odds.
  auto one = codec->NewDs(co);
  if (!one) return one.error();

  json::value tree;
  // A tree sent in "pp" wins over the one saved under "id". An explicit null counts as not sent.
  if (const auto* pp = p->if_contains("pp"); pp != nullptr && !pp->is_null()) {
    tree = json::value(*pp, arena);
  } else {
    auto saved = Settings->Get(Text(p, "id"));
    if (!saved) return saved.error();
    auto parsed = ParseJson(*saved, arena);
    if (!parsed) return parsed.error();
    tree = std::move(*parsed);
  }

  // Builds the parameters in the shape FilterParams reads, with the tree under "cn", so a test
  // goes through the same Unmarshal and BeforeExecute as a real run.
  json::object req(arena);
  const json::value* ss = p->if_contains("ss");
  req["ss"] = ss != nullptr ? json::value(*ss, arena) : json::value(nullptr, arena);
  req["co"] = json::string(co, arena);
  if (std::find(std::begin(kOddsGames), std::end(kOddsGames), ID) != std::end(kOddsGames)) {
    if (const auto* od = p->if_contains("od"); od != nullptr) {
      req["od"] = json::value(*od, arena);
    } else {
      // The issue may arrive as a number or as text. Int yields 0 for text, so its digits are read
      // here; if there are none, from_chars leaves the 0 in place.
      std::int64_t issue = Int(p, "ss");
      if (issue == 0 && ss != nullptr && ss->is_string()) {
        std::string_view s = ss->get_string();
        std::from_chars(s.data(), s.data() + s.size(), issue);
      }
      // Issue 123 is looked up as "123_1.o".
      auto key = std::to_string(issue) + "_1.o";
      auto odds = lot::ReadSideStore(lot::Registry(), ID, key);
      if (!odds) return odds.error();
      // A missing entry and an empty one are treated alike: the test stops instead of running
      // without odds.
      if (!*odds || (*odds)->empty()) return tw::Errorf("%lld 赔率数据加载失败", static_cast<long long>(issue));
      req["od"] = json::string(**odds, arena);
    }
  }
  req["cn"] = std::move(tree);
  json::value reqv(std::move(req), arena);

  FilterParams fp;
  if (auto err = fp.Unmarshal(&reqv)) return err;
  FilterRoot root(ID);
  root.SetArena(arena);
  root.SetParams(fp.Root);
  if (auto err = root.BeforeExecute(*fp.Cond)) return err;
  // Declared only after BeforeExecute has succeeded, so it can start switched on. It releases the
  // tree on both returns below.
  Built built{root, true};
  auto verdict = root.Debug(*one);
  // Without a result object the answer is null. With one, "k" is added only when the code passed,
  // so its absence means a refusal.
  if (!verdict.Object) return json::value(nullptr, arena);
  if (verdict.Passed) (*verdict.Object)["k"] = true;
  return json::value(std::move(*verdict.Object), arena);
}

// Draws a new set instead of loading one. The bucket comes straight from the request's "key", as
// there is no source record to take it from.
tw::Result<json::value> FilterFactory::Random(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidFileParams();
  Randomizer r;
  if (auto err = r.Unmarshal(p->if_contains("r"))) return err;
  FCode set = filter->NewCode();
  if (auto err = set.Random(r)) return err;
  const std::int64_t before = set.Count;
  auto shared = std::make_shared<FCode>(std::move(set));
  auto key = Commit(shared, Text(p, "key"), before);
  if (!key) return key.error();
  json::object out(arena);
  out["key"] = json::string(*key, arena);
  return json::value(std::move(out));
}

namespace {

// The frame shared by Split, Merge and the two sorts: load the source, apply op in place, commit,
// answer with the new key. op returns an empty error on success; on failure nothing is committed
// and the source's version stays the current one.
template <class Op>
tw::Result<json::value> ChangeSource(FilterFactory& f, const json::storage_ptr& arena, const json::value& body,
                                     Op op) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidFileParams();
  // at() cannot throw here, because ParamsOf has just found "p" in the body.
  const json::value& pv = body.as_object().at("p");
  auto src = f.loadFilterDi(&pv);
  if (!src) return src.error();
  if (auto err = op(src->set)) return err;
  auto shared = std::make_shared<FCode>(std::move(src->set));
  auto key = f.CommitSet(shared, src->record.Bucket);
  if (!key) return key.error();
  json::object out(arena);
  out["key"] = json::string(*key, arena);
  return json::value(std::move(out));
}

}  // namespace

tw::Result<std::string> FilterFactory::CommitSet(const SetPtr& set, std::string_view bucketKey) {
  // Passes the present count as Before too, so the version shows no codes as removed. After a
  // merge or split that is the count of the result, not of the source.
  return Commit(set, bucketKey, set->Count);
}

tw::Result<json::value> FilterFactory::Split(const json::storage_ptr& arena, const json::value& body) {
  return ChangeSource(*this, arena, body, [](FCode& s) { return s.Split(); });
}

tw::Result<json::value> FilterFactory::Merge(const json::storage_ptr& arena, const json::value& body) {
  return ChangeSource(*this, arena, body, [](FCode& s) {
    // Merge of the set returns nothing, so the empty error reports success to ChangeSource.
    s.Merge();
    return tw::Error();
  });
}

tw::Result<json::value> FilterFactory::FilterSortByString(const json::storage_ptr& arena, const json::value& body,
                                                          bool asc) {
  return ChangeSource(*this, arena, body, [asc](FCode& s) {
    s.Flush();
    s.Sort(asc ? ByAsc : ByDesc);
    return tw::Error();
  });
}

tw::Result<json::value> FilterFactory::FilterSortByCount(const json::storage_ptr& arena, const json::value& body,
                                                         bool asc) {
  return ChangeSource(*this, arena, body, [asc](FCode& s) {
    s.Flush();
    // These comparators are built for each call because they need the set's codec; ByAsc and
    // ByDesc compare without one.
    s.Sort(asc ? byCountAsc(s.Code) : byCountDesc(s.Code));
    return tw::Error();
  });
}

// Writes one text file per bet count, not one for the whole set. The map is ordered, so the files
// and the paths in the answer come with ascending counts. If one group fails, files written before
// it stay.
tw::Result<json::value> FilterFactory::MergeSave(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidFileParams();
  auto src = loadFilterDi(&body.as_object().at("p"));
  if (!src) return src.error();
  FCode& set = src->set;
  std::map<std::int64_t, FCode> groups;
  set.Loop([&](const ByteBuffer& r) {
    // Records marked as deleted are still visited by Loop and must be left out of the files.
    if (r.IsDel) return;
    auto n = set.Code->Count(r);
    auto it = groups.find(n);
    // Looked up first, so that an empty set is created only when a count turns up for the first
    // time.
    if (it == groups.end()) it = groups.emplace(n, set.New()).first;
    it->second.Add(r);
  });
  const std::string folder = Text(p, "path");
  const std::string base = Text(p, "file");
  json::array out(arena);
  for (auto& [bets, g] : groups) {
    // With "a" as base, 3 lines of 20 bets each go to "a_20注_3行.txt".
    const auto name = Format("%s_%lld注_%lld行.txt", base, bets, g.Count);
    // The joined path is confined, not the folder alone: with std::filesystem an absolute name
    // would replace the folder altogether.
    auto target = ConfinePath((std::filesystem::path(folder) / name).string());
    if (!target) return target.error();
    std::error_code ec;
    if (std::filesystem::exists(*target, ec)) {
      const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
      // The backup is named after the resolved target, beside it, and is
      // confined like it: "file" may carry ".." parts of its own.
      std::string bak = std::filesystem::path(*target).filename().string();
      // Four is the length of ".txt". The ending is taken off and put back after the time stamp,
      // so "a.txt" becomes "a_bak_", the seconds and ".txt".
      if (bak.ends_with(".txt")) bak.resize(bak.size() - 4);
      bak += "_bak_" + std::to_string(static_cast<long long>(now)) + ".txt";
      auto moved = ConfinePath((std::filesystem::path(*target).parent_path() / bak).string());
      if (!moved) return moved.error();
      // The old file is moved aside before the new one is written. If that fails the method
      // returns, and the old content has not been overwritten.
      std::filesystem::rename(*target, *moved, ec);
      if (ec) return tw::Error(ec.message());
      out.emplace_back(json::string("💡 旧文件改名:" + *moved, arena));
    }
    if (auto err = g.WriteFile(*target)) return err;
    out.emplace_back(json::string(*target, arena));
  }
  return json::value(std::move(out));
}

tw::Result<json::value> FilterFactory::Open(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidFileParams();
  auto src = loadFilterDi(&body.as_object().at("p"));
  if (!src) return src.error();
  auto out = code(arena, src->set, 0, 10);
  // Nothing was changed, so no version is made and the answer carries the key of the record that
  // was loaded.
  out["key"] = json::string(src->record.FileName, arena);
  return json::value(std::move(out));
}

// Runs a tree over a set the caller already holds and filters it in place. Loading, splitting,
// verifying and committing are left to the caller.
tw::Error FilterFactory::FilterFile(const json::value* params, FCode& set, const json::storage_ptr& arena) {
  if (params == nullptr || !params->is_object()) return ErrInvalidFilterParams();
  FilterParams fp;
  if (auto err = fp.Unmarshal(params)) return err;
  FilterRoot root(ID);
  root.SetArena(arena);
  root.SetParams(fp.Root);
  if (auto err = root.BeforeExecute(*fp.Cond)) return err;
  Built built{root, true};
  return root.ExecuteMulti(set);
}

tw::Result<json::value> FilterFactory::SaveFile(const json::storage_ptr& arena, std::string_view key,
                                                std::string_view path) {
  auto set = File(key);
  if (!set) return set.error();
  auto target = ConfinePath(path);
  if (!target) return target.error();
  if (auto err = (*set)->WriteFile(*target)) return err;
  json::object out(arena);
  // Answers with the path as the request wrote it, not with the resolved one.
  out["file"] = json::string(path, arena);
  return json::value(std::move(out));
}

tw::Result<json::value> FilterFactory::GetFileCode(const json::storage_ptr& arena, std::string_view key,
                                                   std::string_view name) {
  auto set = File(key);
  if (!set) return set.error();
  json::object out(arena);
  // The name is only echoed; the codes are found by key.
  out["f"] = json::string(name, arena);
  out["v"] = json::string((*set)->Text(), arena);
  return json::value(std::move(out));
}

// ---- buckets ----

tw::Result<json::value> FilterFactory::BucketAdd(const json::storage_ptr& arena, const json::value& body) {
  // Enters a set that already has a key: "id" names the set, "key" the bucket. The count is taken
  // from the request and not worked out from the set.
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  bucket::Value v;
  v.Key = Text(p, "id");
  v.Count = Int(p, "no");
  v.Before = 0;
  v.Update = std::chrono::system_clock::now();
  auto item = Bucket->Add(Text(p, "key"), std::move(v), Text(p, "t"));
  if (!item) return item.error();
  return bucket::ToJson(*item, arena);
}

tw::Result<json::value> FilterFactory::BucketUndo(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  auto v = Bucket->Undo(Text(p, "key"));
  if (!v) return v.error();
  return bucket::ToJson(*v, arena);
}

tw::Result<json::value> FilterFactory::BucketRedo(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  auto v = Bucket->Redo(Text(p, "key"));
  if (!v) return v.error();
  return bucket::ToJson(*v, arena);
}

tw::Result<json::value> FilterFactory::BucketReName(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  if (auto err = Bucket->ReName(Text(p, "key"), Text(p, "t"))) return err;
  return json::value(true, arena);
}

tw::Result<json::value> FilterFactory::BucketDelete(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  const auto key = Text(p, "key");
  // The versions' sets leave the store with the bucket; the cache must not
  // keep answering for them.
  if (auto items = Bucket->Query(); items) {
    for (const auto& it : *items) {
      if (it.Key != key) continue;
      if (it.Current) RemoveCacheCode(it.Current->Key);
      for (const auto& v : it.Undo) RemoveCacheCode(v.Key);
      for (const auto& v : it.Redo) RemoveCacheCode(v.Key);
    }
  }
  if (auto err = Bucket->Delete(key)) return err;
  return json::value(true, arena);
}

tw::Result<json::value> FilterFactory::BucketQuery(const json::storage_ptr& arena) {
  auto items = Bucket->Query();
  if (!items) return items.error();
  json::array out(arena);
  for (const auto& it : *items) out.push_back(bucket::ToJson(it, arena));
  return json::value(std::move(out));
}

// ---- saved settings ----

tw::Result<json::value> FilterFactory::SettingsAdd(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  const std::string v = Text(p, "v");
  // A tree is run inside a request body a few levels deep: what is saved
  // must leave room for that, or it could be saved but never run.
  {
    json::parse_options opt;
    opt.max_depth = tw::json::kMaxDepth - kRunEnvelopeDepth;
    json::error_code ec;
    // The parse serves only to measure the depth: its value is dropped, and too_deep is the one
    // error acted on.
    json::parse(v, ec, {}, opt);
    if (ec == json::error::too_deep) return tw::Errorf("过滤条件嵌套过深(最多%d层)", static_cast<int>(opt.max_depth));
  }
  auto item = Settings->Put(Text(p, "k"), v, Text(p, "t"));
  if (!item) return item.error();
  return settings::ToJson(*item, arena);
}

tw::Result<json::value> FilterFactory::SettingsReName(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  if (auto err = Settings->ReName(Text(p, "k"), Text(p, "t"))) return err;
  return json::value(true, arena);
}

tw::Result<json::value> FilterFactory::SettingsGet(const json::storage_ptr& arena, const json::value& body) {
  const json::object* p = ParamsOf(body);
  if (p == nullptr) return ErrInvalidParams();
  const auto k = Text(p, "k");
  const auto f = Text(p, "f");
  std::string text;
  // "k" wins when both are given. The file named by "f" is read only if "k" is empty; with
  // neither, the lookup runs with an empty key.
  if (f.empty() || !k.empty()) {
    auto saved = Settings->Get(k);
    if (!saved) return saved.error();
    text = std::move(*saved);
  } else {
    auto path = ConfinePath(f);
    if (!path) return path.error();
    // Binary mode keeps the bytes as they are on disk.
    std::ifstream in(*path, std::ios::binary);
    // The message quotes the path from the request, so the resolved location does not show.
    if (!in) return tw::Errorf("open %s: no such file or directory", f.c_str());
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  // Both sources are parsed here, so a damaged text gives a parse error rather than raw content.
  return ParseJson(text, arena);
}

// Lists the saved settings and, if the request names a folder, every ".json" file below it at any
// depth.
tw::Result<json::value> FilterFactory::SettingsQuery(const json::storage_ptr& arena, const json::value& body) {
  auto items = Settings->Query();
  if (!items) return items.error();
  const std::string folder = Text(ParamsOf(body), "path");
  if (!folder.empty()) {
    auto root = ConfinePath(folder);
    if (!root) return root.error();
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(*root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      // Kept apart from ec, which the loop condition reads: trouble with a single entry then does
      // not end the walk.
      std::error_code tec;
      if (it->is_directory(tec)) continue;
      const auto name = it->path().filename().string();
      // The length test comes first, because size() - 5 would wrap for shorter names. The ending
      // is compared with case.
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
      settings::Item item;
      // The part below the resolved root is joined to the folder as the request gave it, so File
      // can be sent back as "f" to SettingsGet, which confines it again.
      item.File = (fs::path(folder) / fs::relative(it->path(), *root, tec)).string();
      item.Caption = name;
      items->push_back(std::move(item));
    }
  }
  // Sorted once both sources are in the list, so files and saved settings are ordered together.
  settings::Sort(*items);
  json::array out(arena);
  for (const auto& it : *items) out.push_back(settings::ToJson(it, arena));
  return json::value(std::move(out));
}

}  // namespace tw::filter::utils
