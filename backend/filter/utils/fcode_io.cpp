// The text form and the binary form (stored result file) of a set.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <vector>

#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/group_pool.h"
#include "libs/utils/gb18030.h"
#include "libs/utils/trim.h"

namespace tw::filter::utils {

namespace {

constexpr std::size_t kMaxLine = 65536;
constexpr std::size_t kTextBuffer = 4096;
// First byte of a stored file that has a header. Without it ReadFrom takes the first byte as the
// length of the first record, which is how the older headerless form is still read.
constexpr std::uint8_t kMarker = 27;
// The tab is part of the prefix. AddLine and AddStrings trim a line before they test for it, so a
// remark line with nothing after the tab no longer matches and passes as a plain comment.
constexpr std::string_view kRemark = "//REMARK\t";

std::string_view Trim(std::string_view s) { return tw::libs::utils::TrimSpace(s); }

// Reads errno, so it has to be called straight after the failed call, before another library call
// can overwrite the value.
tw::Error OsError(const char* op, const std::string& path) {
  return tw::Errorf("%s %s: %s", op, path.c_str(), std::strerror(errno));
}

tw::Error StreamSink(std::ostream& w, std::string_view s) {
  if (s.empty()) return {};
  if (!w.write(s.data(), static_cast<std::streamsize>(s.size()))) return tw::Error("write failed");
  return {};
}

// A file written through its descriptor, so failures carry the system's reason.
class FdFile {
 public:
  // An open failure is left in fd_ as a negative number, so the caller has to test ok() before
  // Write or Close; both use the descriptor unchecked.
  explicit FdFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);  // text files, not programs
  }
  ~FdFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time, perhaps after the system had given the
  // number to another file.
  FdFile(const FdFile&) = delete;
  FdFile& operator=(const FdFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  // The system may take fewer bytes than offered, so what it took is cut from the front and the
  // rest is offered again. A call interrupted by a signal is repeated, not reported.
  tw::Error Write(std::string_view s) {
    while (!s.empty()) {
      const ssize_t n = ::write(fd_, s.data(), s.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return OsError("write", path_);
      }
      s.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  // A delayed write failure can surface at close, so the result is returned. fd_ is cleared first,
  // which keeps the destructor from closing the number again even when close fails.
  tw::Error Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return OsError("close", path_);
    return {};
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// Decides whether ReadFile decodes from GB18030. The match is case-sensitive, and a last dot
// before the last slash belongs to a directory: in a.b/list the dot at 1 lies before the slash at
// 3, so there is no extension.
bool GbPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string_view ext = std::string_view(path).substr(dot);
  return ext == ".jsm" || ext == ".ymt" || ext == ".zsm";
}

}  // namespace

// ---- text output ----

std::string FCode::GetText(std::size_t i) const { return Code ? Code->String(List.At(i)) : std::string(); }

std::vector<std::string> FCode::Slice() const {
  std::vector<std::string> out;
  if (!Code) return out;
  // A negative Count becomes 0 first; cast directly it would turn into a huge unsigned number, and
  // min would let the whole list through.
  const std::size_t n = std::min(List.size(), static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    if (!List.IsDel(i)) out.push_back(Code->String(List.At(i)));
  }
  return out;
}

// Works on record positions and does not test the deletion marks, unlike Slice. An n of 0 means up
// to the end, and a start past the end or a negative n gives an empty page.
std::vector<std::string> FCode::Page(std::int64_t start, std::int64_t n) const {
  std::vector<std::string> out;
  if (!Code) return out;
  if (start < 0) start = 0;
  const auto count =
      static_cast<std::int64_t>(std::min(List.size(), static_cast<std::size_t>(std::max<std::int64_t>(Count, 0))));
  // Comparing n with count - start avoids the overflow that start + n could have for a huge n.
  // With count 12, start 10 and n 10, 10 > 2 gives end 12.
  const std::int64_t end = (n == 0 || n > count - start) ? count : start + n;
  for (std::int64_t i = start; i < end; ++i) out.push_back(Code->String(List.At(static_cast<std::size_t>(i))));
  return out;
}

std::string FCode::String() const {
  std::string s;
  const auto lines = Slice();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) s += '\n';
    s += lines[i];
  }
  return s;
}

