// The JSON layer. No stock library gives the exact bytes this tool must
// produce (escaping of < > &, U+2028, the number forms, declared member order
// with per-member omission) nor the source spans that raw sub-documents need,
// so the reader and the writer are our own.
//
// Reading builds a `Value` tree whose every node remembers its byte span in
// the source. Writing goes through `Any`, a tree of what is to be written,
// and `Printer`, which lays it out compact or indented.
//
// Defined in json/, a file per job: reader.cc (reading and checking text,
// the Value tree), any.cc (the Any tree, ToAny), numbers.cc (number spelling
// and exactness), printer.cc (Printer and the writing of an Any tree) and
// print_text.cc (PrintText, the walk that writes checked text).
#ifndef DUX_SDK_JSON_H_
#define DUX_SDK_JSON_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "product-sdk/errors.h"

namespace dux::json {

// ---------------------------------------------------------------------------
// Reading

struct Value {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // Declared here, defined with the tree code: the members below name Value
  // while it is still incomplete, and copying and the destructor walk a deep
  // tree without one call frame per level.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind kind = Kind::kNull;
  bool boolean = false;
  /// kString: the decoded text (invalid UTF-8 and lone surrogates become
  /// U+FFFD). kNumber: the number literal exactly as written.
  std::string text;
  std::vector<Value> items;                            // kArray
  std::vector<std::pair<std::string, Value>> members;  // kObject, source order, duplicates kept
  /// Some U+FFFD stands for invalid UTF-8 or a lone surrogate: in the text
  /// (kString) or in a member name (kObject).
  bool repaired = false;
  /// Byte span [begin, end) of this value in the parsed source.
  size_t begin = 0;
  size_t end = 0;

  bool is_null() const { return kind == Kind::kNull; }
  bool is_object() const { return kind == Kind::kObject; }
  bool is_array() const { return kind == Kind::kArray; }
  bool is_string() const { return kind == Kind::kString; }
  bool is_number() const { return kind == Kind::kNumber; }
  bool is_bool() const { return kind == Kind::kBool; }

