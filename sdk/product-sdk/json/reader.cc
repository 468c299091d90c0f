// Reading and checking JSON text: the strict parser behind Parse and
// CheckSyntax, the `Value` tree it builds, and the walks over text already
// checked (SkipValue, EachElement, ReadExactString).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/json/internal.h"

namespace dux::json {
namespace {

using detail::Utf8Len;

// Deeper documents are refused rather than risking the stack of whoever walks
// the tree afterwards.
constexpr size_t kMaxDepth = 10000;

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

// Written in place of each invalid UTF-8 sequence and each unpaired surrogate escape; either
// substitution also sets the repaired flag when one is supplied.
constexpr uint32_t kReplacement = 0xFFFD;

// The offending byte as the decoder this mirrors shows it: 'x', '\n', '\x01',
// and a byte above 0x7F as the Latin-1 character of that value.
std::string QuoteChar(unsigned char c) {
  // Both quote characters are handled apart so the result never holds a bare quote of its own
  // kind: a single quote gets a backslash, a double quote none.
  if (c == '\'') return R"('\'')";
  if (c == '"') return R"('"')";
  std::string s = "'";
  if (c == '\\') {
    s += "\\\\";
  } else if (c < 0x20 || c == 0x7F) {
    AppendControlEscape(c, &s);
  } else if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0xA1 || c == 0xAD) {
    // Not printable as Latin-1 text.
    s += "\\u00";
    // The high and low nibble of c index the digit table, so 0x85 uses entries 8 and 5.
    s += kLowerHex[c >> 4];
    s += kLowerHex[c & 0xF];
  } else {
    // Bytes 0xA1 to 0xFF other than 0xAD are written as the UTF-8 form of the code point of the
    // same value, so 0xE9 shows as é.
    AppendUtf8(c, &s);
  }
  s += '\'';
  return s;
}

// Accepts either case; -1 for any other character, which callers take as invalid.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One strict pass over JSON text. With a target it builds the tree; without
// one it only checks the syntax (raw values, Indent). Containers are tracked
// on an explicit stack so hostile nesting cannot exhaust the call stack.
class Parser {
 public:
  // The parser only views src, so the text must outlive it.
  explicit Parser(std::string_view src) : s_(src) {}

  /// Reads the string literal whose opening quote is at *pos, and moves
  /// *pos past it.
  Err StringAt(size_t* pos, std::string* out, bool* repaired) {
    // Setting pos_ directly lets the parser start mid-text; the position reached is written back
    // to *pos whether or not reading succeeded.
    pos_ = *pos;
    Err err = String(out, repaired);
    *pos = pos_;
    return err;
  }

  // Parses all of s_ as one JSON value and returns null or the first error. root is filled in
  // place and may be left partly built on error, which is why Parse hands it a scratch Value.
  // Trace for [1,2]: '[' pushes a frame and takes a new item as the slot, 1 fills it, ',' makes
  // another item, 2 fills it, ']' closes the array, and the empty stack ends the run.
  Err Run(Value* root) {
    Value* slot = root;  // where the next value goes; null when only checking
    for (;;) {
      SkipSpace();
      if (AtEnd()) return Eof();
      const char c = s_[pos_];
      const size_t begin = pos_;
      if (c == '{' || c == '[') {
        // Checked before the push, so at most kMaxDepth containers are ever open at once.
        if (stack_.size() >= kMaxDepth) return Bad(c, "exceeded max depth");
        if (slot != nullptr) {
          slot->kind = c == '{' ? Value::Kind::kObject : Value::Kind::kArray;
          slot->begin = begin;
        }
        ++pos_;
        // The frame keeps the container's node so NewItem, StartMember and Close can still reach
        // it after slot has moved on to a child.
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
        // An empty container closes at once and then goes through the completion loop like a
        // scalar.
        ++pos_;
        Close();
      } else {
        // Scalar leaves pos_ just past the value, which becomes its end offset.
        if (Err err = Scalar(slot)) return err;
        if (slot != nullptr) {
          slot->begin = begin;
          slot->end = pos_;
        }
      }
      // After a complete value: close containers until one wants more.
      for (;;) {
        SkipSpace();
        // Once the outermost value is complete only whitespace may follow, so "1 2" and "{}x" are
        // rejected.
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
        // A closer of the wrong kind, such as ']' inside an object, falls through to the error
        // below.
        if (d == (object ? '}' : ']')) {
          ++pos_;
          Close();
          // Closing a container completes a value of its parent, so the loop looks again for a
          // comma or closer one level out.
          continue;
        }
        return Bad(d, object ? "after object key:value pair" : "after array element");
      }
    }
  }

