// Free-form values on the direct paths, checked where they stand in the
// text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "product-sdk/records/direct.h"

namespace dux::sdk::record_detail {

namespace {

// Free-form nesting the direct paths take on, in containers. The exact path
// counts two levels per container against its bound; deeper values are its
// to decode or refuse.
constexpr int kFreeDepth = 24;

// The end of the JSON number literal at s[pos], or npos when there is none
// there; its value must be a finite double (a literal beyond the double range
// is the exact path's to refuse). What rounds to zero reads as the exact
// reader reads it.
size_t FreeNumber(std::string_view s, size_t pos, double* out) {
  size_t i = pos;
  auto digits = [&] {
    const size_t start = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > start;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return std::string_view::npos;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return std::string_view::npos;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return std::string_view::npos;
  }
  const auto [ptr, ec] = std::from_chars(s.data() + pos, s.data() + i, *out);
  if (ptr != s.data() + i) return std::string_view::npos;
  if (ec == std::errc::result_out_of_range) {
    json::Value v;
    v.kind = json::Value::Kind::kNumber;
    v.text.assign(s.substr(pos, i - pos));
    if (!json::ToDouble(v, out)) return std::string_view::npos;
  } else if (ec != std::errc() || !std::isfinite(*out)) {
    return std::string_view::npos;
  }
  return i;
}

}  // namespace

bool FreeChecker::Run(std::string_view s, size_t* pos, Known kind, FreeSpans* spans) {
  s_ = s;
  spans_ = spans;
  pos_ = *pos;
  if (kind == Known::kStruct && Peek() != '{') return false;
  if (kind == Known::kListValue && Peek() != '[') return false;
  stack_.clear();
  keys_used_ = 0;
  for (;;) {
    // A value.
    Space();
    const char c = Peek();
    if (c == '{' || c == '[') {
      if (stack_.size() >= kFreeDepth) return false;
      stack_.push_back({c == '{', spans_->Open(s_.data() + pos_), keys_used_});
      ++pos_;
      Space();
      if (Peek() == (c == '{' ? '}' : ']')) {
        Close();
      } else if (c == '[' || Key()) {
        continue;
      } else {
        return false;
      }
    } else if (!Scalar(c)) {
      return false;
    }
    // After a value: close what is complete, up to one that wants more.
    for (;;) {
      if (stack_.empty()) {
        *pos = pos_;
        return true;
      }
      Space();
      const bool object = stack_.back().object;
      if (Peek() == ',') {
        ++pos_;
        if (object && !Key()) return false;
        break;
      }
      if (Peek() != (object ? '}' : ']')) return false;
      if (object && !DistinctKeys()) return false;
      Close();
    }
  }
}

void FreeChecker::Space() { pos_ = json::SkipSpace(s_, pos_); }

bool FreeChecker::Word(std::string_view w) {
  if (s_.substr(pos_, w.size()) != w) return false;
  pos_ += w.size();
  return true;
}

bool FreeChecker::Scalar(char c) {
  switch (c) {
    case '"': text_.clear(); return json::ReadExactString(s_, &pos_, &text_);
    case 't': return Word("true");
    case 'f': return Word("false");
    case 'n': return Word("null");
    default: {
      double d;
      const size_t end = FreeNumber(s_, pos_, &d);
      if (end == std::string_view::npos) return false;
      pos_ = end;
      return true;
    }
  }
}

bool FreeChecker::Key() {
  Space();
  if (keys_used_ == keys_.size()) keys_.emplace_back();
  std::string& key = keys_[keys_used_++];
  key.clear();
  if (!json::ReadExactString(s_, &pos_, &key)) return false;
  Space();
  if (Peek() != ':') return false;
  ++pos_;
  return true;
}

bool FreeChecker::DistinctKeys() {
  const size_t begin = stack_.back().keys_begin;
  const size_t n = keys_used_ - begin;
  if (n < 2) return true;
  if (n <= 8) {
    for (size_t i = begin; i < keys_used_; ++i) {
      for (size_t j = i + 1; j < keys_used_; ++j) {
        if (keys_[i] == keys_[j]) return false;
      }
    }
    return true;
  }
  std::vector<std::string_view> sorted(keys_.begin() + static_cast<std::ptrdiff_t>(begin),
                                       keys_.begin() + static_cast<std::ptrdiff_t>(keys_used_));
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

void FreeChecker::Close() {
  ++pos_;
  spans_->Close(stack_.back().slot, s_.data() + pos_);
  keys_used_ = stack_.back().keys_begin;
  stack_.pop_back();
}

}  // namespace dux::sdk::record_detail
