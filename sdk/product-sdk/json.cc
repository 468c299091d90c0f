#include "product-sdk/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "product-sdk/strconv.h"

namespace dux::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Deeper documents are refused rather than risking the stack of whoever walks
// the tree afterwards.
constexpr size_t kMaxDepth = 10000;

// The size of the pieces streamed output is handed over in.
constexpr size_t kPiece = 64 << 10;

// The length of the well-formed UTF-8 sequence at p, or 0 when the byte at p
// does not start one, so each bad byte can be replaced on its own.
size_t Utf8Len(const unsigned char* p, size_t n) {
  if (p[0] < 0x80) return 1;
  char32_t rune;
  size_t width;
  return DecodeRune(std::string_view(reinterpret_cast<const char*>(p), n), &rune, &width) ? width : 0;
}

void AppendUtf8(uint32_t r, std::string* out) {
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// The offending byte as the decoder this mirrors shows it: 'x', '\n', '\x01',
// and a byte above 0x7F as the Latin-1 character of that value.
std::string QuoteChar(unsigned char c) {
  if (c == '\'') return R"('\'')";
  if (c == '"') return R"('"')";
  std::string s = "'";
  switch (c) {
    case '\a': s += "\\a"; break;
    case '\b': s += "\\b"; break;
    case '\f': s += "\\f"; break;
    case '\n': s += "\\n"; break;
    case '\r': s += "\\r"; break;
    case '\t': s += "\\t"; break;
    case '\v': s += "\\v"; break;
    case '\\': s += "\\\\"; break;
    default:
      if (c < 0x20 || c == 0x7F) {
        s += "\\x";
        s += kHex[c >> 4];
        s += kHex[c & 0xF];
      } else if (c < 0x80) {
        s += static_cast<char>(c);
      } else if (c < 0xA1 || c == 0xAD) {
        // Not printable as Latin-1 text.
        s += "\\u00";
        s += kHex[c >> 4];
        s += kHex[c & 0xF];
      } else {
        AppendUtf8(c, &s);
      }
  }
  s += '\'';
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One strict pass over JSON text. With a target it builds the tree; without
// one it only checks the syntax (raw values, Indent). Containers are tracked
// on an explicit stack so hostile nesting cannot exhaust the call stack.
class Parser {
 public:
  explicit Parser(std::string_view src) : s_(src) {}

  /// Reads the string literal whose opening quote is at *pos, and moves
  /// *pos past it.
  Err StringAt(size_t* pos, std::string* out, bool* repaired) {
    pos_ = *pos;
    Err err = String(out, repaired);
    *pos = pos_;
    return err;
  }

  Err Run(Value* root) {
    Value* slot = root;  // where the next value goes; null when only checking
    for (;;) {
      SkipSpace();
      if (AtEnd()) return Eof();
      const char c = s_[pos_];
      const size_t begin = pos_;
      if (c == '{' || c == '[') {
        if (stack_.size() >= kMaxDepth) return Bad(c, "exceeded max depth");
        if (slot != nullptr) {
          slot->kind = c == '{' ? Value::Kind::kObject : Value::Kind::kArray;
          slot->begin = begin;
        }
        ++pos_;
        stack_.push_back({c == '{', slot});
        SkipSpace();
        if (AtEnd()) return Eof();
        if (c == '{') {
          if (s_[pos_] != '}') {
            if (Err err = StartMember(&slot)) return err;
            continue;
          }
        } else if (s_[pos_] != ']') {
          slot = NewItem();
          continue;
        }
        ++pos_;
        Close();
      } else {
        if (Err err = Scalar(slot)) return err;
        if (slot != nullptr) {
          slot->begin = begin;
          slot->end = pos_;
        }
      }
      // After a complete value: close containers until one wants more.
      for (;;) {
        SkipSpace();
        if (stack_.empty()) {
          if (!AtEnd()) return Bad(s_[pos_], "after top-level value");
          return nullptr;
        }
        if (AtEnd()) return Eof();
        const char d = s_[pos_];
        const bool object = stack_.back().object;
        if (d == ',') {
          ++pos_;
          if (object) {
            SkipSpace();
            if (AtEnd()) return Eof();
            if (Err err = StartMember(&slot)) return err;
          } else {
            slot = NewItem();
          }
          break;
        }
        if (d == (object ? '}' : ']')) {
          ++pos_;
          Close();
          continue;
        }
        return Bad(d, object ? "after object key:value pair" : "after array element");
      }
    }
  }

 private:
  struct Frame {
    bool object;
    Value* node;
  };

  bool AtEnd() const { return pos_ >= s_.size(); }
  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
  // Inside a number or a literal the end of input counts as a space, which is
  // what makes "tru" an invalid character rather than a short input.
  unsigned char Peek() const { return AtEnd() ? ' ' : static_cast<unsigned char>(s_[pos_]); }

  static Err Eof() { return Errorf("unexpected end of JSON input"); }
  static Err Bad(char c, const char* context) {
    return Errorf("invalid character " + QuoteChar(static_cast<unsigned char>(c)) + " " + context);
  }

  Value* NewItem() {
    Value* parent = stack_.back().node;
    if (parent == nullptr) return nullptr;
    parent->items.emplace_back();
    return &parent->items.back();
  }

  void Close() {
    if (Value* node = stack_.back().node) node->end = pos_;
    stack_.pop_back();
  }

  // At the start of a member: key, colon, and the slot for its value.
  Err StartMember(Value** slot) {
    if (s_[pos_] != '"') return Bad(s_[pos_], "looking for beginning of object key string");
    Value* parent = stack_.back().node;
    std::string key;
    if (Err err = String(parent != nullptr ? &key : nullptr, parent != nullptr ? &parent->repaired : nullptr)) {
      return err;
    }
    SkipSpace();
    if (AtEnd()) return Eof();
    if (s_[pos_] != ':') return Bad(s_[pos_], "after object key");
    ++pos_;
    if (parent == nullptr) {
      *slot = nullptr;
    } else {
      parent->members.emplace_back(std::move(key), Value());
      *slot = &parent->members.back().second;
    }
    return nullptr;
  }

  Err Scalar(Value* slot) {
    const char c = s_[pos_];
    if (c == '"') {
      if (slot != nullptr) slot->kind = Value::Kind::kString;
      return String(slot != nullptr ? &slot->text : nullptr, slot != nullptr ? &slot->repaired : nullptr);
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t begin = pos_;
      if (Err err = Number()) return err;
      if (slot != nullptr) {
        slot->kind = Value::Kind::kNumber;
        slot->text.assign(s_.substr(begin, pos_ - begin));
      }
      return nullptr;
    }
    if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      for (size_t i = 1; i < word.size(); ++i) {
        ++pos_;
        if (Peek() != static_cast<unsigned char>(word[i])) {
          return Errorf("invalid character " + QuoteChar(Peek()) + " in literal " + std::string(word) + " (expecting " +
                        QuoteChar(word[i]) + ")");
        }
      }
      ++pos_;
      if (slot != nullptr) {
        slot->kind = c == 'n' ? Value::Kind::kNull : Value::Kind::kBool;
        slot->boolean = c == 't';
      }
      return nullptr;
    }
    return Bad(c, "looking for beginning of value");
  }

  Err Number() {
    auto digit = [this] { return Peek() >= '0' && Peek() <= '9'; };
    auto digits = [&] {
      while (digit()) ++pos_;
    };
    if (Peek() == '-') ++pos_;
    if (Peek() == '0') {
      ++pos_;
    } else if (digit()) {
      digits();
    } else {
      return Bad(Peek(), "in numeric literal");
    }
    if (Peek() == '.') {
      ++pos_;
      if (!digit()) return Bad(Peek(), "after decimal point in numeric literal");
      digits();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      if (!digit()) return Bad(Peek(), "in exponent of numeric literal");
      digits();
    }
    return nullptr;
  }

  int Hex4(size_t at) const {
    if (at + 4 > s_.size()) return -1;
    int v = 0;
    for (size_t i = 0; i < 4; ++i) {
      const int h = HexValue(s_[at + i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  // pos_ at the opening quote; out and repaired may be null (check only).
  // Invalid UTF-8 and lone surrogates become U+FFFD and set *repaired.
  Err String(std::string* out, bool* repaired) {
    ++pos_;
    for (;;) {
      const size_t run = pos_;
      while (pos_ < s_.size()) {
        const unsigned char c = s_[pos_];
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++pos_;
      }
      if (out != nullptr) out->append(s_.data() + run, pos_ - run);
      if (AtEnd()) return Eof();
      const unsigned char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return nullptr;
      }
      if (c < 0x20) return Bad(c, "in string literal");
      if (c >= 0x80) {
        const size_t n = Utf8Len(reinterpret_cast<const unsigned char*>(s_.data()) + pos_, s_.size() - pos_);
        if (n == 0 && repaired != nullptr) *repaired = true;
        if (out != nullptr) {
          if (n == 0) {
            AppendUtf8(kReplacement, out);
          } else {
            out->append(s_.data() + pos_, n);
          }
        }
        pos_ += n == 0 ? 1 : n;
        continue;
      }
      // A backslash.
      ++pos_;
      if (AtEnd()) return Eof();
      const char e = s_[pos_];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return Bad(e, "in string escape code");
      }
      if (e != 'u') {
        if (out != nullptr) out->push_back(plain);
        ++pos_;
        continue;
      }
      ++pos_;
      for (size_t i = 0; i < 4; ++i) {
        if (pos_ + i >= s_.size()) return Eof();
        if (HexValue(s_[pos_ + i]) < 0) return Bad(s_[pos_ + i], "in \\u hexadecimal character escape");
      }
      uint32_t r = static_cast<uint32_t>(Hex4(pos_));
      pos_ += 4;
      if (r >= 0xD800 && r < 0xE000) {
        // Only a high surrogate followed by an escaped low one makes a pair;
        // anything else leaves the following escape to stand on its own.
        int low = -1;
        if (r < 0xDC00 && pos_ + 6 <= s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
          low = Hex4(pos_ + 2);
        }
        if (low >= 0xDC00 && low < 0xE000) {
          r = 0x10000 + ((r - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
          pos_ += 6;
        } else {
          r = kReplacement;
          if (repaired != nullptr) *repaired = true;
        }
      }
      if (out != nullptr) AppendUtf8(r, out);
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
};

Err Check(std::string_view src) { return Parser(src).Run(nullptr); }

// ---------------------------------------------------------------------------
// Writing helpers

// The shortest digits that read back as the same value (a float keeps its
// own, shorter digits), laid out as the JSON writers of the common libraries
// do: fixed notation for 1e-6 <= |x| < 1e21, exponent notation outside it
// with the exponent's leading zero dropped (1e-7, 1e+21). to_chars in fixed
// notation will not do: it is shortest in length only, so a large whole
// number would come out as its exact expansion (634928541848491264) rather
// than as the shortest digits padded with zeros (634928541848491300).
template <typename T>
void AppendNumber(T x, std::string* out) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const std::string_view text(buf, r.ptr - buf);  // [-]d[.ddd]e(+|-)dd[d]
  const size_t e = text.find('e');
  std::string_view exp = text.substr(e + 2);
  const T a = std::fabs(x);
  if (a != 0 && (a < T(1e-6) || a >= T(1e21))) {
    out->append(text.substr(0, e + 2));
    if (exp.size() == 2 && exp[0] == '0') exp.remove_prefix(1);
    out->append(exp);
    return;
  }
  std::string_view mantissa = text.substr(0, e);
  if (mantissa[0] == '-') {
    out->push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits(1, mantissa[0]);
  if (mantissa.size() > 2) digits.append(mantissa.substr(2));  // after the point
  int exp10 = 0;
  for (char c : exp) exp10 = exp10 * 10 + (c - '0');
  if (text[e + 1] == '-') exp10 = -exp10;
  // Digits before the decimal point; -5 to 21 in fixed notation.
  const int point = exp10 + 1;
  const size_t n = digits.size();
  if (point <= 0) {
    out->append("0.");
    out->append(static_cast<size_t>(-point), '0');
    out->append(digits);
  } else if (static_cast<size_t>(point) >= n) {
    out->append(digits);
    out->append(static_cast<size_t>(point) - n, '0');
  } else {
    out->append(digits, 0, static_cast<size_t>(point));
    out->push_back('.');
    out->append(digits, static_cast<size_t>(point));
  }
}

Err Unsupported(double d) {
  const char* name = std::isnan(d) ? "NaN" : d > 0 ? "+Inf" : "-Inf";
  return Errorf(std::string("json: unsupported value: ") + name);
}

// Appends the string literal (checked) at src[i] as written, but for < > &
// and U+2028/9, which are escaped: they are unsafe in HTML and in
// JavaScript source. Returns just past the literal.
size_t AppendHtmlSafe(std::string_view src, size_t i, std::string* out) {
  out->push_back('"');
  for (++i;; ++i) {
    const char c = src[i];
    if (c == '\\') {
      // An escape is kept as written; its second character cannot end the string.
      out->push_back(c);
      out->push_back(src[++i]);
      continue;
    }
    if (c == '"') {
      out->push_back(c);
      return i + 1;
    }
    if (c == '<' || c == '>' || c == '&') {
      out->append("\\u00");
      out->push_back(kHex[static_cast<unsigned char>(c) >> 4]);
      out->push_back(kHex[c & 0xF]);
      continue;
    }
    if (c == '\xE2' && i + 2 < src.size() && src[i + 1] == '\x80' && (src[i + 2] == '\xA8' || src[i + 2] == '\xA9')) {
      out->append(src[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      i += 2;
      continue;
    }
    out->push_back(c);
  }
}

// Whether the node itself cannot be written (its children aside): a number
// the writer refuses or raw text that is not JSON. *err, when given, takes
// the error.
bool NodeFails(const Any& v, Err* err = nullptr) {
  switch (v.kind()) {
    case Any::Kind::kDouble:
    case Any::Kind::kFloat: {
      const double d = v.kind() == Any::Kind::kDouble ? v.double_value() : v.float_value();
      if (std::isfinite(d)) return false;
      if (err != nullptr) *err = Unsupported(d);
      return true;
    }
    case Any::Kind::kRaw: {
      if (v.text().empty()) return false;
      Err bad = Check(v.text());
      if (bad == nullptr) return false;
      if (err != nullptr) *err = Wrap("json: error calling MarshalJSON for type json.RawMessage: ", bad);
      return true;
    }
    default: return false;
  }
}

// Hands the nodes of the tree to visit in the order they are written, a
// member's value after its key has gone to key, and each container's end to
// close(object); visit says false to stop the walk. An object's members go in
// the order added, a map's sorted by key. Containers are walked with an
// explicit stack: trees read from input may be as deep as the reader allows.
template <class Visit, class Key, class Close>
void WalkInWritingOrder(const Any& root, Visit visit, Key key, Close close) {
  using Member = std::pair<std::string, Any>;
  struct Frame {
    const Any* node;
    size_t next;
    std::vector<const Member*> order;  // objects only
  };
  std::vector<Frame> stack;
  const Any* cur = &root;
  while (cur != nullptr) {
    if (!visit(*cur)) return;
    if (cur->kind() == Any::Kind::kArray) {
      stack.push_back({cur, 0, {}});
    } else if (cur->kind() == Any::Kind::kObject) {
      Frame f{cur, 0, {}};
      f.order.reserve(cur->members().size());
      for (const Member& m : cur->members()) f.order.push_back(&m);
      if (cur->sorted()) {
        std::stable_sort(f.order.begin(), f.order.end(),
                         [](const Member* a, const Member* b) { return a->first < b->first; });
      }
      stack.push_back(std::move(f));
    }
    cur = nullptr;
    while (cur == nullptr && !stack.empty()) {
      Frame& f = stack.back();
      const bool object = f.node->kind() == Any::Kind::kObject;
      if (f.next == (object ? f.order.size() : f.node->items().size())) {
        stack.pop_back();
        close(object);
        continue;
      }
      if (object) {
        const Member* m = f.order[f.next];
        key(m->first);
        cur = &m->second;
      } else {
        cur = &f.node->items()[f.next];
      }
      ++f.next;
    }
  }
}

// The error of the first node, in writing order, that cannot be written;
// null when every node can.
Err FirstBadNode(const Any& root) {
  // Nearly every tree writes: a plain look at each node, in no order and
  // without sorting any map's members, settles that cheaply.
  std::vector<const Any*> pending = {&root};
  bool bad = false;
  while (!pending.empty() && !bad) {
    const Any* node = pending.back();
    pending.pop_back();
    bad = NodeFails(*node);
    for (const Any& item : node->items()) pending.push_back(&item);
    for (const auto& member : node->members()) pending.push_back(&member.second);
  }
  if (!bad) return nullptr;
  Err err;
  WalkInWritingOrder(
      root, [&err](const Any& node) { return !NodeFails(node, &err); }, [](const std::string&) {}, [](bool) {});
  return err;
}

// Numbers too large for a double saturate, too small ones round to zero, as
// strtod does; which one it is follows from the decimal exponent.
bool OverflowsUp(std::string_view lit) {
  size_t i = lit[0] == '-' ? 1 : 0;
  long long exp10 = 0;
  bool seen = false;
  for (; i < lit.size() && lit[i] >= '0' && lit[i] <= '9'; ++i) {
    if (lit[i] != '0') seen = true;
    if (seen) ++exp10;
  }
  if (!seen && i < lit.size() && lit[i] == '.') {
    for (++i; i < lit.size() && lit[i] == '0'; ++i) --exp10;
  }
  const size_t e = lit.find_first_of("eE");
  if (e != std::string_view::npos) {
    size_t j = e + 1;
    const bool neg = lit[j] == '-';
    if (lit[j] == '+' || lit[j] == '-') ++j;
    long long x = 0;
    for (; j < lit.size(); ++j) x = std::min<long long>(x * 10 + (lit[j] - '0'), 1LL << 40);
    exp10 += neg ? -x : x;
  }
  return exp10 > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

namespace {

// Copies a tree without one call frame per level: each node takes the
// source's own fields (shallow, which leaves the children alone), then its
// children are sized and copied from a work list. A vector is sized once,
// so the places handed out stay put.
template <class T, class Shallow, class Items, class Members>
void CopyTree(const T& src, T* dst, Shallow shallow, Items items, Members members) {
  std::vector<std::pair<const T*, T*>> pending = {{&src, dst}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    shallow(*from, to);
    const auto& from_items = items(*from);
    auto& to_items = items(*to);
    to_items.clear();
    to_items.resize(from_items.size());
    for (size_t i = 0; i < from_items.size(); ++i) pending.emplace_back(&from_items[i], &to_items[i]);
    const auto& from_members = members(*from);
    auto& to_members = members(*to);
    to_members.clear();
    to_members.resize(from_members.size());
    for (size_t i = 0; i < from_members.size(); ++i) {
      to_members[i].first = from_members[i].first;
      pending.emplace_back(&from_members[i].second, &to_members[i].second);
    }
  }
}

// Tears a tree down without one call frame per level and without taking
// memory: a destructor may run because memory has run out. The walk keeps
// its place in the dying nodes themselves: it goes down through each node's
// last child, leaving the parent in the child's `up` field (one the dying
// node no longer needs), drops a last child once it is childless, and climbs
// back once a node has none left.
template <class T, class Items, class Members, class Up>
void DestroyTree(T* root, Items items, Members members, Up up) {
  T* node = root;
  for (;;) {
    auto& node_items = items(*node);
    auto& node_members = members(*node);
    T* child = nullptr;
    if (!node_items.empty()) {
      child = &node_items.back();
    } else if (!node_members.empty()) {
      child = &node_members.back().second;
    }
    if (child == nullptr) {
      if (node == root) return;
      node = reinterpret_cast<T*>(static_cast<uintptr_t>(up(*node)));
    } else if (items(*child).empty() && members(*child).empty()) {
      if (!node_items.empty()) {
        node_items.pop_back();
      } else {
        node_members.pop_back();
      }
    } else {
      up(*child) = reinterpret_cast<uintptr_t>(node);
      node = child;
    }
  }
}

void CopyValue(const Value& src, Value* dst) {
  CopyTree(
      src, dst,
      [](const Value& from, Value* to) {
        to->kind = from.kind;
        to->boolean = from.boolean;
        to->text = from.text;
        to->repaired = from.repaired;
        to->begin = from.begin;
        to->end = from.end;
      },
      [](auto& v) -> auto& { return v.items; }, [](auto& v) -> auto& { return v.members; });
}

}  // namespace

Value::Value() = default;
Value::Value(const Value& other) { CopyValue(other, this); }
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value& other) {
  if (this != &other) *this = Value(other);
  return *this;
}
Value& Value::operator=(Value&&) noexcept = default;

Value::~Value() {
  static_assert(sizeof(Value::begin) >= sizeof(uintptr_t));
  DestroyTree(
      this, [](auto& v) -> auto& { return v.items; }, [](auto& v) -> auto& { return v.members; },
      [](auto& v) -> auto& { return v.begin; });
}

const Value* Value::Find(std::string_view key) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Err Parse(std::string_view source, Value* out) {
  Value root;
  if (Err err = Parser(source).Run(&root)) return err;
  *out = std::move(root);
  return nullptr;
}

Err CheckSyntax(std::string_view source) { return Check(source); }

size_t SkipValue(std::string_view s, size_t pos) {
  auto skipString = [&](size_t at) {
    for (++at; s[at] != '"'; at += s[at] == '\\' ? 2 : 1) {
    }
    return at + 1;
  };
  if (s[pos] == '"') return skipString(pos);
  if (s[pos] != '{' && s[pos] != '[') {
    while (pos < s.size() && std::string_view(",}] \t\n\r").find(s[pos]) == std::string_view::npos) ++pos;
    return pos;
  }
  size_t depth = 0;
  do {
    const char c = s[pos];
    if (c == '"') {
      pos = skipString(pos);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++pos;
  } while (depth > 0);
  return pos;
}

size_t SkipSpace(std::string_view s, size_t pos) {
  while (pos < s.size() && IsSpace(s[pos])) ++pos;
  return pos;
}

bool EachElement(std::string_view array, const std::function<bool(std::string_view element)>& each) {
  for (size_t i = SkipSpace(array, 1); array[i] != ']';) {
    const size_t end = SkipValue(array, i);
    if (!each(array.substr(i, end - i))) return false;
    i = SkipSpace(array, end);
    if (array[i] == ',') i = SkipSpace(array, i + 1);
  }
  return true;
}

bool ReadExactString(std::string_view source, size_t* pos, std::string* out) {
  if (*pos >= source.size() || source[*pos] != '"') return false;
  bool repaired = false;
  return Parser(source).StringAt(pos, out, &repaired) == nullptr && !repaired;
}

bool HasRepairedText(const Value& v) {
  std::vector<const Value*> pending = {&v};
  while (!pending.empty()) {
    const Value* node = pending.back();
    pending.pop_back();
    if (node->repaired) return true;
    for (const Value& item : node->items) pending.push_back(&item);
    for (const auto& member : node->members) pending.push_back(&member.second);
  }
  return false;
}

namespace {

// A number written as an integer literal (none of `refused` in it) that T
// holds exactly.
template <class T>
bool toInteger(const Value& v, const char* refused, T* out) {
  if (v.kind != Value::Kind::kNumber || v.text.find_first_of(refused) != std::string::npos) return false;
  const char* end = v.text.data() + v.text.size();
  T x = 0;
  auto r = std::from_chars(v.text.data(), end, x);
  if (r.ec != std::errc() || r.ptr != end) return false;
  *out = x;
  return true;
}

}  // namespace

bool ToInt64(const Value& v, int64_t* out) { return toInteger(v, ".eE", out); }

bool ToUint64(const Value& v, uint64_t* out) { return toInteger(v, ".eE-", out); }

bool ToDouble(const Value& v, double* out) {
  if (v.kind != Value::Kind::kNumber || v.text.empty()) return false;
  const char* end = v.text.data() + v.text.size();
  double x = 0;
  auto r = std::from_chars(v.text.data(), end, x);
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow is not an error; it is a zero of the literal's sign.
    if (OverflowsUp(v.text)) return false;
    x = v.text[0] == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  *out = x;
  return true;
}

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::kNull: return "null";
    case Value::Kind::kBool: return "bool";
    case Value::Kind::kNumber: return "number";
    case Value::Kind::kString: return "string";
    case Value::Kind::kArray: return "array";
    case Value::Kind::kObject: return "object";
  }
  return "null";
}

Err UnmarshalTypeError(std::string_view what, std::string_view target) {
  return Errorf("json: cannot unmarshal " + std::string(what) + " into " + std::string(target));
}

// ---------------------------------------------------------------------------
// Writing

template <class T>
Any Any::Holding(Kind kind, T Any::*member, T value) {
  Any a(kind);
  a.*member = std::move(value);
  return a;
}

Any Any::Bool(bool b) { return Holding(Kind::kBool, &Any::bool_, b); }
Any Any::Int(int64_t i) { return Holding(Kind::kInt, &Any::int_, i); }
Any Any::Uint(uint64_t u) { return Holding(Kind::kUint, &Any::uint_, u); }
Any Any::Double(double d) { return Holding(Kind::kDouble, &Any::double_, d); }
Any Any::Float(float f) { return Holding(Kind::kFloat, &Any::float_, f); }
Any Any::String(std::string s) { return Holding(Kind::kString, &Any::text_, std::move(s)); }
Any Any::Raw(std::string json_text) { return Holding(Kind::kRaw, &Any::text_, std::move(json_text)); }
Any Any::Array() { return Any(Kind::kArray); }
Any Any::Map() { return Any(Kind::kObject, true); }
Any Any::Struct() { return Any(Kind::kObject); }

Any StringArray(const std::vector<std::string>& items) { return ArrayOf(items, Any::String); }

Any IntArray(const std::vector<int64_t>& items) { return ArrayOf(items, Any::Int); }

Any& Any::Push(Any v) {
  if (kind_ == Kind::kNull) kind_ = Kind::kArray;
  items_.push_back(std::move(v));
  return *this;
}

Any& Any::Set(std::string key, Any v) {
  if (kind_ == Kind::kNull) kind_ = Kind::kObject;
  if (sorted_) {
    for (auto& m : members_) {
      if (m.first == key) {
        m.second = std::move(v);
        return *this;
      }
    }
  }
  members_.emplace_back(std::move(key), std::move(v));
  return *this;
}

Any& Any::SetText(std::string key, const std::optional<std::string>& v) {
  return v ? Set(std::move(key), String(*v)) : *this;
}

Any& Any::SetInt(std::string key, std::optional<int64_t> v) { return v ? Set(std::move(key), Int(*v)) : *this; }

Any& Any::SetUint(std::string key, std::optional<uint64_t> v) { return v ? Set(std::move(key), Uint(*v)) : *this; }

Any& Any::SetBool(std::string key, std::optional<bool> v) { return v ? Set(std::move(key), Bool(*v)) : *this; }

Any& Any::SetNonEmpty(std::string key, const std::string& v) {
  return v.empty() ? *this : Set(std::move(key), String(v));
}

Any& Any::SetNonEmpty(std::string key, const std::vector<std::string>& v) {
  return v.empty() ? *this : Set(std::move(key), StringArray(v));
}

Any& Any::SetNonEmpty(std::string key, const std::vector<int64_t>& v) {
  return v.empty() ? *this : Set(std::move(key), IntArray(v));
}

Any& Any::SetNonZero(std::string key, int64_t v) { return v == 0 ? *this : Set(std::move(key), Int(v)); }

Any& Any::SetNonNull(std::string key, const Any& v) { return v.kind() == Kind::kNull ? *this : Set(std::move(key), v); }

Any::Any(const Any& other) {
  CopyTree(
      other, this,
      [](const Any& from, Any* to) {
        to->kind_ = from.kind_;
        to->sorted_ = from.sorted_;
        to->bool_ = from.bool_;
        to->int_ = from.int_;
        to->uint_ = from.uint_;
        to->double_ = from.double_;
        to->float_ = from.float_;
        to->text_ = from.text_;
      },
      [](auto& v) -> auto& { return v.items(); }, [](auto& v) -> auto& { return v.members(); });
}

Any& Any::operator=(const Any& other) {
  if (this != &other) *this = Any(other);
  return *this;
}

Any::~Any() {
  static_assert(sizeof(Any::uint_) >= sizeof(uintptr_t));
  DestroyTree(
      this, [](auto& v) -> auto& { return v.items_; }, [](auto& v) -> auto& { return v.members_; },
      [](auto& v) -> auto& { return v.uint_; });
}

const Any* Any::Find(std::string_view key) const {
  for (const auto& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

void AppendDouble(double d, std::string* out) { AppendNumber(d, out); }
void AppendFloat(float f, std::string* out) { AppendNumber(f, out); }

void AppendQuoted(std::string_view s, std::string* out) {
  out->push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      out->append(s.data() + start, i - start);
      out->push_back('\\');
      switch (c) {
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case '\b': out->push_back('b'); break;
        case '\f': out->push_back('f'); break;
        case '\n': out->push_back('n'); break;
        case '\r': out->push_back('r'); break;
        case '\t': out->push_back('t'); break;
        default:
          out->append("u00");
          out->push_back(kHex[c >> 4]);
          out->push_back(kHex[c & 0xF]);
      }
      start = ++i;
      continue;
    }
    const size_t len = Utf8Len(p + i, n - i);
    if (len == 0) {
      out->append(s.data() + start, i - start);
      out->append("\\ufffd");
      start = ++i;
      continue;
    }
    if (len == 3 && c == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9)) {
      out->append(s.data() + start, i - start);
      out->append(p[i + 2] == 0xA8 ? "\\u2028" : "\\u2029");
      start = i += 3;
      continue;
    }
    i += len;
  }
  out->append(s.data() + start, n - start);
  out->push_back('"');
}

namespace {

// Writes the tree in the layout into *out, which a failure leaves untouched.
Err PrintInto(const Any& v, Printer::Layout layout, std::string* out) {
  std::string buf;
  Printer p(&buf, 0, layout);
  if (Err err = Print(v, &p)) return err;
  *out = std::move(buf);
  return nullptr;
}

}  // namespace

Err Marshal(const Any& v, std::string* out) { return PrintInto(v, Printer::kCompact, out); }

Err MarshalIndent(const Any& v, std::string* out) { return PrintInto(v, Printer::kIndented, out); }

Err WriteIndented(const Any& v, const std::function<bool(std::string_view)>& sink) {
  Printer p(sink);
  if (Err err = Print(v, &p)) return err;
  p.Flush();
  return nullptr;
}

Err Indent(std::string_view src, std::string* out) {
  if (Err err = Check(src)) return err;
  std::string buf;
  Printer p(&buf);
  PrintText(src, TextRules{.strings = TextRules::kAsWritten}, &p);
  *out = std::move(buf);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Printing

Printer::Printer(std::string* out, int depth, Layout layout) : buf_(out), depth_(depth), compact_(layout == kCompact) {}

Printer::Printer(const std::function<bool(std::string_view)>& sink, int depth, Pieces pieces)
    : buf_(&own_), sink_(&sink), pieces_(pieces), depth_(depth) {}

void Printer::Line(int depth) {
  if (compact_) return;
  buf_->push_back('\n');
  buf_->append(static_cast<size_t>(depth) * 2, ' ');
  if (pieces_ == kAtLineEnds && sink_ != nullptr && buf_->size() >= kPiece) Flush();
}

void Printer::Place() {
  if (keyed_) {
    keyed_ = false;
    return;
  }
  if (open_ == 0) return;
  if (!first_) buf_->push_back(',');
  first_ = false;
  Line(depth_);
}

std::string& Printer::Scalar() {
  Place();
  return *buf_;
}

void Printer::Open(char bracket) {
  Scalar().push_back(bracket);
  ++open_;
  ++depth_;
  first_ = true;
}

void Printer::Close(char bracket) {
  --open_;
  --depth_;
  if (!first_) Line(depth_);
  buf_->push_back(bracket);
  first_ = false;
}

void Printer::BeginObject() { Open('{'); }
void Printer::BeginArray() { Open('['); }
void Printer::EndObject() { Close('}'); }
void Printer::EndArray() { Close(']'); }

void Printer::Colon() {
  buf_->append(compact_ ? std::string_view(":") : std::string_view(": "));
  keyed_ = true;
}

void Printer::Key(std::string_view name) {
  AppendQuoted(name, &Scalar());
  Colon();
}

void Printer::KeyLiteral(std::string_view literal) {
  Scalar().append(literal);
  Colon();
}

void Printer::Int(int64_t i) {
  char tmp[24];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, i);
  Scalar().append(tmp, r.ptr);
}

void Printer::Uint(uint64_t u) {
  char tmp[24];
  const auto r = std::to_chars(tmp, tmp + sizeof tmp, u);
  Scalar().append(tmp, r.ptr);
}

void Printer::Double(double d) { AppendNumber(d, &Scalar()); }

void Printer::Float(float f) { AppendNumber(f, &Scalar()); }

void Printer::String(std::string_view s) { AppendQuoted(s, &Scalar()); }

bool Printer::Flush() {
  if (sink_ == nullptr) return ok_;
  if (ok_ && !buf_->empty()) ok_ = (*sink_)(*buf_);
  buf_->clear();
  return ok_;
}

Err Print(const Any& root, Printer* p) {
  // A failure is found before anything is written.
  if (Err err = FirstBadNode(root)) return err;
  WalkInWritingOrder(
      root,
      [p](const Any& node) {
        switch (node.kind()) {
          case Any::Kind::kNull: p->Null(); break;
          case Any::Kind::kBool: p->Bool(node.boolean()); break;
          case Any::Kind::kInt: p->Int(node.int_value()); break;
          case Any::Kind::kUint: p->Uint(node.uint_value()); break;
          case Any::Kind::kDouble: p->Double(node.double_value()); break;
          case Any::Kind::kFloat: p->Float(node.float_value()); break;
          case Any::Kind::kString: p->String(node.text()); break;
          case Any::Kind::kRaw:
            if (node.text().empty()) {
              p->Null();
            } else {
              PrintText(node.text(), TextRules{.strings = TextRules::kHtmlSafe}, p);
            }
            break;
          case Any::Kind::kArray: p->BeginArray(); break;
          case Any::Kind::kObject: p->BeginObject(); break;
        }
        return p->ok();
      },
      [p](const std::string& key) { p->Key(key); },
      [p](bool object) {
        if (object) {
          p->EndObject();
        } else {
          p->EndArray();
        }
      });
  return nullptr;
}

const char* ContainerEnds::End(const char* begin) const {
  const auto at = static_cast<uint32_t>(begin - base_);
  auto it = std::lower_bound(ends_.begin(), ends_.end(), at,
                             [](const std::pair<uint32_t, uint32_t>& e, uint32_t b) { return e.first < b; });
  return base_ + it->second;
}

namespace {

// Just past the string literal whose opening quote is at s[i], in checked
// text: the first quote after it that an odd run of backslashes does not
// escape.
size_t StringEnd(std::string_view s, size_t i) {
  for (;;) {
    i = static_cast<size_t>(static_cast<const char*>(std::memchr(s.data() + i + 1, '"', s.size() - i - 1)) - s.data());
    size_t slashes = 0;
    while (s[i - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return i + 1;
  }
}

// Whether a string literal's inner text is what the writer writes for its
// decoded text: nothing to decode, nothing to escape.
bool PlainString(std::string_view raw) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  for (size_t i = 0, n = raw.size(); i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c == '\\' || c == '<' || c == '>' || c == '&') return false;
      ++i;
      continue;
    }
    const size_t len = Utf8Len(p + i, n - i);
    if (len == 0 || (len == 3 && c == 0xE2 && p[i + 1] == 0x80 && (p[i + 2] == 0xA8 || p[i + 2] == 0xA9))) {
      return false;
    }
    i += len;
  }
  return true;
}

// The decoded text of the string literal s[i, end) of checked text, as the
// reader decodes it (repairing).
void DecodeLiteral(std::string_view s, size_t i, size_t end, std::string* out) {
  out->clear();
  bool repaired = false;
  size_t at = 0;
  (void)Parser(s.substr(i, end - i)).StringAt(&at, out, &repaired);
}

// The value of a number literal of checked text as the reader holds it:
// what underflows is a zero of its sign.
double LiteralDouble(std::string_view lit) {
  double d = 0;
  const auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), d);
  if (ec == std::errc() && ptr == lit.data() + lit.size()) return d;
  Value v;
  v.kind = Value::Kind::kNumber;
  v.text.assign(lit);
  d = 0;
  ToDouble(v, &d);
  return d;
}

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// The walk of PrintText. Containers are kept on a stack of their own, not
// as call frames, and the members of sorted objects in one pool used as a
// stack too.
class TextPrinter {
 public:
  TextPrinter(std::string_view s, const TextRules& rules, Printer* p, const ContainerEnds* ends)
      : s_(s), rules_(rules), p_(p), ends_(ends) {}

  void Run() {
    Value(SkipSpace(s_, 0));
    while (!stack_.empty() && p_->ok()) Step();
  }

 private:
  struct Member {
    size_t key;  // where the key's text begins: in s_, or in keys_ when decoded
    size_t size;
    bool decoded;
    size_t value;  // where the value begins in s_
  };
  struct Frame {
    bool object;
    bool sorted;
    size_t end;  // sorted objects: just past the object
    size_t members;
    size_t membersEnd;
    size_t keys;  // the length of keys_ before this object's own
    size_t done;
  };

  std::string_view Key(const Member& m) const {
    return m.decoded ? std::string_view(keys_).substr(m.key, m.size) : s_.substr(m.key, m.size);
  }

  size_t ScalarEnd(size_t i) const {
    while (i < s_.size() && s_[i] != ',' && s_[i] != '}' && s_[i] != ']' && !IsSpace(s_[i])) ++i;
    return i;
  }

  // Just past the value that begins at s_[i].
  size_t ValueEnd(size_t i) const {
    const char c = s_[i];
    if (c == '{' || c == '[') {
      return ends_ != nullptr ? static_cast<size_t>(ends_->End(s_.data() + i) - s_.data()) : SkipValue(s_, i);
    }
    if (c == '"') return StringEnd(s_, i);
    return ScalarEnd(i);
  }

  // The string literal at s_[i] as the rules write it; pos_ goes past it.
  void StringValue(size_t i, bool key) {
    const size_t end = StringEnd(s_, i);
    pos_ = end;
    const std::string_view literal = s_.substr(i, end - i);
    switch (rules_.strings) {
      case TextRules::kAsWritten: break;
      case TextRules::kHtmlSafe:
        text_.clear();
        AppendHtmlSafe(s_, i, &text_);
        key ? p_->KeyLiteral(text_) : p_->Literal(text_);
        return;
      case TextRules::kDecoded:
        if (PlainString(literal.substr(1, literal.size() - 2))) break;
        DecodeLiteral(s_, i, end, &text_);
        key ? p_->Key(text_) : p_->String(text_);
        return;
    }
    key ? p_->KeyLiteral(literal) : p_->Literal(literal);
  }

  // A scalar is written; a container is opened.
  void Value(size_t i) {
    switch (s_[i]) {
      case '{':
        if (rules_.sorted) return SortedObject(i);
        p_->BeginObject();
        stack_.push_back({true, false, 0, 0, 0, 0, 0});
        pos_ = i + 1;
        return;
      case '[':
        p_->BeginArray();
        stack_.push_back({false, false, 0, 0, 0, 0, 0});
        pos_ = i + 1;
        return;
      case '"': return StringValue(i, false);
      case 't': pos_ = i + 4; return p_->Literal("true");
      case 'f': pos_ = i + 5; return p_->Literal("false");
      case 'n': pos_ = i + 4; return p_->Literal("null");
      default: {
        size_t end = i;
        while (end < s_.size() && IsNumberByte(s_[end])) ++end;
        pos_ = end;
        const std::string_view lit = s_.substr(i, end - i);
        // A whole number of up to 15 digits is a double exactly, and the
        // writer spells it as it is written.
        if (!rules_.doubles || (lit.size() <= 15 && lit.find_first_of(".eE") == std::string_view::npos)) {
          return p_->Literal(lit);
        }
        return p_->Double(LiteralDouble(lit));
      }
    }
  }

  // Gathers the object's members, sorted by key and, among equal keys, in
  // text order, so that the last of them is the one kept.
  void SortedObject(size_t i) {
    Frame f{true, true, 0, members_.size(), 0, keys_.size(), 0};
    size_t pos = SkipSpace(s_, i + 1);
    while (s_[pos] == '"') {
      const size_t end = StringEnd(s_, pos);
      Member m{pos + 1, end - pos - 2, false, 0};
      if (!PlainString(s_.substr(m.key, m.size))) {
        DecodeLiteral(s_, pos, end, &text_);
        m = {keys_.size(), text_.size(), true, 0};
        keys_.append(text_);
      }
      m.value = SkipSpace(s_, SkipSpace(s_, end) + 1);  // past the colon
      members_.push_back(m);
      pos = SkipSpace(s_, ValueEnd(m.value));
      if (s_[pos] == ',') pos = SkipSpace(s_, pos + 1);
    }
    f.end = pos + 1;
    f.membersEnd = members_.size();
    std::sort(members_.begin() + static_cast<std::ptrdiff_t>(f.members), members_.end(),
              [this](const Member& a, const Member& b) {
                const int c = Key(a).compare(Key(b));
                return c < 0 || (c == 0 && a.value < b.value);
              });
    p_->BeginObject();
    stack_.push_back(f);
  }

  // The next member or element of the innermost container, or its close.
  void Step() {
    Frame& f = stack_.back();
    if (f.sorted) {
      size_t k = f.members + f.done;
      if (k == f.membersEnd) {
        pos_ = f.end;
        members_.resize(f.members);
        keys_.resize(f.keys);
        stack_.pop_back();
        return p_->EndObject();
      }
      while (k + 1 < f.membersEnd && Key(members_[k + 1]) == Key(members_[k])) ++k;
      f.done = k + 1 - f.members;
      p_->Key(Key(members_[k]));
      return Value(members_[k].value);  // may add to stack_: f is not used past here
    }
    size_t i = SkipSpace(s_, pos_);
    if (s_[i] == '}' || s_[i] == ']') {
      pos_ = i + 1;
      const bool object = f.object;
      stack_.pop_back();
      return object ? p_->EndObject() : p_->EndArray();
    }
    if (s_[i] == ',') i = SkipSpace(s_, i + 1);
    if (f.object) {
      StringValue(i, true);
      i = SkipSpace(s_, SkipSpace(s_, pos_) + 1);  // past the colon
    }
    Value(i);
  }

  std::string_view s_;
  const TextRules& rules_;
  Printer* p_;
  const ContainerEnds* ends_;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::vector<Member> members_;
  std::string keys_;
  std::string text_;
};

}  // namespace

void PrintText(std::string_view text, const TextRules& rules, Printer* p, const ContainerEnds* ends) {
  TextPrinter(text, rules, p, ends).Run();
}

namespace {

// A decimal number as the value 0.d1d2...dn x 10^exp, its digits without
// leading or trailing zeros; zero has no digits and no sign.
struct Decimal {
  bool negative = false;
  std::string digits;
  long long exp = 0;

  bool operator==(const Decimal&) const = default;
};

// Reads a JSON number literal or a number the writer wrote ("1e+21").
Decimal ReadDecimal(std::string_view lit) {
  auto digit = [&lit](size_t i) { return i < lit.size() && lit[i] >= '0' && lit[i] <= '9'; };
  Decimal d;
  size_t i = 0;
  if (i < lit.size() && lit[i] == '-') {
    d.negative = true;
    ++i;
  }
  long long point = 0;  // digits before the decimal point, leading zeros not counted
  for (; digit(i); ++i) {
    if (d.digits.empty() && lit[i] == '0') continue;
    d.digits.push_back(lit[i]);
    ++point;
  }
  if (i < lit.size() && lit[i] == '.') {
    for (++i; digit(i); ++i) {
      if (d.digits.empty() && lit[i] == '0') {
        --point;
        continue;
      }
      d.digits.push_back(lit[i]);
    }
  }
  long long exp10 = 0;
  if (i < lit.size() && (lit[i] == 'e' || lit[i] == 'E')) {
    ++i;
    const bool neg = i < lit.size() && lit[i] == '-';
    if (i < lit.size() && (lit[i] == '+' || lit[i] == '-')) ++i;
    // Saturated far beyond any double, so a silly exponent cannot overflow.
    for (; digit(i); ++i) exp10 = std::min<long long>(exp10 * 10 + (lit[i] - '0'), 1LL << 40);
    if (neg) exp10 = -exp10;
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) return Decimal{};
  d.exp = point + exp10;
  return d;
}

// A number of a tree read at the value written (Numbers::kAsWritten).
Any NumberAsWritten(const Value& v) {
  double d = 0;
  if (ToDouble(v, &d)) {
    std::string shortest;
    AppendNumber(d, &shortest);
    if (ReadDecimal(shortest) == ReadDecimal(v.text)) return Any::Double(d);
  }
  // A number literal is JSON text of its own, written back as it stands.
  return Any::Raw(v.text);
}

// Converts a scalar into *dst, or makes *dst an empty container sized for
// the children and returns true.
bool StartAny(const Value& v, Numbers numbers, Any* dst) {
  switch (v.kind) {
    case Value::Kind::kNull: *dst = Any(); return false;
    case Value::Kind::kBool: *dst = Any::Bool(v.boolean); return false;
    case Value::Kind::kNumber: {
      if (numbers == Numbers::kAsWritten) {
        *dst = NumberAsWritten(v);
        return false;
      }
      double d = 0;
      if (!ToDouble(v, &d)) {
        // Only a literal beyond the double range fails here; it saturates
        // like strtod, and writing it later reports the unsupported value.
        d = v.text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      }
      *dst = Any::Double(d);
      return false;
    }
    case Value::Kind::kString: *dst = Any::String(v.text); return false;
    case Value::Kind::kArray:
      *dst = Any::Array();
      dst->items().reserve(v.items.size());
      return true;
    case Value::Kind::kObject:
      *dst = Any::Map();
      dst->members().reserve(v.members.size());
      return true;
  }
  return false;
}

}  // namespace

Any ToAny(const Value& v, Numbers numbers) {
  struct Frame {
    const Value* src;
    Any* dst;  // stays valid: its parent's storage was reserved up front
    size_t next;
    std::vector<size_t> keep;  // objects: the members that survive, last duplicate wins
  };
  Any root;
  std::vector<Frame> stack;
  auto start = [&stack, numbers](const Value& src, Any* dst) {
    if (!StartAny(src, numbers, dst)) return;
    Frame f{&src, dst, 0, {}};
    if (src.is_object()) {
      // The map is written sorted, so only which duplicate wins matters.
      const auto& members = src.members;
      f.keep.reserve(members.size());
      if (members.size() <= 16) {
        for (size_t i = 0; i < members.size(); ++i) {
          bool later = false;
          for (size_t j = i + 1; j < members.size() && !later; ++j) later = members[j].first == members[i].first;
          if (!later) f.keep.push_back(i);
        }
      } else {
        std::unordered_map<std::string_view, size_t> last;
        last.reserve(members.size());
        for (size_t i = 0; i < members.size(); ++i) last[members[i].first] = i;
        for (size_t i = 0; i < members.size(); ++i) {
          if (last[members[i].first] == i) f.keep.push_back(i);
        }
      }
    }
    stack.push_back(std::move(f));
  };
  start(v, &root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    const bool object = f.src->is_object();
    if (f.next == (object ? f.keep.size() : f.src->items.size())) {
      stack.pop_back();
      continue;
    }
    if (object) {
      const auto& [key, value] = f.src->members[f.keep[f.next++]];
      f.dst->members().emplace_back(key, Any());
      start(value, &f.dst->members().back().second);
    } else {
      const Value& item = f.src->items[f.next++];
      f.dst->items().emplace_back();
      start(item, &f.dst->items().back());
    }
  }
  return root;
}

const Value* NumberBeyondDouble(const Value& root) {
  // Walked without recursion: the nesting is as deep as the reader allows.
  std::vector<const Value*> todo = {&root};
  while (!todo.empty()) {
    const Value* v = todo.back();
    todo.pop_back();
    double d;
    if (v->is_number() && !ToDouble(*v, &d)) return v;
    for (auto it = v->items.rbegin(); it != v->items.rend(); ++it) todo.push_back(&*it);
    for (auto it = v->members.rbegin(); it != v->members.rend(); ++it) todo.push_back(&it->second);
  }
  return nullptr;
}

}  // namespace dux::json
