// Structures the plain reader reads (product records read leniently, SDK
// structures), printed straight from their text as the structure read would
// print. A structure's shape, made once a type, says how the reader finds
// each member and how the structure prints it; a record's text is scanned
// into a plan (where each member's value begins) and written from the
// text by that plan. Only what reads cleanly is taken: a member given
// twice (the reader merges), a value of another kind, a name the reader
// would repair, and all that the reader would refuse are left to the
// reader, whose record then prints as it always does.
#ifndef DUX_SDK_RECORDS_PLAIN_TEXT_H_
#define DUX_SDK_RECORDS_PLAIN_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "product-sdk/json.h"

namespace dux::sdk {

/// How the reader takes a member's values, as far as the text route reads
/// and prints them.
enum class PlainKind : uint8_t {
  kNone,  ///< read by rules of its own: a value given is the reader's to take
  kText,
  kInt32,  ///< integer literals within the type's range
  kInt64,
  kUint32,
  kUint64,
  kBool,
  kDouble,
  kRecord,      ///< a structure of its own shape
  kAnyObject,   ///< an object of any values (a Struct, a map of any values)
  kTextObject,  ///< an object of texts
};

/// When a structure prints a member.
enum class PlainShown : uint8_t {
  kAlways,    ///< also where the text leaves it out or gives null: its zero
  kGiven,     ///< where the text gives it (not null), empty or not
  kNonEmpty,  ///< where the text gives it other than its zero ("", 0, false, {})
};

/// A structure's members as the reader finds them and as the structure
/// prints them.
class PlainShape {
 public:
  PlainShape() = default;
  // The members and the lookup tables refer to the names where they stand.
  PlainShape(const PlainShape&) = delete;
  PlainShape& operator=(const PlainShape&) = delete;

  /// The next member the reader reads, in the order it matches names in: a
  /// name spelled exactly, else the first member whose name folds the same.
  /// The reader's to take until Print describes it.
  void Read(std::string_view name);
  /// The next member printed: read as kind (a list of such values when
  /// list), shown as said; a record's shape is inner. A list prints only
  /// with elements, a null element as its kind's zero. A member the reader
  /// does not read prints as its zero (kAlways) or not at all.
  void Print(std::string_view name, PlainKind kind, bool list, PlainShown shown, const PlainShape* inner = nullptr);

  struct Member {
    std::string_view name;  // in names_
    PlainKind kind = PlainKind::kNone;
    bool list = false;
    PlainShown shown = PlainShown::kNonEmpty;
    const PlainShape* inner = nullptr;
  };
  size_t size() const { return members_.size(); }
  const Member& member(size_t k) const { return members_[k]; }
  /// The members in printed order, by index.
  const std::vector<size_t>& printed() const { return printed_; }
  /// The member the reader reads a name into; -1 for none.
  int Find(std::string_view name) const;

 private:
  int Exact(std::string_view name) const;

  std::deque<std::string> names_;  // never moved: the members refer to them
  std::vector<Member> members_;
  std::unordered_map<std::string_view, int> exact_;
  std::unordered_map<std::string, int> folded_;  // the first member of each folded name
  std::vector<size_t> printed_;
};

/// Scans records' texts by their shapes and writes them, reusing its room
/// from one record to the next.
class PlainTextScan {
 public:
  PlainTextScan();
  ~PlainTextScan();
  PlainTextScan(const PlainTextScan&) = delete;
  PlainTextScan& operator=(const PlainTextScan&) = delete;

  /// Whether the text (checked JSON: an object, or null) reads cleanly as a
  /// structure of the shape.
  bool Takes(const PlainShape& shape, std::string_view text);
  /// Writes the text the last Takes took into p, as the structure the
  /// reader reads from it prints (null reads nothing: the structure's zero).
  void Write(json::Printer* p);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_RECORDS_PLAIN_TEXT_H_
