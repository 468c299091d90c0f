// The one writer of JSON text: `Printer`, which lays values out compact or
// indented, the writer's escaping of strings (AppendQuoted), and the writing
// of an `Any` tree (Print, Marshal, MarshalIndent, WriteIndented).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "product-sdk/json.h"
#include "product-sdk/json/internal.h"

namespace dux::json {
namespace {

using detail::Utf8Len;

// The size of the pieces streamed output is handed over in.
constexpr size_t kPiece = 64 << 10;

Err Unsupported(double d) {
  const char* name = std::isnan(d) ? "NaN" : d > 0 ? "+Inf" : "-Inf";
  return Errorf(std::string("json: unsupported value: ") + name);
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
      Err bad = CheckSyntax(v.text());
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

}  // namespace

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
          out->push_back(kLowerHex[c >> 4]);
          out->push_back(kLowerHex[c & 0xF]);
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

void Printer::Double(double d) { AppendDouble(d, &Scalar()); }

void Printer::Float(float f) { AppendFloat(f, &Scalar()); }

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

}  // namespace dux::json
