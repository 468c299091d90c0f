// ProductData read only to be printed: the data stays the reply's text,
// checked to read as ProductData::UnmarshalJSON reads it, and is written
// from the text as the tree that reading makes would be written. The tree of
// a large reply takes tens of times the text; the text, a table of where its
// containers end and one object's members at a time do not.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/response.h"

namespace dux::sdk {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The number literal's value as the reading holds it (json::ToDouble, which
// rounds what underflows to a zero of its sign); false beyond the double range.
bool LiteralValue(std::string_view lit, double* out) {
  const auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), *out);
  if (ec == std::errc() && ptr == lit.data() + lit.size()) return true;
  json::Value v;
  v.kind = json::Value::Kind::kNumber;
  v.text.assign(lit);
  return json::ToDouble(v, out);
}

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// Just past the string literal whose opening quote is at s[i], in checked
// text: the first quote after it that an odd run of backslashes does not
// escape.
size_t StringEnd(std::string_view s, size_t i) {
  for (;;) {
    i = static_cast<const char*>(std::memchr(s.data() + i + 1, '"', s.size() - i - 1)) - s.data();
    size_t slashes = 0;
    while (s[i - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return i + 1;
  }
}

// The decoded text of the string literal at s[i] (checked text), as the
// reader decodes it: invalid UTF-8 and lone surrogates become U+FFFD.
void DecodeString(std::string_view s, size_t i, size_t end, std::string* out) {
  out->clear();
  size_t pos = i;
  if (json::ReadExactString(s, &pos, out)) return;
  json::Value v;
  (void)json::Parse(s.substr(i, end - i), &v);
  *out = std::move(v.text);
}

}  // namespace

// Where each container of checked text ends, by where it begins. Containers
// open in text order, so the table is sorted by their beginnings.
class DataEnds {
 public:
  // Walks checked text once: records every container and checks every
  // number to lie within the double range.
  bool Scan(std::string_view s) {
    std::vector<uint32_t> open;
    for (size_t i = 0; i < s.size();) {
      const char c = s[i];
      if (c == '"') {
        i = StringEnd(s, i);
      } else if (c == '{' || c == '[') {
        open.push_back(static_cast<uint32_t>(spans_.size()));
        spans_.emplace_back(static_cast<uint32_t>(i), 0);
        ++i;
      } else if (c == '}' || c == ']') {
        spans_[open.back()].second = static_cast<uint32_t>(++i);
        open.pop_back();
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        const size_t begin = i;
        bool exponent = false;
        for (; i < s.size() && IsNumberByte(s[i]); ++i) exponent = exponent || s[i] == 'e' || s[i] == 'E';
        // Without an exponent, fewer than 309 digits stay below the largest double.
        double d;
        if ((exponent || i - begin > 308) && !LiteralValue(s.substr(begin, i - begin), &d)) return false;
      } else {
        ++i;  // white space, a separator or a letter of true, false, null
      }
    }
    return true;
  }

  // Just past the container that begins at s[begin].
  size_t End(size_t begin) const {
    auto it = std::lower_bound(spans_.begin(), spans_.end(), begin,
                               [](const std::pair<uint32_t, uint32_t>& e, size_t b) { return e.first < b; });
    return it->second;
  }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> spans_;
};

namespace {

// Writes {"Value": <data>} as MarshalIndent writes the tree the reading
// makes: objects with their keys in ascending byte order, the last of two
// equal keys kept; numbers as the doubles they are; strings with the
// writer's escaping. Containers are kept on a stack of their own, not as
// call frames, and their members in one pool used as a stack too.
class HeldPrinter {
 public:
  HeldPrinter(std::string_view s, const DataEnds& ends, const std::function<bool(std::string_view)>& sink)
      : s_(s), ends_(ends), sink_(sink) {}

  void Run() {
    buf_.append("{\n  \"Value\": ");
    Value(json::SkipSpace(s_, 0), 1);
    while (!stack_.empty() && ok_) Step();
    buf_.append("\n}");
    Flush();
  }

 private:
  static constexpr size_t kPiece = 64 << 10;

  struct Member {
    size_t key;  // where the key's text begins: in s_, or in keys_ when decoded
    size_t size;
    bool decoded;
    size_t value;  // where the value begins in s_
  };
  struct Frame {
    bool object;
    int depth;
    size_t next;  // arrays: where the next element or the closing bracket is
    size_t members;
    size_t membersEnd;
    size_t keys;  // the length of keys_ before this object's own
    size_t done = 0;
  };

  std::string_view Key(const Member& m) const {
    return m.decoded ? std::string_view(keys_).substr(m.key, m.size) : s_.substr(m.key, m.size);
  }

  void Flush() {
    if (ok_ && !buf_.empty()) ok_ = sink_(buf_);
    buf_.clear();
  }
  void NewLine(int depth) {
    buf_.push_back('\n');
    buf_.append(static_cast<size_t>(depth) * 2, ' ');
    if (buf_.size() >= kPiece) Flush();
  }

  // Just past the value that begins at s_[i].
  size_t ValueEnd(size_t i) const {
    const char c = s_[i];
    if (c == '{' || c == '[') return ends_.End(i);
    if (c == '"') return StringEnd(s_, i);
    while (i < s_.size() && s_[i] != ',' && s_[i] != '}' && s_[i] != ']' && !IsSpace(s_[i])) ++i;
    return i;
  }

  // Whether the literal's text is what the writer writes for its decoded
  // text: nothing to decode, nothing to escape.
  static bool PlainString(std::string_view raw) {
    for (char c : raw) {
      const auto u = static_cast<unsigned char>(c);
      if (u == '\\' || u == '<' || u == '>' || u == '&' || u >= 0x80) return false;
    }
    return true;
  }

  // A scalar is written; a container is opened (or written whole when empty).
  void Value(size_t i, int depth) {
    switch (s_[i]) {
      case '{': return Object(i, depth);
      case '[': {
        const size_t first = json::SkipSpace(s_, i + 1);
        if (s_[first] == ']') {
          buf_.append("[]");
          return;
        }
        buf_.push_back('[');
        stack_.push_back({false, depth, first, 0, 0, 0});
        return;
      }
      case '"': {
        const size_t end = StringEnd(s_, i);
        if (PlainString(s_.substr(i + 1, end - i - 2))) {
          buf_.append(s_.substr(i, end - i));
        } else {
          DecodeString(s_, i, end, &text_);
          json::AppendQuoted(text_, &buf_);
        }
        return;
      }
      case 't': buf_.append("true"); return;
      case 'f': buf_.append("false"); return;
      case 'n': buf_.append("null"); return;
      default: {
        const std::string_view lit = s_.substr(i, ValueEnd(i) - i);
        // A whole number of up to 15 digits is a double exactly, and the
        // writer spells it as it is written here.
        if (lit.size() <= 15 && lit.find_first_of(".eE") == std::string_view::npos) {
          buf_.append(lit);
          return;
        }
        double d = 0;
        LiteralValue(lit, &d);
        json::AppendDouble(d, &buf_);
        return;
      }
    }
  }

  // Gathers the object's members, sorted by key and, among equal keys, in
  // text order, so that the last of them is the one kept.
  void Object(size_t i, int depth) {
    Frame f{true, depth, 0, members_.size(), 0, keys_.size()};
    size_t pos = json::SkipSpace(s_, i + 1);
    while (s_[pos] == '"') {
      const size_t end = StringEnd(s_, pos);
      Member m{pos + 1, end - pos - 2, false, 0};
      if (!PlainString(s_.substr(m.key, m.size))) {
        DecodeString(s_, pos, end, &text_);
        m = {keys_.size(), text_.size(), true, 0};
        keys_.append(text_);
      }
      m.value = json::SkipSpace(s_, json::SkipSpace(s_, end) + 1);  // past the colon
      members_.push_back(m);
      pos = json::SkipSpace(s_, ValueEnd(m.value));
      if (s_[pos] == ',') pos = json::SkipSpace(s_, pos + 1);
    }
    f.membersEnd = members_.size();
    if (f.members == f.membersEnd) {
      buf_.append("{}");
      return;
    }
    std::sort(members_.begin() + static_cast<std::ptrdiff_t>(f.members), members_.end(),
              [this](const Member& a, const Member& b) {
                const int c = Key(a).compare(Key(b));
                return c < 0 || (c == 0 && a.value < b.value);
              });
    buf_.push_back('{');
    stack_.push_back(f);
  }

  // The next member or element of the innermost container, or its close.
  void Step() {
    Frame& f = stack_.back();
    const int depth = f.depth;
    size_t item;
    if (f.object) {
      size_t k = f.members + f.done;
      if (k == f.membersEnd) {
        members_.resize(f.members);
        keys_.resize(f.keys);
        NewLine(depth);
        buf_.push_back('}');
        stack_.pop_back();
        return;
      }
      while (k + 1 < f.membersEnd && Key(members_[k + 1]) == Key(members_[k])) ++k;
      if (f.done > 0) buf_.push_back(',');
      f.done = k + 1 - f.members;
      NewLine(depth + 1);
      json::AppendQuoted(Key(members_[k]), &buf_);
      buf_.append(": ");
      item = members_[k].value;
    } else {
      size_t p = f.next;
      if (s_[p] == ']') {
        NewLine(depth);
        buf_.push_back(']');
        stack_.pop_back();
        return;
      }
      if (s_[p] == ',') {
        buf_.push_back(',');
        p = json::SkipSpace(s_, p + 1);
      }
      item = p;
      f.next = json::SkipSpace(s_, ValueEnd(p));
      NewLine(depth + 1);
    }
    Value(item, depth + 1);  // may add to stack_: f is not used past here
  }

  std::string_view s_;
  const DataEnds& ends_;
  const std::function<bool(std::string_view)>& sink_;
  std::vector<Frame> stack_;
  std::vector<Member> members_;
  std::string keys_;
  std::string text_;
  std::string buf_;
  bool ok_ = true;
};

}  // namespace

bool HoldData(std::shared_ptr<const ReplyText> text, std::string_view data, ProductData* out) {
  // Offsets into the data are kept in 32 bits.
  if (data.size() >= std::numeric_limits<uint32_t>::max() || json::CheckSyntax(data)) return false;
  auto ends = std::make_shared<DataEnds>();
  if (!ends->Scan(data)) return false;
  out->Value = json::Any();
  out->HeldText = std::move(text);
  out->Held = data;
  out->HeldEnds = std::move(ends);
  return true;
}

Err WriteIndented(const ProductData& data, const std::function<bool(std::string_view)>& sink) {
  if (data.HeldText == nullptr || data.HeldEnds == nullptr) return json::WriteIndented(data.ToJSON(), sink);
  HeldPrinter(data.Held, *data.HeldEnds, sink).Run();
  return nullptr;
}

}  // namespace dux::sdk