// Gathers lines in buf and hands it to sink whenever it has reached kTextBuffer bytes, so pieces
// end at line ends. The view points into buf, which is cleared next, so a sink has to use or copy
// it before it returns. The first sink error stops the writing.
tw::Error FCode::SaveTo(const std::function<tw::Error(std::string_view)>& sink) const {
  if (!Code) return ErrNotSupportedFormat();
  auto remark = Code->GetRemark();
  if (!remark) return remark.error();
  std::string buf;
  buf.reserve(2 * kTextBuffer);
  if (!remark->empty()) {
    buf += "//REMARK\t";
    buf += *remark;
    buf += '\n';
  }
  const std::size_t n = std::min(List.size(), static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    if (List.IsDel(i)) continue;
    buf += Code->String(List.At(i));
    buf += '\n';
    if (buf.size() >= kTextBuffer) {
      if (auto err = sink(buf)) return err;
      buf.clear();
    }
  }
  return sink(buf);
}

tw::Error FCode::Save(std::ostream& w) const {
  if (auto err = SaveTo([&w](std::string_view s) { return StreamSink(w, s); })) return err;
  // A buffered stream can accept the writes and fail only when the bytes go out, so success is
  // known after the flush.
  if (!w.flush()) return tw::Error("write failed");
  return {};
}

// Builds in a string from GetBuilder and returns a copy, so that the builder can be handed back.
// The error is dropped here; MarshalText reports it.
std::string FCode::Text() const {
  std::string out = GetBuilder();
  (void)SaveTo([&out](std::string_view s) {
    out.append(s);
    return tw::Error();
  });
  std::string text(out);
  PutBuilder(std::move(out));
  return text;
}

tw::Result<std::string> FCode::MarshalText() const {
  std::string out;
  if (auto err = SaveTo([&out](std::string_view s) {
        out.append(s);
        return tw::Error();
      })) {
    return err;
  }
  return out;
}

tw::Error FCode::WriteFile(const std::string& path) const {
  FdFile f(path);
  if (!f.ok()) return OsError("open", path);
  tw::Error err = SaveTo([&f](std::string_view s) { return f.Write(s); });
  // Close runs even after a failed save, and the save's error wins because it came first.
  tw::Error cerr = f.Close();
  return err ? err : cerr;
}

// ---- text input ----

tw::Error FCode::AddLine(std::string_view raw, bool& inBlock) {
  const std::string_view t = Trim(raw);
  if (t.empty()) return {};
  if (t.starts_with("//")) {
    // Comes first, so a remark line inside a comment block still counts.
    if (t.starts_with(kRemark)) {
      if (!Code) return ErrNotSupportedFormat();
      return Code->SetRemark(Trim(t.substr(kRemark.size())));
    }
    return {};
  }
  if (t.starts_with("/*")) {
    inBlock = true;
    return {};
  }
  if (t.ends_with("*/")) {
    inBlock = false;
    return {};
  }
  if (inBlock) return {};
  return AddStr(t);
}

// Splits the input at newlines, chunk by chunk. A line wholly inside a chunk goes to AddLine as a
// view; one that crosses a boundary is gathered in line first. The first failing line ends the
// read, and what earlier lines added stays in the set.
tw::Error FCode::ReadLines(std::istream& r) {
  bool inBlock = false;
  std::string line;
  char chunk[16384];
  bool tooLong = false;
  auto finish = [&](std::string_view l) -> tw::Error {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return AddLine(l, inBlock);
  };
  for (;;) {
    r.read(chunk, sizeof chunk);
    // A short last chunk sets the stream's fail state, but gcount still tells its bytes, so the
    // loop tests the count. The next read then yields 0 and ends it.
    const std::size_t got = static_cast<std::size_t>(r.gcount());
    if (got == 0) break;
    std::string_view c(chunk, got);
    while (!c.empty()) {
      const std::size_t nl = c.find('\n');
      const std::string_view part = c.substr(0, nl);
      // Checked before the append, so line never grows past kMaxLine, even for input without a
      // newline.
      if (line.size() + part.size() > kMaxLine) {
        tooLong = true;
        break;
      }
      if (nl == std::string_view::npos) {
        line.append(part);
        c = {};
      } else {
        if (line.empty()) {
          if (auto err = finish(part)) return err;
        } else {
          line.append(part);
          if (auto err = finish(line)) return err;
          line.clear();
        }
        c.remove_prefix(nl + 1);
      }
    }
    if (tooLong) break;
  }
  if (tooLong) return tw::Errorf("行太长: 超过%zu字节", kMaxLine);
  if (r.bad()) return tw::Error("read failed");
  if (!line.empty()) return finish(line);
  return {};
}