  /// The last member named exactly key, or null.
  const Value* Find(std::string_view key) const;
  /// The source bytes of this value.
  std::string_view Raw(std::string_view source) const { return source.substr(begin, end - begin); }
};

/// Strict RFC 8259: one value with only white space around it.
/// Error texts follow the usual decoder wording, e.g.
/// "invalid character 'x' looking for beginning of value",
/// "unexpected end of JSON input".
Err Parse(std::string_view source, Value* out);
/// Checks the syntax exactly as Parse does, with its errors, building nothing.
Err CheckSyntax(std::string_view source);
/// Just past the value that starts at source[pos], in text CheckSyntax
/// passed: a walk over the text of a document known to parse, without a tree.
size_t SkipValue(std::string_view source, size_t pos);
/// Whether c is white space between tokens.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
/// Just past the white space from source[pos] on.
inline size_t SkipSpace(std::string_view source, size_t pos) {
  while (pos < source.size() && IsSpace(source[pos])) ++pos;
  return pos;
}
/// Just past the string literal whose opening quote is at s[i], in checked
/// text: the first quote after it that an odd run of backslashes does not
/// escape.
inline size_t StringEnd(std::string_view s, size_t i) {
  for (;;) {
    i = static_cast<size_t>(static_cast<const char*>(std::memchr(s.data() + i + 1, '"', s.size() - i - 1)) - s.data());
    size_t slashes = 0;
    while (s[i - 1 - slashes] == '\\') ++slashes;
    if (slashes % 2 == 0) return i + 1;
  }
}
/// Whether c may stand in a number literal: a walk over checked text finds
/// a number's end at the first byte that may not.
inline bool IsNumberByte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}
/// Hands each element's text of a checked array (its text from [ to ], or
/// from [ on: the walk ends at its ]) to each, in order, until each says
/// false; false then.
bool EachElement(std::string_view array, const std::function<bool(std::string_view element)>& each);
/// Reads the string literal whose opening quote is at source[*pos] into out
/// (appended) and moves *pos past it; false when the literal is malformed or
/// Parse would have repaired any of it.
bool ReadExactString(std::string_view source, size_t* pos, std::string* out);
/// Walks the members of the object whose text (checked JSON) begins at
/// s[pos] ('{'), in text order: each(name, value, end) gets a member's name
/// as a reader matches it (decoded, held in *buf where it needed decoding)
/// and its value's span [value, end), and stops the walk by saying false.
/// False then, and at a name Parse would repair (invalid UTF-8, a lone
/// surrogate): what a reader matches there is U+FFFD, not the text.
template <class Each>
bool EachMember(std::string_view s, size_t pos, std::string* buf, Each each) {
  for (size_t i = SkipSpace(s, pos + 1); s[i] == '"';) {
    const size_t name_end = SkipValue(s, i);
    std::string_view name = s.substr(i + 1, name_end - i - 2);
    const bool plain = std::all_of(name.begin(), name.end(),
                                   [](char c) { return c != '\\' && (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (!plain) {
      buf->clear();
      size_t at = i;
      if (!ReadExactString(s, &at, buf)) return false;
      name = *buf;
    }
    const size_t value = SkipSpace(s, SkipSpace(s, name_end) + 1);  // past the colon
    const size_t end = SkipValue(s, value);
    if (!each(name, value, end)) return false;
    i = SkipSpace(s, end);
    if (s[i] == ',') i = SkipSpace(s, i + 1);
  }
  return true;
}
/// Whether any string or member name in the tree was repaired with U+FFFD.
/// The plain reader takes the repaired text; product records refuse it, so
/// reply data is never silently changed.
bool HasRepairedText(const Value& v);

/// Number conversions of a kNumber node. Integers only from integer literals
/// (no fraction, no exponent) within range.
bool ToInt64(const Value& v, int64_t* out);
bool ToUint64(const Value& v, uint64_t* out);
bool ToDouble(const Value& v, double* out);

/// A short name of the node's JSON kind for error texts: "string", "number",
/// "object", "array", "bool", "null".
const char* KindName(Value::Kind kind);

/// A value that does not fit what it is read into, in the usual decoder
/// wording: "json: cannot unmarshal <what> into <target>", what being a
/// KindName, or "number <literal>" for a number out of range.
Err UnmarshalTypeError(std::string_view what, std::string_view target);

// ---------------------------------------------------------------------------
// Writing

class Any {
 public:
  enum class Kind { kNull, kBool, kInt, kUint, kDouble, kFloat, kString, kRaw, kArray, kObject };

  Any() = default;  // null
  // Copying and the destructor walk a deep tree without one call frame per
  // level.
  Any(const Any&);
  Any(Any&&) noexcept = default;
  Any& operator=(const Any&);
  Any& operator=(Any&&) noexcept = default;
  ~Any();
  static Any Null() { return Any(); }
  static Any Bool(bool b);
  static Any Int(int64_t i);
  static Any Uint(uint64_t u);
  static Any Double(double d);
  static Any Float(float f);
  static Any String(std::string s);
  /// JSON text written token by token (re-indented with the document; < > &
  /// and U+2028/9 escaped). Invalid text is an encoding error; empty text is
  /// written as null (an absent raw value).
  static Any Raw(std::string json_text);
  static Any Array();
  /// An object written with its keys in ascending byte order (a map).
  static Any Map();
  /// An object written with its members in the order they were added (a
  /// structure with declared member order).
  static Any Struct();

  Kind kind() const { return kind_; }
  bool sorted() const { return sorted_; }

  /// Appends to an array (a null becomes one); returns *this for chaining.
  Any& Push(Any v);
  /// Adds a member to an object (a null becomes a struct); a map replaces an
  /// earlier value of the key. Returns *this for chaining.
  Any& Set(std::string key, Any v);

  /// Sets a member only when its value was given, and leaves the object as it
  /// is otherwise: the way request bodies carry the options a caller chose.
  /// "Given" is an engaged optional for the Set<Type> forms, a non-empty text
  /// or list for SetNonEmpty, a non-zero number for SetNonZero and anything
  /// but null for SetNonNull. Each returns *this for chaining.
  Any& SetText(std::string key, const std::optional<std::string>& v);
  /// A plain text would always count as given here; say which rule it
  /// follows: Set (always) or SetNonEmpty (unless empty).
  Any& SetText(std::string key, const std::string& v) = delete;
  Any& SetInt(std::string key, std::optional<int64_t> v);
  Any& SetUint(std::string key, std::optional<uint64_t> v);
  Any& SetBool(std::string key, std::optional<bool> v);
  Any& SetNonEmpty(std::string key, const std::string& v);
  Any& SetNonEmpty(std::string key, const std::vector<std::string>& v);  // a StringArray
  Any& SetNonEmpty(std::string key, const std::vector<int64_t>& v);      // an IntArray
  Any& SetNonZero(std::string key, int64_t v);
  Any& SetNonNull(std::string key, const Any& v);

  /// One member for SetGiven: its key and where its value lives. The value's
  /// type picks the rule above: an optional follows Set<Type>, a text or list
  /// SetNonEmpty, a signed integer SetNonZero, an Any SetNonNull.
  class Given {
   public:
    template <typename T>
    Given(const char* key, const T* value) : key_(key), value_(value), set_(&setAs<T>) {}

   private:
    friend class Any;
    template <typename T>
    static void setAs(Any& to, const char* key, const void* value);
    const char* key_;
    const void* value_;
    void (*set_)(Any&, const char*, const void*);
  };
  /// Sets each member that was given, in order: a body written as the table
  /// of its keys.
  Any& SetGiven(std::initializer_list<Given> members) {
    for (const Given& m : members) m.set_(*this, m.key_, m.value_);
    return *this;
  }

  bool boolean() const { return bool_; }
  int64_t int_value() const { return int_; }
  uint64_t uint_value() const { return uint_; }
  double double_value() const { return double_; }
  float float_value() const { return float_; }
  const std::string& text() const { return text_; }  // kString or kRaw
  const std::vector<Any>& items() const { return items_; }
  const std::vector<std::pair<std::string, Any>>& members() const { return members_; }
  std::vector<Any>& items() { return items_; }
  std::vector<std::pair<std::string, Any>>& members() { return members_; }
  /// Object lookup; null when absent.
  const Any* Find(std::string_view key) const;

 private:
  explicit Any(Kind kind, bool sorted = false) : kind_(kind), sorted_(sorted) {}
  /// A value of the kind held in one member.
  template <class T>
  static Any Holding(Kind kind, T Any::*member, T value);

  Kind kind_ = Kind::kNull;
  bool sorted_ = false;
  bool bool_ = false;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double double_ = 0;
  float float_ = 0;
  std::string text_;
  std::vector<Any> items_;
  std::vector<std::pair<std::string, Any>> members_;
};

template <typename T>
void Any::Given::setAs(Any& to, const char* key, const void* value) {
  const T& v = *static_cast<const T*>(value);
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    to.SetText(key, v);
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    to.SetBool(key, v);
  } else if constexpr (std::is_same_v<T, std::optional<uint64_t>>) {
    to.SetUint(key, v);
  } else if constexpr (std::is_same_v<T, std::optional<int32_t>> || std::is_same_v<T, std::optional<int64_t>>) {
    to.SetInt(key, v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>> ||
                       std::is_same_v<T, std::vector<int64_t>>) {
    to.SetNonEmpty(key, v);
  } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
    to.SetNonZero(key, v);
  } else {
    static_assert(std::is_same_v<T, Any>, "no rule says when a member of this type is given");
    to.SetNonNull(key, v);
  }
}

/// An array of each(item) for the items, in their order.
template <class Items, class Each>
Any ArrayOf(const Items& items, Each each) {
  Any a = Any::Array();
  for (const auto& item : items) a.Push(each(item));
  return a;
}

/// An array of the given texts or integers, in their order.
Any StringArray(const std::vector<std::string>& items);
Any IntArray(const std::vector<int64_t>& items);

/// Compact encoding into *out (replacing its content). A NaN or infinite
/// number, an invalid raw value, fails the whole encoding and leaves out
/// untouched; the same holds for MarshalIndent and Indent.
Err Marshal(const Any& v, std::string* out);
/// Two-space indentation, no prefix, no final line feed.
Err MarshalIndent(const Any& v, std::string* out);
/// What MarshalIndent writes, handed to sink in pieces as it is produced, so
/// a large output never lives whole; a failure is found first and returned
/// before anything reaches the sink. Writing stops once sink says false.
Err WriteIndented(const Any& v, const std::function<bool(std::string_view)>& sink);
/// Re-indents valid compact or spaced JSON text with two spaces; strings are
/// kept exactly as written.
Err Indent(std::string_view src, std::string* out);
/// Writes a finite number as the writer does.
void AppendDouble(double d, std::string* out);
void AppendFloat(float f, std::string* out);
/// Writes s as a JSON string literal with the writer's escaping.
void AppendQuoted(std::string_view s, std::string* out);

// ---------------------------------------------------------------------------
// Printing: the one writer of JSON text

/// Writes JSON as it is handed over, value by value. Indented: two spaces a
/// level, ": " after a key, an empty container on one line, no final line
/// feed (MarshalIndent's layout). Compact: no white space between tokens
/// (Marshal's layout). A member is its key, then its value. The output is
/// appended to a string, or handed to a sink in pieces: once the buffer has
/// grown past a piece at the end of a line, or, with kWhenFlushed, only when
/// the writer calls Flush (a writer that may still drop what it has begun,
/// such as a record found to fail halfway).
class Printer {
 public:
  enum Pieces { kAtLineEnds, kWhenFlushed };
  enum Layout { kIndented, kCompact };
  /// Appends to *out.
  explicit Printer(std::string* out, int depth = 0, Layout layout = kIndented);
  /// Hands the output to sink; depth is the level the first value stands at.
  explicit Printer(const std::function<bool(std::string_view)>& sink, int depth = 0, Pieces pieces = kAtLineEnds);
  /// The printer holds its sink by reference: one made for the call (a
  /// lambda handed straight in) would be gone before the first piece.
  explicit Printer(std::function<bool(std::string_view)>&& sink, int depth = 0, Pieces pieces = kAtLineEnds) = delete;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  /// A member's name, escaped by the writer.
  void Key(std::string_view name);
  /// A member's name given as its string literal, written as it stands.
  void KeyLiteral(std::string_view literal);
  void Null() { Scalar().append("null"); }
  void Bool(bool b) { Scalar().append(b ? "true" : "false"); }
  void Int(int64_t i);
  void Uint(uint64_t u);
  /// A finite number in the writer's form.
  void Double(double d);
  void Float(float f);
  /// A string escaped by the writer.
  void String(std::string_view s);
  /// A scalar's JSON text written as it stands.
  void Literal(std::string_view text) { Scalar().append(text); }
  /// Places the next value and returns the buffer to append its text to.
  std::string& Scalar();

  /// Hands what is buffered to the sink; false once the sink has refused a
  /// piece (all output is dropped from then on).
  bool Flush();
  /// Drops what is buffered and not yet handed over.
  void Drop() { buf_->clear(); }
  /// Whether the sink still takes the output.
  bool ok() const { return ok_; }
  /// The buffered size (what Flush would hand over).
  size_t Buffered() const { return buf_->size(); }

 private:
  void Place();
  void Line(int depth);
  void Colon();
  void Open(char bracket);
  void Close(char bracket);

  std::string own_;
  std::string* buf_;
  const std::function<bool(std::string_view)>* sink_ = nullptr;
  Pieces pieces_ = kAtLineEnds;
  int depth_;  // of the innermost open container, or the first value's
  int open_ = 0;
  bool first_ = false;  // the innermost container has nothing in it yet
  bool keyed_ = false;  // a key waits for its value
  bool ok_ = true;
  bool compact_ = false;
};

/// Writes the tree into p as Marshal (a compact printer) or MarshalIndent
/// writes it; when the tree does not encode, the error of its first node
/// that does not, before anything is written.
Err Print(const Any& v, Printer* p);

/// Where each container of a checked text ends, by where it begins: a walk
/// that revisits a container (writing an object's members sorted) looks its
/// end up instead of reading through it again. Containers are added in text
/// order; offsets are kept in 32 bits from base.
class ContainerEnds {
 public:
  explicit ContainerEnds(const char* base = nullptr) : base_(base) {}
  void Reset(const char* base) {
    base_ = base;
    ends_.clear();
  }
  size_t Open(const char* begin) {
    ends_.emplace_back(static_cast<uint32_t>(begin - base_), 0);
    return ends_.size() - 1;
  }
  void Close(size_t slot, const char* end) { ends_[slot].second = static_cast<uint32_t>(end - base_); }
  bool Empty() const { return ends_.empty(); }
  /// Just past the container that begins at begin.
  const char* End(const char* begin) const;

 private:
  const char* base_;
  std::vector<std::pair<uint32_t, uint32_t>> ends_;
};

/// How PrintText writes a checked JSON text.
struct TextRules {
  /// Objects with their keys in ascending byte order, the last of equal keys
  /// kept, as the "any"-typed reading holds them; else in text order, every
  /// member kept.
  bool sorted = false;
  /// Numbers as the doubles they are (the text holds only numbers within
  /// the double range); else as written.
  bool doubles = false;
  enum Strings {
    /// Decoded (invalid UTF-8 and lone surrogates repaired to U+FFFD) and
    /// written with the writer's escaping.
    kDecoded,
    /// As written.
    kAsWritten,
    /// As written, but < > & and U+2028/9 escaped (raw values).
    kHtmlSafe,
  };
  Strings strings = kDecoded;
};

/// The rules of the "any"-typed reading of a reply (ToAny, then the writer).
inline constexpr TextRules kAnyRules{.sorted = true, .doubles = true, .strings = TextRules::kDecoded};

/// Writes the value at the start of text (checked JSON) into p by rules.
/// ends, when given, holds every container of the value.
void PrintText(std::string_view text, const TextRules& rules, Printer* p, const ContainerEnds* ends = nullptr);

/// How ToAny holds the numbers of a tree.
enum class Numbers {
  /// As the nearest double, the way a reply's free-form values are read and
  /// printed.
  kDouble,
  /// At the value written, for JSON a user hands over to be sent on: a
  /// number whose double's shortest form still spells the same decimal value
  /// is held as that double and so written in the writer's form (1.50 as 1.5,
  /// 1E2 as 100, 1e21 as 1e+21, -0 as -0); any other number is written as
  /// the literal given, whether it is an integer no double holds (2^53+1,
  /// 2^63, twenty digits), a fraction or an exponent form with more digits
  /// than a double keeps, or one too small for a double (1e-400). Identifiers
  /// and watermarks above 2^53 thus reach the server unchanged.
  kAsWritten,
};

/// The "any"-typed reading of a tree: objects become maps (the last of two
/// equal keys wins), arrays lists, numbers as `numbers` says. A number
/// beyond the double range saturates to an infinity that the writer refuses
/// (kDouble) or stays as written (kAsWritten): readers check the tree with
/// NumberBeyondDouble first.
Any ToAny(const Value& v, Numbers numbers = Numbers::kDouble);

/// The first number of the tree, in document order and members that a later
/// duplicate hides included, that lies beyond the range of a double (1e400),
/// or null. The decoder this mirrors cannot hold such a number in a
/// free-form value and fails the whole reading on it, even when a later
/// member of the same name would have replaced it.
const Value* NumberBeyondDouble(const Value& v);

}  // namespace dux::json

#endif  // DUX_SDK_JSON_H_
