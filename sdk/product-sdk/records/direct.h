// The direct paths: large replies are read straight from the text into the
// record and printed straight from the record, without the trees of the
// exact path. They take on only the common shapes and give up on anything
// else (the caller then takes the exact path, which has the error texts),
// so what they accept is always what the exact path accepts, with the same
// result. Their recursion is bounded well below the reader's nesting limit:
// deeper records go the exact way. Internal to the SDK; records.h is the
// public header.
#ifndef DUX_SDK_RECORDS_DIRECT_H_
#define DUX_SDK_RECORDS_DIRECT_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/records/internal.h"

namespace dux::sdk::record_detail {

constexpr int kDirectDepth = 32;

using Hold = RecordReply::Hold;
using Holds = std::vector<Hold>;

// What of owner's field fd (fd null: of the free-form value owner is) is
// held as text. The holds of one record are few: everything below a held
// list or map is in its text.
const Hold* FindHold(const Holds* holds, const Message* owner, const FieldDescriptor* fd);

// Whether the record is one the direct printer writes: free-form values only
// as checked text (in holds), only finite numbers, nesting within bounds.
bool Printable(const Message& msg, int depth, const Holds* holds = nullptr);

// ---------------------------------------------------------------------------
// Free-form values (Value, Struct, ListValue) on the direct paths stay the
// text they came as: checked to decode the way the exact path decodes them,
// and printed from the text as the exact path prints what it decoded
// (numbers as the doubles they are, object keys sorted). Both walks keep
// their own stack, so the nesting costs no call frames (free_form.cc).

// Where each container in a free-form value's text ends.
class FreeSpans {
 public:
  void Clear() { ends_.Reset(nullptr); }
  // Containers are opened in text order: the first lies lowest.
  size_t Open(const char* begin) {
    if (ends_.Empty()) ends_.Reset(begin);
    return ends_.Open(begin);
  }
  void Close(size_t slot, const char* end) { ends_.Close(slot, end); }
  const json::ContainerEnds& Ends() const { return ends_; }

 private:
  json::ContainerEnds ends_;
};

// Checks the free-form value that starts at s[*pos] and moves *pos past it:
// true when the exact path decodes it as a value of kind (a Struct only from
// an object, a ListValue only from an array) and prints it. Refused, besides
// what is not JSON: text the reader would repair, numbers beyond the double
// range, a key twice in one object, deep nesting.
class FreeChecker {
 public:
  // The containers' ends go to spans.
  bool Run(std::string_view s, size_t* pos, Known kind, FreeSpans* spans);

 private:
  struct Frame {
    bool object;
    size_t slot;
    size_t keys_begin;  // this object's keys in keys_
  };

  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void Space();
  bool Word(std::string_view w);
  bool Scalar(char c);
  // A member's key and its colon, the key kept for the check of duplicates.
  bool Key();
  bool DistinctKeys();
  void Close();

  std::string_view s_;
  FreeSpans* spans_ = nullptr;
  size_t pos_ = 0;
  std::vector<Frame> stack_;
  std::vector<std::string> keys_;
  size_t keys_used_ = 0;
  std::string text_;
};

// ---------------------------------------------------------------------------
// The direct decoder (direct_decode.cc).

class DirectDecoder {
 public:
  // What becomes of lists, maps and free-form values.
  enum class Mode {
    kWhole,  // lists and maps decoded, free-form values refused
    kCheck,  // checked to decode and print directly, element by element,
             // and held as text (in holds)
    kSkip,   // held as text unread: text that a kCheck walk took
  };

  explicit DirectDecoder(std::string_view s, Mode mode = Mode::kWhole, Holds* holds = nullptr)
      : s_(s), mode_(mode), holds_(holds) {}

  bool Run(Message* msg);

  // The whole text, a bare list of owner's field fd, checked and held as
  // for a list of the record's top level (kCheck). *refused is the index of
  // the element it did not take, npos when it gave up elsewhere.
  bool HoldBareList(Message* owner, const FieldDescriptor* fd, size_t* refused);