tw::Error FCode::Read(std::istream& r) { return ReadLines(r); }

// Empties the set first, where Read adds to it. A failed load therefore leaves the lines read
// before the error, not the old content.
tw::Error FCode::Load(std::istream& r) {
  Empty();
  return ReadLines(r);
}

tw::Error FCode::LoadString(std::string_view text) {
  std::istringstream in{std::string(text)};
  return Load(in);
}

tw::Error FCode::AddString(std::string_view text) {
  std::istringstream in{std::string(text)};
  return Read(in);
}

tw::Error FCode::ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // Returns before Load empties the set, so a file that cannot be opened leaves the set as it was.
  if (!f) return OsError("open", path);
  if (!GbPath(path)) return Load(f);
  tw::libs::utils::GB18030Dec dec(f);
  tw::Error err = Load(dec);
  if (dec.error()) return dec.error();
  return err;
}

// Takes each element as one line, but tests blocks before comments, so a remark inside a block is
// ignored, unlike in AddLine. Each call starts outside a block.
tw::Error FCode::AddStrings(std::span<const std::string> lines) {
  bool inBlock = false;
  for (const std::string& raw : lines) {
    const std::string_view t = Trim(raw);
    if (t.empty()) continue;
    if (t.starts_with("/*")) {
      inBlock = true;
      continue;
    }
    if (t.ends_with("*/")) {
      inBlock = false;
      continue;
    }
    if (inBlock) continue;
    if (t.starts_with("//")) {
      if (t.starts_with(kRemark)) {
        if (!Code) return ErrNotSupportedFormat();
        if (auto err = Code->SetRemark(Trim(t.substr(kRemark.size())))) return err;
      }
      continue;
    }
    if (auto err = AddStr(t)) return err;
  }
  return {};
}

// ---- binary form ----

namespace {

// The marker, two zero bytes, the remark's length (4 bytes, little-endian)
// and the remark.
tw::Result<std::string> BinHeader(const Code& code) {
  auto remark = code.GetRemark();
  if (!remark) return remark.error();
  if (remark->size() > 0xffffffffu) return tw::Error("remark too long");
  const auto L = static_cast<std::uint32_t>(remark->size());
  std::string h;
  h.reserve(7 + remark->size());
  h.push_back(static_cast<char>(kMarker));
  h.push_back(0);
  h.push_back(0);
  // Lowest byte first: a length of 300 gives 2c 01 00 00.
  for (int k = 0; k < 4; ++k) h.push_back(static_cast<char>((L >> (8 * k)) & 0xff));
  h += *remark;
  return h;
}

}  // namespace

