// The walk over checked JSON text that writes it through a `Printer` by a
// set of rules (PrintText): values as written, decoded or made safe for
// HTML, objects in text order or sorted, numbers as written or as doubles.
// Indent and raw values are written this way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/json/internal.h"

namespace dux::json {

const char* ContainerEnds::End(const char* begin) const {
  const auto at = static_cast<uint32_t>(begin - base_);
  auto it = std::lower_bound(ends_.begin(), ends_.end(), at,
                             [](const std::pair<uint32_t, uint32_t>& e, uint32_t b) { return e.first < b; });
  return base_ + it->second;
}

namespace {

using detail::DecodeLiteral;
using detail::LiteralDouble;
using detail::Utf8Len;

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
      out->push_back(kLowerHex[static_cast<unsigned char>(c) >> 4]);
      out->push_back(kLowerHex[c & 0xF]);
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

  // Just past the value that begins at s_[i].
  size_t ValueEnd(size_t i) const {
    const char c = s_[i];
    if (c == '{' || c == '[') {
      return ends_ != nullptr ? static_cast<size_t>(ends_->End(s_.data() + i) - s_.data()) : SkipValue(s_, i);
    }
    if (c == '"') return StringEnd(s_, i);
    return detail::ScalarEnd(s_, i);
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

Err Indent(std::string_view src, std::string* out) {
  if (Err err = CheckSyntax(src)) return err;
  std::string buf;
  Printer p(&buf);
  PrintText(src, TextRules{.strings = TextRules::kAsWritten}, &p);
  *out = std::move(buf);
  return nullptr;
}

}  // namespace dux::json