  bool Take(char c) {
    Space();
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  // The next element of a held list (kSkip, after its `[` or a `,`) into
  // scratch's field fd, cleared first, as the kCheck walk decoded it.
  bool NextValue(Message* scratch, const FieldDescriptor* fd);

  // A held map's entries in text order (any mode): each key's canonical
  // text, and where its value starts, for each to take; false once it
  // refuses one.
  template <class Each>
  bool EachEntry(const FieldDescriptor* key_fd, Message* entry, const Each& each) {
    pos_ = 0;
    if (!Take('{')) return false;
    if (Take('}')) return true;
    do {
      if (!Text(&name_) || !Take(':') || !StoreMapKey(name_, entry, key_fd, &text_)) return false;
      Space();
      if (!each(std::as_const(text_), pos_)) return false;
      pos_ = json::SkipValue(s_, pos_);
    } while (Take(','));
    return Take('}');
  }

  // The value of a held map's entry that starts at s[at] (kSkip) into
  // entry's field value_fd.
  bool ValueAt(size_t at, Message* entry, const FieldDescriptor* value_fd);

 private:
  void Space() { pos_ = json::SkipSpace(s_, pos_); }
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  bool Word(std::string_view w);
  bool Text(std::string* out);

  // The number literal at the current place: the run of the characters one
  // can hold, for IntegerLiteral to judge (a run that is no literal, such as
  // `1-2`, fails there, as the parser fails on it).
  std::string_view Literal();

  // The text of a number where the mapping reads one for a numeric field:
  // a number literal, or a string's text (decoded, when it has escapes),
  // for the field's reader to judge.
  bool NumberText(std::string_view* lit);

  // An integer as the mapping reads it, in any of its spellings: a number
  // literal or a text that is wholly one ("12", 1e3, "1.0", -0), integral
  // and within the field's range.
  bool Integer(Message* msg, const FieldDescriptor* fd);

  // A double or float from a number literal or a text that is wholly one,
  // rounded to the nearest as the exact path's strtod and strtof round.
  // What the conversion calls out of range (an overflow, or a value that
  // rounds to zero) is read by the exact path's own conversion, which
  // refuses the one and reads the other as a zero of its sign. The texts
  // "NaN" and "Infinity" (which no writer prints) are the exact path's.
  bool Floating(Message* msg, const FieldDescriptor* fd);

  // A Timestamp, only from its RFC 3339 text.
  bool Time(Message* msg);

  // One value of a field: a singular one or an element of a repeated one.
  bool Element(Message* msg, const FieldDescriptor* fd, int depth);

  // A record, or a free-form value left as text.
  bool Sub(Message* msg, int depth);

  // The record being read is known by no address: its caller moves it into
  // place once it is read.
  const Message* Owner(const Message* msg) const { return msg == root_ ? nullptr : msg; }

  // A reused record of type d for the values of a list or map at depth.
  Message* Scratch(const Message& from, const Descriptor* d, int depth);

  // A list or map field of msg left as text, in holds (kCheck: every value
  // checked to decode and print directly on its own).
  bool HoldContainer(Message* msg, const FieldDescriptor* fd, int depth, size_t* refused = nullptr);

  // The elements of a list after its `[`, each decoded on its own into a
  // scratch record.
  bool CheckList(const Message* msg, const FieldDescriptor* fd, int depth, size_t* refused);

  // The entries of a map after its `{`, each key once (counted by its
  // canonical text, so that "1" and "01" are one integer key): while the
  // keys come in order, that is seen on the way; otherwise they are sorted.
  bool CheckMap(const Message* msg, const FieldDescriptor* fd, int depth, size_t begin);

  // One value of a held list or map into scratch's field fd (cleared
  // first), as the printer will decode it again from the same text: its own
  // lists, maps and free-form values held (and checked) on the way.
  bool CheckValue(Message* scratch, const FieldDescriptor* fd, int depth);

  // A map as an object, each key once (counted by its canonical text, so
  // that "1" and "01" are one integer key).
  bool Map(Message* msg, const FieldDescriptor* fd, int depth);

  bool Record(Message* msg, int depth);

  std::string_view s_;
  const Message* root_ = nullptr;
  Mode mode_;
  Holds* holds_;  // where what is held goes: the record's, or inner_
  Holds inner_;   // the holds of the values being checked
  std::map<std::pair<int, const Descriptor*>, std::unique_ptr<Message>> scratch_;
  FreeChecker free_;
  FreeSpans free_ends_;
  size_t pos_ = 0;
  std::string name_;
  std::string text_;
};

// ---------------------------------------------------------------------------
// The direct printer (direct_print.cc): writes what
// MarshalIndent(MessageJSON(msg)) writes into a printer.
class DirectPrinter {
 public:
  // With holds, what the record holds as text is written from it: free-form
  // values as they stand, lists and maps a value at a time.
  explicit DirectPrinter(json::Printer* p, const Holds* holds = nullptr) : p_(p), holds_(holds) {}

  void Run(const Message& msg);

 private:
  void Element(const Message& msg, const FieldDescriptor* fd, int index, int depth);

  // A record, or a free-form value from its text.
  void Sub(const Message& msg, int depth);

  void Record(const Message& msg, int depth);

  // A map's entries by key text; of a key held twice (a map filled through
  // reflection may), the later entry, as the exact writer keeps it.
  void Map(const Message& msg, const FieldDescriptor* fd, int n, int depth);

  // A reused record of type d for the values of a held list or map.
  Message* Scratch(const Message& from, const Descriptor* d);

  // A non-empty list of msg's field fd held as text, its elements decoded
  // one at a time into a scratch record's field. Checked when the reply was
  // read, so it decodes again the same way.
  void HeldList(const Message& msg, const FieldDescriptor* fd, std::string_view text, int depth);

  // A non-empty map of msg's field fd held as text, by key text as Map
  // writes it (its keys were found distinct when the reply was read), the
  // values decoded one at a time. Keys that come in order are written in
  // one pass; others are sorted first.
  void HeldMap(const Message& msg, const FieldDescriptor* fd, std::string_view text, int depth);

  json::Printer* p_;
  const Message* root_ = nullptr;
  const Holds* holds_;  // of the record or value being written
  std::map<std::pair<int, const Descriptor*>, std::unique_ptr<Message>> scratch_;
  int level_ = 0;  // of held lists and maps being written
  FreeChecker free_check_;
  FreeSpans free_ends_;
};

}  // namespace dux::sdk::record_detail

#endif  // DUX_SDK_RECORDS_DIRECT_H_