 private:
  // object tells '}' from ']' and members from items; node is null when only checking syntax.
  struct Frame {
    bool object;
    Value* node;
  };

  bool AtEnd() const { return pos_ >= s_.size(); }
  void SkipSpace() { pos_ = json::SkipSpace(s_, pos_); }
  // Inside a number or a literal the end of input counts as a space, which is
  // what makes "tru" an invalid character rather than a short input.
  unsigned char Peek() const { return AtEnd() ? ' ' : static_cast<unsigned char>(s_[pos_]); }

  static Err Eof() { return Errorf("unexpected end of JSON input"); }
  static Err Bad(char c, const char* context) {
    return Errorf("invalid character " + QuoteChar(static_cast<unsigned char>(c)) + " " + context);
  }

  Value* NewItem() {
    // A node's address sits in a frame only while that node is open, and its parent's vector gains
    // no element until the node closes, so the stored address stays valid.
    Value* parent = stack_.back().node;
    if (parent == nullptr) return nullptr;
    parent->items.emplace_back();
    return &parent->items.back();
  }

  void Close() {
    // The end offset is taken just past the closing bracket before the frame is popped.
    if (Value* node = stack_.back().node) node->end = pos_;
    stack_.pop_back();
  }

  // At the start of a member: key, colon, and the slot for its value.
  Err StartMember(Value** slot) {
    // Requiring a quote here is what rejects a trailing comma such as {"a":1,}.
    if (s_[pos_] != '"') return Bad(s_[pos_], "looking for beginning of object key string");
    Value* parent = stack_.back().node;
    std::string key;
    // A key has no Value of its own, so a repair inside a key marks the object that holds it.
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
      // Members keep source order, and duplicate keys are all kept; Find decides between them.
      parent->members.emplace_back(std::move(key), Value());
      *slot = &parent->members.back().second;
    }
    return nullptr;
  }

  Err Scalar(Value* slot) {
    // The first character picks the kind; anything that cannot start a value fails at the end of
    // this method.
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
      // The characters after the first are matched one by one, so "nul" at the end of input
      // reports ' ' while expecting 'l'.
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
        // boolean is also written for null, as false.
        slot->boolean = c == 't';
      }
      return nullptr;
    }
    return Bad(c, "looking for beginning of value");
  }

  // Follows the JSON number grammar: an optional minus, then a single 0 or a run of digits, then
  // an optional fraction and exponent that each need at least one digit. A leading 0 ends the
  // integer part, so in "01" the 1 is left for Run to reject; "-" alone fails on the space Peek
  // returns at the end.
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

  // Gives 0 to 0xFFFF, or -1 when fewer than four characters remain or one of them is not hex.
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
      // Plain ASCII is copied as one run rather than byte by byte.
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
        // A length of 0 is taken as an invalid sequence: one byte is replaced and skipped, and
        // decoding goes on from the next byte.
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
      // Checked one digit at a time first so the error names the bad digit or reports the end of
      // input, which Hex4's -1 could not tell apart.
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
          // A lone low surrogate, or a high one not followed by an escaped low one, becomes
          // U+FFFD.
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