// Returns the number of bytes handed to sink, or 0 with the error even if earlier pieces already
// went out. The header shares the buffer with the first records, so a small set reaches the sink
// as one piece.
std::pair<std::int64_t, tw::Error> FCode::WriteBin(const std::function<tw::Error(std::string_view)>& sink) const {
  if (!Code) return {0, ErrNotSupportedFormat()};
  auto header = BinHeader(*Code);
  if (!header) return {0, header.error()};
  std::string buf = std::move(*header);
  buf.reserve(buf.size() + 65536 + 6 + 255);
  std::int64_t total = 0;
  const std::size_t n = std::min(List.size(), static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
  // Chunks of about 64 KiB whatever the record length.
  const std::size_t step = std::max<std::size_t>(1, 65536 / (6 + static_cast<std::size_t>(List.Stride())));
  for (std::size_t i = 0; i < n; i += step) {
    List.EncodeLive(i, std::min(n, i + step), buf);
    if (buf.size() >= 65536) {
      if (auto err = sink(buf)) return {0, err};
      total += static_cast<std::int64_t>(buf.size());
      buf.clear();
    }
  }
  if (auto err = sink(buf)) return {0, err};
  total += static_cast<std::int64_t>(buf.size());
  return {total, {}};
}

std::pair<std::int64_t, tw::Error> FCode::WriteTo(std::ostream& w) const {
  auto res = WriteBin([&w](std::string_view s) { return StreamSink(w, s); });
  if (!res.second && !w.flush()) return {0, tw::Error("write failed")};
  return res;
}

std::pair<std::int64_t, tw::Error> FCode::WriteTo(std::string& out) const {
  if (!Code) return {0, ErrNotSupportedFormat()};
  auto header = BinHeader(*Code);
  if (!header) return {0, header.error()};
  const std::size_t start = out.size();
  // Marked records count towards this bound although EncodeLive leaves them out, so the
  // reservation may be larger than the result.
  const std::size_t n = std::min(List.size(), static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
  // The whole form in one allocation: growing a string of a hundred
  // megabytes piece by piece copies it over and over.
  out.reserve(start + header->size() + n * (6 + static_cast<std::size_t>(List.Stride())));
  out += *header;
  List.EncodeLive(0, n, out);
  return {static_cast<std::int64_t>(out.size() - start), {}};
}

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// The record ranges that the pieces of the binary form are encoded from.
std::size_t PieceParts(std::size_t records) {
  // A part gets at least 4096 records unless the whole set is smaller; fewer than 8192 records
  // stay in one part.
  const std::size_t parts = static_cast<std::size_t>(Workers()) * kChunksPerWorker;
  return std::max<std::size_t>(1, std::min(parts, records / 4096));
}

}  // namespace

// Gets the length of the stored form without encoding the records, so a caller can size its target
// before WriteBinaryAt.
tw::Result<std::uint64_t> FCode::BinarySize() const {
  if (!Code) return ErrNotSupportedFormat();
  auto header = BinHeader(*Code);
  if (!header) return header.error();
  const std::size_t n = std::min(List.size(), static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
  return static_cast<std::uint64_t>(header->size() + List.LiveBytes(0, n));
}

tw::Result<std::string> FCode::BinaryHeader() const {
  if (!Code) return ErrNotSupportedFormat();
  return BinHeader(*Code);
}

// First measures the parts to learn where each begins, then encodes and writes them independently.
// The calls to write may come from several threads at once and in any order, and the view is valid
// only during the call because the buffer is reused.
tw::Error FCode::WriteBinaryAt(const PieceWrite& write) const {
  if (!Code) return ErrNotSupportedFormat();
  auto header = BinHeader(*Code);
  if (!header) return header.error();
  if (auto err = write(0, *header)) return err;
  const std::size_t n = std::min(List.size(), static_cast<std::size_t>(std::max<std::int64_t>(Count, 0)));
  const std::size_t parts = PieceParts(n);
  // Where each part's bytes start.
  std::vector<std::uint64_t> at(parts + 1, header->size());
  // Bounds of the form n * p / parts leave no gap: 10 records in 3 parts give 0-3, 3-6 and 6-10.
  // Each task fills its own slot, so no lock is needed.
  RunSpread(parts, [&](std::size_t p) { at[p + 1] = List.LiveBytes(n * p / parts, n * (p + 1) / parts); });
  // The running sum turns sizes into offsets: a header of 10 bytes and parts of 40 and 30 give 10,
  // 50 and 80.
  for (std::size_t p = 0; p < parts; ++p) at[p + 1] += at[p];
  std::vector<tw::Error> errors(parts);
  const std::size_t step = std::max<std::size_t>(1, 65536 / (6 + static_cast<std::size_t>(List.Stride())));
  RunSpread(parts, [&](std::size_t p) {
    // One buffer per thread, kept for the next set: no fresh pages to fault in.
    thread_local std::string buf;
    buf.clear();
    // A buffer just below kPieceBytes still takes one more step of about 64 KiB before it is
    // written, hence the extra room.
    buf.reserve(kPieceBytes + 65536 + 6 + 255);
    std::uint64_t offset = at[p];
    const std::size_t to = n * (p + 1) / parts;
    // An error stops only its own part. The others run on, and the error of the lowest-numbered
    // part is returned.
    for (std::size_t i = n * p / parts; i < to && !errors[p]; i += step) {
      List.EncodeLive(i, std::min(to, i + step), buf);
      if (buf.size() >= kPieceBytes || i + step >= to) {
        errors[p] = write(offset, buf);
        offset += buf.size();
        buf.clear();
      }
    }
  });
  for (tw::Error& err : errors) {
    if (err) return err;
  }
  return {};
}

std::pair<std::int64_t, tw::Error> FCode::ReadFrom(std::istream& r) {
  std::string data((std::istreambuf_iterator<char>(r)), std::istreambuf_iterator<char>());
  if (r.bad()) {
    Empty();
    return {0, tw::Error("read failed")};
  }
  return ReadFrom(std::string_view(data));
}

// Empties the set even when the data turns out bad. The count returned covers the header and the
// whole records accepted; those records stay in the set when a later one fails. A failure in the
// header returns 0.
std::pair<std::int64_t, tw::Error> FCode::ReadFrom(std::span<const std::uint8_t> data) {
  Empty();
  if (!Code) return {0, ErrNotSupportedFormat()};
  const std::size_t size = data.size();
  if (size == 0) return {0, ErrEOF()};
  std::size_t pos = 0;
  if (data[0] == kMarker) {
    // A short header reads like a short fixed-size field: nothing of it is
    // the end of the input, part of it an unexpected end.
    if (size < 3) return {0, size == 1 ? ErrEOF() : ErrUnexpectedEOF()};
    if (size < 7) return {0, size == 3 ? ErrEOF() : ErrUnexpectedEOF()};
    const std::uint32_t L = static_cast<std::uint32_t>(data[3]) | (static_cast<std::uint32_t>(data[4]) << 8) |
                            (static_cast<std::uint32_t>(data[5]) << 16) | (static_cast<std::uint32_t>(data[6]) << 24);
    if (L > 0) {
      const std::size_t rest = size - 7;
      if (rest == 0) return {0, ErrEOF()};
      // The stated length is held against the bytes left before the view is made, so a false
      // length such as ff ff ff ff reads nothing past the data.
      if (rest < L) return {0, ErrUnexpectedEOF()};
      const std::string_view remark(reinterpret_cast<const char*>(data.data() + 7), L);
      if (auto err = Code->SetRemark(remark)) return {0, err};
    }
    pos = 7 + static_cast<std::size_t>(L);
  }
  std::int64_t count = static_cast<std::int64_t>(pos);
  // The record count is estimated from the data's real size and the length of a single. The 6
  // attribute bytes also keep the divisor above zero.
  const std::size_t guess = static_cast<std::size_t>(std::max(Code->Len(), 0)) + 6;
  List.Reserve((size - pos) / guess, guess - 6);
  while (pos < size) {
    if (size - pos < 6) return {count, tw::Error("read metadata failed: insufficient bytes")};
    const std::uint8_t* h = data.data() + pos;
    const std::uint8_t len = h[0];
    const BufferMeta m{h[1] == 1, h[2] == 1, h[4], h[5]};
    // Tested before the check for missing bytes, so an impossible length is reported as such even
    // when the data also ends early.
    if (!Code->CheckLen(len, m.IsFs, m.IsBin, m.Style)) {
      return {count, tw::Errorf("号码记录长度不符: 第%lld条记录长%d字节", static_cast<long long>(Count) + 1, len)};
    }
    // A record cut off anywhere, even right after its attributes, is an
    // unexpected end: the file was truncated, not finished.
    if (size - pos - 6 < len) return {count, ErrUnexpectedEOF()};
    List.Append(data.subspan(pos + 6, len), m, h[3] == 1);
    ++Count;
    pos += 6u + len;
    count += 6 + len;
  }
  return {count, {}};
}

}  // namespace tw::filter::utils