void CopyValue(const Value& src, Value* dst) {
  // CopyTree walks items and members through the accessor lambdas, and the first lambda copies
  // each node's own fields; the accessors are generic so they serve both the const source and the
  // mutable target.
  detail::CopyTree(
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
  // Copies into a temporary and moves it in, so *this is replaced only once the copy is complete.
  if (this != &other) *this = Value(other);
  return *this;
}
Value& Value::operator=(Value&&) noexcept = default;

Value::~Value() {
  // begin is handed to DestroyTree together with the child lists, and the assertion requires that
  // field to be at least as wide as a pointer.
  static_assert(sizeof(Value::begin) >= sizeof(uintptr_t));
  detail::DestroyTree(
      this, [](auto& v) -> auto& { return v.items; }, [](auto& v) -> auto& { return v.members; },
      [](auto& v) -> auto& { return v.begin; });
}

const Value* Value::Find(std::string_view key) const {
  // Searching from the back makes the last duplicate win, so {"a":1,"a":2} finds 2; null when the
  // key is absent.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

Err Parse(std::string_view source, Value* out) {
  Value root;
  // Parsing into a local means *out changes only on success.
  if (Err err = Parser(source).Run(&root)) return err;
  *out = std::move(root);
  return nullptr;
}

// With no target nothing is built; only the first error is reported.
Err CheckSyntax(std::string_view source) { return Parser(source).Run(nullptr); }

// Returns the offset just past the value at pos in text already checked, with no bounds tests.
// Strings are skipped whole so brackets inside them do not count: for [1,{"a":"]"}] the depth goes
// 1, 2, 1, 0.
size_t SkipValue(std::string_view s, size_t pos) {
  if (s[pos] == '"') return StringEnd(s, pos);
  if (s[pos] != '{' && s[pos] != '[') return detail::ScalarEnd(s, pos);
  size_t depth = 0;
  do {
    const char c = s[pos];
    if (c == '"') {
      pos = StringEnd(s, pos);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    ++pos;
  } while (depth > 0);
  return pos;
}

bool EachElement(std::string_view array, const std::function<bool(std::string_view element)>& each) {
  // array must be checked array text beginning with '['. Each element is passed without its
  // surrounding space; "[]" never calls each, and the first false from each stops the walk and is
  // returned.
  for (size_t i = SkipSpace(array, 1); array[i] != ']';) {
    const size_t end = SkipValue(array, i);
    if (!each(array.substr(i, end - i))) return false;
    i = SkipSpace(array, end);
    if (array[i] == ',') i = SkipSpace(array, i + 1);
  }
  return true;
}

bool ReadExactString(std::string_view source, size_t* pos, std::string* out) {
  // True only for a well-formed literal at *pos that needed no repair; once the parser is reached,
  // *pos moves even when reading fails.
  if (*pos >= source.size() || source[*pos] != '"') return false;
  bool repaired = false;
  return Parser(source).StringAt(pos, out, &repaired) == nullptr && !repaired;
}

bool HasRepairedText(const Value& v) {
  // An explicit stack rather than recursion keeps deep trees off the call stack; object nodes are
  // checked as well, since key repairs are recorded on them.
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

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::kNull: return "null";
    case Value::Kind::kBool: return "bool";
    case Value::Kind::kNumber: return "number";
    case Value::Kind::kString: return "string";
    case Value::Kind::kArray: return "array";
    case Value::Kind::kObject: return "object";
  }
  // Any value outside the six kinds falls back to "null".
  return "null";
}

Err UnmarshalTypeError(std::string_view what, std::string_view target) {
  return Errorf("json: cannot unmarshal " + std::string(what) + " into " + std::string(target));
}

namespace detail {

void DecodeLiteral(std::string_view s, size_t i, size_t end, std::string* out) {
  // Decodes the literal in s[i, end) with repairs applied; the error is discarded, so input is
  // expected to be checked already.
  out->clear();
  bool repaired = false;
  size_t at = 0;
  (void)Parser(s.substr(i, end - i)).StringAt(&at, out, &repaired);
}

}  // namespace detail
}  // namespace dux::json
