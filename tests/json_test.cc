/*
 * Tests a JSON writer that turns Any trees into compact or indented text, and a reader that parses
 * text into Value trees with byte spans and converts them to numbers or to Any. Compact, Pretty
 * and ParseError wrap the calls so that table-driven cases can compare bytes or error text
 * directly. A replacement global operator new counts down a per-thread allowance, and
 * FailingAllocations arms it for one scope. This lets tests force std::bad_alloc partway through
 * building a tree and check that destroying trees allocates nothing. Apart from that thread_local
 * counter, which each guard resets to unarmed when it goes out of scope, the tests share no state.
 */
#include "product-sdk/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/test_util.h"

// An allocator that can be made to fail, for the trees' behaviour when
// memory runs out: while armed on a thread, that many more allocations
// succeed and every later one throws std::bad_alloc. The sanitizer's
// allocator stays in place in its build.
namespace {
// Only this thread's allocations are counted, so other threads are never made to fail. An armed
// value of 3 lets three allocations through, and the fourth and every one after it throw.
thread_local long allocationsLeft = -1;  // -1: not armed
#ifdef DUX_ASAN
// In the sanitizer build the replacement operator new is compiled out, so tests that need failing
// allocations check this flag and skip.
constexpr bool kCanFailAllocations = false;
#else
constexpr bool kCanFailAllocations = true;
#endif
}  // namespace

#ifndef DUX_ASAN
// Replaces the program-wide single-object operator new, so allocations made by the test and by the
// library under test both pass through the countdown.
void* operator new(std::size_t n) {
  // The check comes before the decrement, so a counter at 0 stays at 0 and every later call throws
  // as well.
  if (allocationsLeft == 0) throw std::bad_alloc();
  // Only a positive counter is decremented. The unarmed value -1 never changes, which leaves
  // allocation unlimited.
  if (allocationsLeft > 0) --allocationsLeft;
  // The library's operator delete hands the block to free().
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  // A zero-size request was rounded up to one byte above so that malloc returns a usable block. A
  // null from malloc here is real exhaustion, reported by throwing because operator new may not
  // return null.
  throw std::bad_alloc();
}
#endif

namespace dux::json {
namespace {

// Arms the failing allocator for its lifetime.
class FailingAllocations {
 public:
  // Guards do not nest: a second guard overwrites the count, and the first destructor to run
  // disarms every guard on the thread.
  explicit FailingAllocations(long succeeding) { allocationsLeft = succeeding; }
  ~FailingAllocations() { allocationsLeft = -1; }
  // Copying is disabled so that a copy's destructor cannot disarm the allocator early.
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// The streamed Text() runs only when the expectation fails, that is, when err is non-null. On
// failure the partial or untouched output is still returned, so the caller's byte comparison also
// reports it.
std::string Compact(const Any& v) {
  std::string out;
  Err err = Marshal(v, &out);
  EXPECT_EQ(err, nullptr) << err->Text();
  return out;
}

// Same as Compact but through the indenting writer, which uses two-space indentation as
// IndentLayout shows.
std::string Pretty(const Any& v) {
  std::string out;
  Err err = MarshalIndent(v, &out);
  EXPECT_EQ(err, nullptr) << err->Text();
  return out;
}

// Success maps to the marker "<ok>", so tables can hold accepted and rejected inputs side by side.
// The parsed tree is discarded.
std::string ParseError(std::string_view src) {
  Value v;
  Err err = Parse(src, &v);
  return err == nullptr ? "<ok>" : err->Text();
}

// ---------------------------------------------------------------------------
// Writer

TEST(JsonWriter, StringEscaping) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain", R"("plain")"},
      {"a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"\b\f", R"("\b\f")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},                                          // DEL stays raw
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // valid UTF-8 raw
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                          // a real U+FFFD stays raw
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"("a\u2028b\u2029")"},
      {"x\xffy", R"("x\ufffdy")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},                      // truncated sequence: one per byte
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // encoded surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    // The prefix shows that AppendQuoted appends to out without clearing it. Comparing against
    // Compact on the same string checks that the helper and the full writer escape identically.
    std::string out = "prefix:";
    AppendQuoted(c.in, &out);
    EXPECT_EQ(out, "prefix:" + c.want) << "input " << ::testing::PrintToString(c.in);
    EXPECT_EQ(Compact(Any::String(c.in)), c.want);
  }
}

TEST(JsonWriter, KeysAreEscapedToo) {
  Any m = Any::Map();
  m.Set("<k>\xff", Any::Int(1));
  // Keys go through the same escaping as string values, including replacement of the invalid byte.
  EXPECT_EQ(Compact(m), R"({"\u003ck\u003e\ufffd":1})");
}

TEST(JsonWriter, Numbers) {
  struct Case {
    Any in;
    std::string want;
  };
  // As these cases show, doubles switch to exponent form at 1e21 and above and below 1e-6: 1e20 is
  // written in full, 1e21 as 1e+21, 0.000001 in full and 1e-7 as 1e-7. Each value prints as the
  // shortest text that reads back to it, so Float 0.1f prints 0.1, not its widened double. The
  // literal 9007199254740993 cannot be held exactly in a double and becomes 9007199254740992
  // before it is written.
  const std::vector<Case> cases = {
      {Any::Double(3), "3"},
      {Any::Double(1e21), "1e+21"},
      {Any::Double(1e20), "100000000000000000000"},
      {Any::Double(1e-7), "1e-7"},
      {Any::Double(-1.5e-10), "-1.5e-10"},
      {Any::Double(1e-100), "1e-100"},
      {Any::Double(0.000001), "0.000001"},
      {Any::Double(-0.0), "-0"},
      {Any::Double(0.1), "0.1"},
      {Any::Double(1.2345678901234568e+22), "1.2345678901234568e+22"},
      {Any::Double(9007199254740993.0), "9007199254740992"},
      {Any::Float(0.1f), "0.1"},
      {Any::Float(1e21f), "1e+21"},
      {Any::Float(1e-7f), "1e-7"},
      {Any::Int(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Any::Uint(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Any::Bool(false), "false"},
      {Any::Null(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compact(c.in), c.want);
}

TEST(JsonWriter, NonFiniteFailsAndWritesNothing) {
  struct Case {
    Any in;
    std::string want_err;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {Any::Double(std::nan("")), "json: unsupported value: NaN"},
      {Any::Double(inf), "json: unsupported value: +Inf"},
      {Any::Float(-std::numeric_limits<float>::infinity()), "json: unsupported value: -Inf"},
  };
  // The non-finite value sits in a list after members the writer meets first, to show that the
  // whole tree is checked before any byte reaches the output.
  for (const auto& c : cases) {
    // Deep inside a document, after members that were already encoded.
    Any doc = Any::Struct();
    doc.Set("ok", Any::String("written first")).Set("list", Any::Array().Push(Any::Int(1)).Push(c.in));
    // Both whole-string writers must leave out exactly as it was, neither truncated nor partly
    // filled.
    for (auto* fn : {&Marshal, &MarshalIndent}) {
      std::string out = "untouched";
      Err err = fn(doc, &out);
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->Text(), c.want_err);
      EXPECT_EQ(out, "untouched");
    }
    size_t pieces = 0;
    // The sink always accepts and only counts calls, so a count of zero proves the failure was
    // found before the first piece was produced.
    Err err = WriteIndented(doc, [&](std::string_view) { return ++pieces > 0; });
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->Text(), c.want_err);
    EXPECT_EQ(pieces, 0u) << "a failure is found before anything is written";
  }
}

// The indented text handed over in pieces as it is produced: the same bytes
// as MarshalIndent, whatever a piece boundary falls on (inside a string, an
// escape, deep indentation), and no more once the sink refuses.
TEST(JsonWriter, WriteIndentedStreamsWhatMarshalIndentWrites) {
  // There are 30000 members whose keys and values are full of quotes, backslashes, markup,
  // newlines and a separator character. The output is therefore long enough to be split into many
  // pieces, and escapes are likely to fall across piece boundaries.
  Any wide = Any::Array();
  for (int i = 0; i < 30000; ++i) {
    wide.Push(Any::Map().Set("k\"" + std::to_string(i), Any::String("a\\\"<&>\n\xe2\x80\xa8" + std::to_string(i))));
  }
  // This builds 1000 levels, each level being [i, previous], so the indentation grows to thousands
  // of spaces at the bottom.
  Any deep = Any::Array();
  for (int i = 0; i < 1000; ++i) {
    Any outer = Any::Array();
    outer.Push(Any::Int(i)).Push(std::move(deep));
    deep = std::move(outer);
  }
  // Raw text with loose spacing must be reindented while streaming, and the empty raw value is
  // written as null, as RawValues also shows.
  Any raw = Any::Struct().Set("raw", Any::Raw(R"({"b" : [1, "x<"], "a":{}})")).Set("empty", Any::Raw(""));
  for (const Any* doc : {&wide, &deep, &raw}) {
    std::string whole;
    ASSERT_EQ(MarshalIndent(*doc, &whole), nullptr);
    std::string streamed;
    size_t pieces = 0;
    ASSERT_EQ(WriteIndented(*doc,
                            [&](std::string_view piece) {
                              streamed.append(piece);
                              ++pieces;
                              return true;
                            }),
              nullptr);
    EXPECT_EQ(streamed, whole);
    // Only the small raw document fits in one piece. The two large documents must arrive in more
    // than one, which is what makes the byte comparison a test of piece boundaries.
    EXPECT_EQ(pieces > 1, doc != &raw);
  }
  size_t calls = 0;
  // The sink refuses on its first call (calls becomes 1, and 1 > 1 is false) and would accept
  // later. Exactly one call shows the writer stops at the first refusal, and the nullptr result
  // shows that a refusal is not reported as an error.
  EXPECT_EQ(WriteIndented(wide, [&](std::string_view) { return ++calls > 1 ? true : false; }), nullptr);
  EXPECT_EQ(calls, 1u);
}

// Copies of trees nested far deeper than a call stack would take one frame
// per level for.
TEST(JsonTrees, DeepTreesCopyWithoutACallPerLevel) {
  // This builds 300000 levels, each [previous, {"k": i}], far deeper than a recursive copy or
  // destructor could survive.
  Any deep = Any::Array();
  for (int i = 0; i < 300000; ++i) {
    Any outer = Any::Array();
    outer.Push(std::move(deep)).Push(Any::Map().Set("k", Any::Int(i)));
    deep = std::move(outer);
  }
  // Copy construction and copy assignment over an existing string value are both exercised.
  // Marshalling the source and the assigned copy and comparing the bytes checks that the copy is
  // complete.
  Any copy = deep;
  Any assigned = Any::String("replaced");
  assigned = copy;
  std::string a, b;
  ASSERT_EQ(Marshal(deep, &a), nullptr);
  ASSERT_EQ(Marshal(assigned, &b), nullptr);
  EXPECT_EQ(a, b);

  Value v;
  // 9999 levels is just under the reader's nesting limit. The 30 hand-made wrappers then push the
  // Value tree past what Parse alone would accept.
  ASSERT_EQ(Parse(std::string(9999, '[') + std::string(9999, ']'), &v), nullptr);
  for (int i = 0; i < 30; ++i) {
    Value wrapper;
    wrapper.kind = Value::Kind::kArray;
    wrapper.items.push_back(std::move(v));
    v = std::move(wrapper);
  }
  Value vcopy = v;
  Value vassigned;
  vassigned = vcopy;
  size_t levels = 0;
  for (const Value* node = &vassigned; !node->items.empty(); node = &node->items[0]) ++levels;
  // The walk counts edges from the outermost array to the innermost empty one. There are 9999
  // parsed arrays plus 30 wrappers, 10029 arrays in all, joined by 10028 edges.
  EXPECT_EQ(levels, 9999u + 30 - 1);
}

// A reply's tree, wide and deep: records with nested members and lists, and
// one chain nested almost as deep as the reader allows.
std::string WideAndDeepDocument() {
  // The first 2000 records give width. The chain is then 9000 arrays plus the outer array plus the
  // innermost object, 9002 levels in all, which stays under the 10000 levels NestingLimit shows
  // are accepted.
  std::string doc = "[";
  for (int i = 0; i < 2000; ++i) {
    doc += R"({"id":"r-)" + std::to_string(i) + R"(","tags":["a","b"],"m":{"x":null,"y":{"k":[1,2.5]}}},)";
  }
  doc += std::string(9000, '[') + "{}" + std::string(9000, ']') + "]";
  return doc;
}

// Running out of memory unwinds through trees under construction and ends
// in the caller's handler: tearing a tree down needs no memory of its own,
// however wide or deep the tree.
TEST(JsonTrees, TearingDownTakesNoMemory) {
  if (!kCanFailAllocations) GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
  const std::string doc = WideAndDeepDocument();
  Value v;
  ASSERT_EQ(Parse(doc, &v), nullptr);
  // The trees are held in optionals so that each can be destroyed inside the armed scope below.
  std::optional<Value> copy(v);
  std::optional<Any> any(ToAny(v));
  std::optional<Any> anyCopy(*any);
  {
    // No allocation is allowed while four trees are destroyed. Destructors are noexcept, so any
    // allocation here would throw out of one and terminate the program. Getting past this block
    // therefore shows that teardown needs no memory.
    FailingAllocations none(0);
    v = Value();
    copy.reset();
    any.reset();
    anyCopy.reset();
  }
  EXPECT_TRUE(v.items.empty());

  // Each way a tree is built, failing at several points along the way.
  ASSERT_EQ(Parse(doc, &v), nullptr);
  // The tree is built once, before any guard is armed, as the source for the Any copy case.
  const Any whole = ToAny(v);
  struct Build {
    const char* name;
    std::function<void()> run;
  };
  // Each entry builds a full tree in a different way: parsing into v over its existing tree,
  // copying a Value, converting with numbers kept as written, and copying an Any.
  const std::vector<Build> builds = {
      {"Parse", [&] { (void)Parse(doc, &v); }},
      {"Value copy", [&] { Value out(v); }},
      {"ToAny", [&] { Any out = ToAny(v, Numbers::kAsWritten); }},
      {"Any copy", [&] { Any out(whole); }},
  };
  for (const Build& build : builds) {
    // Every count is expected to throw, which holds only while each build makes more than 3000
    // allocations. The wide document guarantees that.
    for (long succeeding : {0L, 1L, 5L, 100L, 3000L}) {
      // The trace text is built before the allocator is armed, so its own allocation is never the
      // one that fails.
      SCOPED_TRACE(std::string(build.name) + " after " + std::to_string(succeeding) + " allocations");
      bool threw = false;
      {
        // The guard's scope closes before the expectation, so the test framework's allocations for
        // its messages run unarmed.
        FailingAllocations after(succeeding);
        try {
          build.run();
        } catch (const std::bad_alloc&) {
          threw = true;
        }
      }
      EXPECT_TRUE(threw);
    }
  }
}

TEST(JsonWriter, MapKeysSortedStructKeepsOrder) {
  Any m = Any::Map();
  // Map keys are ordered by their bytes: "B" comes before "a" and "b", and the key whose first
  // byte is above 0x7f comes last. Setting an existing key replaces its value in place.
  m.Set("b", Any::Int(1)).Set("a", Any::Int(2)).Set("B", Any::Int(3)).Set("\xc3\xa9", Any::Int(4));
  m.Set("b", Any::Int(5));  // replaces, does not duplicate
  EXPECT_EQ(Compact(m), "{\"B\":3,\"a\":2,\"b\":5,\"\xc3\xa9\":4}");

  Any s = Any::Struct();
  s.Set("zeta", Any::Int(1)).Set("alpha", Any::Int(2)).Set("mid", Any::Int(3));
  // A Struct writes its members in the order they were set, with no sorting.
  EXPECT_EQ(Compact(s), R"({"zeta":1,"alpha":2,"mid":3})");
}

// A member's type says when it is given: an empty text or a 0 held in an
// optional is sent, a bare one is not; an unsigned optional keeps its range.
TEST(JsonWriter, SetGivenFollowsTheMembersType) {
  struct Members {
    std::optional<std::string> text;
    std::optional<bool> flag;
    std::optional<int32_t> small;
    std::optional<int64_t> wide;
    std::optional<uint64_t> count;
    std::string bare;
    std::vector<std::string> texts;
    std::vector<int64_t> ids;
    int64_t number = 0;
    int32_t count32 = 0;
    Any raw;
  } m;
  // SetGiven reads each member through its pointer. The table is therefore rebuilt for every check
  // so that it sees the members' current values, and its order, not the assignment order, decides
  // the output order.
  const auto table = [&m] {
    return Any::Struct().SetGiven({{"text", &m.text},
                                   {"flag", &m.flag},
                                   {"small", &m.small},
                                   {"wide", &m.wide},
                                   {"count", &m.count},
                                   {"bare", &m.bare},
                                   {"texts", &m.texts},
                                   {"ids", &m.ids},
                                   {"number", &m.number},
                                   {"count32", &m.count32},
                                   {"raw", &m.raw}});
  };
  // With every member at its default, nothing is written. Disengaged optionals, empty strings and
  // vectors, zero integers and a default Any are all skipped.
  EXPECT_EQ(Compact(table()), "{}");

  m.text = "";
  m.flag = false;
  m.small = 0;
  m.wide = 0;
  m.count = 0;
  // Engaged optionals are written even when they hold an empty string, false or 0, while the bare
  // members, still empty or zero, stay out.
  EXPECT_EQ(Compact(table()), R"({"text":"","flag":false,"small":0,"wide":0,"count":0})");

  m.wide = -1;
  m.count = std::numeric_limits<uint64_t>::max();
  m.bare = "b";
  m.texts = {"x"};
  m.ids = {7};
  m.number = -2;
  m.count32 = 3;
  m.raw = Any::Map();
  // Once the bare members hold non-empty or non-zero values they appear, an empty Map in the Any
  // is written as {}, and the unsigned maximum is written in full.
  EXPECT_EQ(Compact(table()),
            R"({"text":"","flag":false,"small":0,"wide":-1,"count":18446744073709551615,"bare":"b","texts":["x"],)"
            R"("ids":[7],"number":-2,"count32":3,"raw":{}})");
}

TEST(JsonWriter, IndentLayout) {
  Any doc = Any::Struct();
  doc.Set("name", Any::String("n"))
      .Set("empty_obj", Any::Map())
      .Set("empty_arr", Any::Array())
      .Set("list", Any::Array().Push(Any::Int(1)).Push(Any::Struct().Set("x", Any::Null())).Push(Any::Array()))
      .Set("nested", Any::Map().Set("k", Any::Map().Set("deep", Any::Bool(true))));
  // Each member goes on its own line, with ": " after keys and commas ending lines. Empty
  // containers stay as {} and [] on one line.
  EXPECT_EQ(Pretty(doc),
            "{\n"
            "  \"name\": \"n\",\n"
            "  \"empty_obj\": {},\n"
            "  \"empty_arr\": [],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": null\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"nested\": {\n"
            "    \"k\": {\n"
            "      \"deep\": true\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(Pretty(Any::Map()), "{}");
  EXPECT_EQ(Pretty(Any::Array()), "[]");
  // A top-level scalar is written unchanged, and punctuation inside a string does not trigger line
  // breaks.
  EXPECT_EQ(Pretty(Any::String("a:b,{c}[d]")), R"("a:b,{c}[d]")");
}

TEST(JsonWriter, RawValues) {
  struct Case {
    std::string raw;
    std::string compact;
    std::string pretty;  // inside {"v": ...}
  };
  // Whitespace in raw text is dropped in compact form and replaced by the standard layout when
  // indented. A number such as 1.50E+3 keeps its written text, and escapes already in a string
  // stay as written while a bare < is escaped. Empty raw text is written as null.
  const std::vector<Case> cases = {
      {"[1, 2]", "[1,2]", "{\n  \"v\": [\n    1,\n    2\n  ]\n}"},
      {" { \"a\" : 1.50E+3 ,\n\t\"b\":[ ] } ", R"({"a":1.50E+3,"b":[]})",
       "{\n  \"v\": {\n    \"a\": 1.50E+3,\n    \"b\": []\n  }\n}"},
      {"\"\\\" <\"", R"("\" \u003c")", R"({
  "v": "\" \u003c"
})"},
      {"\"sp ace\\\\\"", R"("sp ace\\")", "{\n  \"v\": \"sp ace\\\\\"\n}"},
      {"", "null", "{\n  \"v\": null\n}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compact(Any::Raw(c.raw)), c.compact) << c.raw;
    EXPECT_EQ(Pretty(Any::Struct().Set("v", Any::Raw(c.raw))), c.pretty) << c.raw;
  }
  // Escapes kept as written; markup and line separators escaped.
  EXPECT_EQ(Compact(Any::Raw("\"\\u00e9\\/ <b> & x\xe2\x80\xa8\xe2\x80\xa9\"")),
            R"("\u00e9\/ \u003cb\u003e \u0026 x\u2028\u2029")");
}

TEST(JsonWriter, InvalidRawFailsAndWritesNothing) {
  // Each raw text is invalid in a different way: a trailing comma, single quotes, two values, a
  // cut-off literal, an open string and a leading zero.
  for (const std::string raw : {"[1,]", "{'a':1}", "1 2", "tru", "\"open", "01"}) {
    Any doc = Any::Struct();
    doc.Set("first", Any::Int(1)).Set("v", Any::Raw(raw));
    std::string out = "untouched";
    Err err = Marshal(doc, &out);
    ASSERT_NE(err, nullptr) << raw;
    // rfind with position 0 succeeds only at the start, so this checks that the error begins with
    // the fixed prefix, whatever detail follows.
    EXPECT_EQ(err->Text().rfind("json: error calling MarshalJSON for type json.RawMessage: ", 0), 0u) << err->Text();
    EXPECT_EQ(out, "untouched");
  }
  std::string out;
  Err err = Marshal(Any::Raw("[1,]"), &out);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Text(),
            "json: error calling MarshalJSON for type json.RawMessage: invalid character ']' looking for "
            "beginning of value");
}

// Compact bytes of trees with every corner the writer must get right, held
// against bytes recorded from the writer. A tree that cannot be written fails
// with the error of its first bad node in writing order (a sorted map's
// members sorted, a subtree before its later siblings), the same from every
// writer, and nothing is written.
TEST(JsonWriter, CompactTrickyTrees) {
  struct Case {
    std::string name;
    Any in;
    std::string want;  // the bytes, or the error
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::string bad_raw = "json: error calling MarshalJSON for type json.RawMessage: ";
  // The members are added directly, bypassing Set's replacement, so the map really holds two "k"
  // entries. The expected output shows that sorting keeps equal keys in insertion order, 1 before
  // 3.
  Any equal_keys = Any::Map();
  equal_keys.members().emplace_back("k", Any::Int(1));
  equal_keys.members().emplace_back("a", Any::Int(2));
  equal_keys.members().emplace_back("k", Any::Int(3));
  const std::vector<Case> cases = {
      {"sorted map",
       Any::Map()
           .Set("b", Any::Int(2))
           .Set(
               "a\xc3\xa9",
               Any::Struct().Set("z", Any::Int(1)).Set("y", Any::Map().Set("d", Any::Null()).Set("c", Any::Bool(true))))
           .Set("", Any::Null())
           .Set("<&>\n", Any::String("v"))
           .Set("a", Any::Array().Push(Any::Int(-1)))
           .Set("b", Any::Int(3)),
       "{\"\":null,\"\\u003c\\u0026\\u003e\\n\":\"v\",\"a\":[-1],\"a\xc3\xa9\":{\"z\":1,\"y\":{\"c\":true,\"d\":null}},"
       "\"b\":3}"},
      {"sorted map, equal keys in insertion order", equal_keys, R"({"a":2,"k":1,"k":3})"},
      {"raw text with spaces, escapes and markup",
       Any::Raw(" {\n \"k\" : [ 1 , -0.50E+3 , true,false , null, 1e400 ] ,\t\"s<\" : \"a <b> & \\\"q\\\" \\u00e9\\/ "
                "\xe2\x80\xa8\xe2\x80\xa9\" ,\r\n \"k\" : { } , \"a\":\"\\\\\" } \n"),
       R"({"k":[1,-0.50E+3,true,false,null,1e400],"s\u003c":"a \u003cb\u003e \u0026 \"q\" \u00e9\/ \u2028\u2029",)"
       R"("k":{},"a":"\\"})"},
      {"raw values in place",
       Any::Struct()
           .Set("s", Any::Raw("  \" x \"  "))
           .Set("e", Any::Raw(""))
           .Set("a",
                Any::Array().Push(Any::Raw(" 1e5 ")).Push(Any::Raw("[ ]")).Push(Any::Raw("\t{ \"\" : [ {} , [ ] ] }")))
           .Set("n", Any::Raw("null")),
       R"({"s":" x ","e":null,"a":[1e5,[],{"":[{},[]]}],"n":null})"},
      {"nested empties",
       Any::Struct()
           .Set("a", Any::Array())
           .Set("o", Any::Struct())
           .Set("m", Any::Map())
           .Set("n", Any::Array().Push(Any::Array()).Push(Any::Array().Push(Any::Map()).Push(Any::Struct())))
           .Set("x", Any::Array().Push(Any::Array().Push(Any::Array()))),
       R"({"a":[],"o":{},"m":{},"n":[[],[{},{}]],"x":[[[]]]})"},
      {"scalars",
       Any::Array()
           .Push(Any::Int(std::numeric_limits<int64_t>::min()))
           .Push(Any::Uint(std::numeric_limits<uint64_t>::max()))
           .Push(Any::Double(1e21))
           .Push(Any::Double(1e-7))
           .Push(Any::Double(-0.0))
           .Push(Any::Double(123456789.125))
           .Push(Any::Float(3.14f))
           .Push(Any::String(std::string("\x01\t\"\\</script>\xff\xe2\x80\xa9\x00", 18)))
           .Push(Any::Null()),
       R"([-9223372036854775808,18446744073709551615,1e+21,1e-7,-0,123456789.125,3.14,)"
       R"("\u0001\t\"\\\u003c/script\u003e\ufffd\u2029\u0000",null])"},
      {"a string alone", Any::String("<>"), R"("\u003c\u003e")"},
      {"raw text alone", Any::Raw(" [ \"<\" , {\"a\" :1} ] "), R"(["\u003c",{"a":1}])"},
      {"NaN after written members",
       Any::Struct()
           .Set("ok", Any::String("first"))
           .Set("l", Any::Array().Push(Any::Int(1)).Push(Any::Double(std::nan("")))),
       "json: unsupported value: NaN"},
      {"the first of a sorted map's bad members",
       Any::Map().Set("b", Any::Double(std::nan(""))).Set("a", Any::Double(inf)), "json: unsupported value: +Inf"},
      {"a struct's bad members in declared order",
       Any::Struct().Set("b", Any::Raw("[1,]")).Set("a", Any::Double(std::nan(""))),
       bad_raw + "invalid character ']' looking for beginning of value"},
      {"bad raw values in a sorted map", Any::Map().Set("b", Any::Raw("tru")).Set("a", Any::Raw("{'a':1}")),
       bad_raw + "invalid character '\\'' looking for beginning of object key string"},
      {"a subtree before its later siblings",
       Any::Array()
           .Push(Any::Map().Set("z", Any::Array().Push(Any::Float(-std::numeric_limits<float>::infinity()))))
           .Push(Any::Double(inf)),
       "json: unsupported value: -Inf"},
      {"bad raw text alone", Any::Raw("1 2"), bad_raw + "invalid character '2' after top-level value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Any expected text starting with "json: " is an error message, and everything else is the
    // bytes to expect.
    const bool fails = c.want.rfind("json: ", 0) == 0;
    std::string out = "untouched";
    Err err = Marshal(c.in, &out);
    EXPECT_EQ(dux::testing::Text(err), fails ? c.want : "<nil>");
    EXPECT_EQ(out, fails ? "untouched" : c.want);
    std::string pretty = "untouched";
    err = MarshalIndent(c.in, &pretty);
    EXPECT_EQ(dux::testing::Text(err), fails ? c.want : "<nil>");
    if (fails) {
      EXPECT_EQ(pretty, "untouched");
    } else {
      // Both layouts write the same tokens.
      std::string reindented;
      // Indenting the compact bytes must give exactly MarshalIndent's output, which checks that
      // both layouts write the same tokens.
      ASSERT_EQ(Indent(out, &reindented), nullptr);
      EXPECT_EQ(reindented, pretty);
    }
  }

  // Far deeper than a call stack would take one frame per level for, with
  // raw text at the bottom, and a bad node there before a later bad sibling.
  const int levels = 100000;
  // There are 100000 levels, each an array holding a Map with "k" (the level below) and raw " 1 "
  // under "a". Sorting puts "a" first, so each level writes [{"a":1,"k":, and the raw " [ ] " at
  // the bottom becomes [].
  Any deep = Any::Raw(" [ ] ");
  std::string want;
  for (int i = 0; i < levels; ++i) {
    Any level = Any::Map();
    level.Set("k", std::move(deep)).Set("a", Any::Raw(" 1 "));
    deep = Any::Array();
    deep.Push(std::move(level));
    want += R"([{"a":1,"k":)";
  }
  want += "[]";
  for (int i = 0; i < levels; ++i) want += "}]";
  EXPECT_EQ(Compact(deep), want);
  // members() keeps insertion order and sorting happens only when writing, so members()[0] is "k"
  // even though "a" is written first. The walk stops at the raw bottom node, whose kind is not an
  // array.
  Any* bottom = &deep;
  while (bottom->kind() == Any::Kind::kArray) bottom = &bottom->items()[0].members()[0].second;  // "k"
  *bottom = Any::Double(std::nan(""));
  Any bad = Any::Array();
  // NaN sits at the bottom of the first element and +Inf is the later sibling. The expected NaN
  // error shows the subtree is checked first, even 100000 levels down.
  bad.Push(std::move(deep)).Push(Any::Double(inf));
  for (auto* fn : {&Marshal, &MarshalIndent}) {
    std::string out = "untouched";
    EXPECT_EQ(dux::testing::Text(fn(bad, &out)), "json: unsupported value: NaN");
    EXPECT_EQ(out, "untouched");
  }
}

TEST(JsonWriter, IndentExistingText) {
  std::string out;
  ASSERT_EQ(Indent(" {\"a\":[1,{}],\n \"b\" : { \"c\" :\"<x>\"} , \"d\": [ ] }\n", &out), nullptr);
  // Indent only re-lays out the text. The string "<x>" keeps its raw markup here, unlike Marshal,
  // which escapes it.
  EXPECT_EQ(out,
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {}\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": \"<x>\"\n"
            "  },\n"
            "  \"d\": []\n"
            "}");
  out = "untouched";
  Err err = Indent("{\"a\":1}}", &out);
  ASSERT_NE(err, nullptr);
  // Indent's errors carry no "json: " prefix, and as with the writers a failure leaves out
  // untouched.
  EXPECT_EQ(err->Text(), "invalid character '}' after top-level value");
  EXPECT_EQ(out, "untouched");
}

// ---------------------------------------------------------------------------
// Reader

TEST(JsonReader, Strictness) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Input that stops in the middle of a number or literal is reported as the character ' ', as
  // with "-" and "tru", while a stop elsewhere is "unexpected end of JSON input". A leading zero
  // ends the number, so "01" fails on the '1' after it. A byte-order mark, comments and a trailing
  // NUL are all rejected.
  const std::vector<Case> cases = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"[1,2", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"'a'", R"(invalid character '\'' looking for beginning of value)"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"[01]", "invalid character '1' after array element"},
      {"-", "invalid character ' ' in numeric literal"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e+", "invalid character ' ' in exponent of numeric literal"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"nul", "invalid character ' ' in literal null (expecting 'l')"},
      {"[fals3]", "invalid character '3' in literal false (expecting 'e')"},
      {"True", "invalid character 'T' looking for beginning of value"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
      {"\"a\nb\"", R"(invalid character '\n' in string literal)"},
      {std::string("\"a\x01\""), R"(invalid character '\x01' in string literal)"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", R"(invalid character 'g' in \u hexadecimal character escape)"},
      {"\"\\u12", "unexpected end of JSON input"},
      {"\xef\xbb\xbf{}", "invalid character '\xc3\xaf' looking for beginning of value"},
      {std::string("[1]\0", 4), R"(invalid character '\x00' after top-level value)"},
      {"/*c*/1", "invalid character '/' looking for beginning of value"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.in), c.want) << ::testing::PrintToString(c.in);

  // These are accepted: negative zero, signed exponents in either case, all four whitespace
  // characters, an empty key and an escaped slash.
  for (const std::string ok : {"0", "-0", "-0.0e-0", "1E+2", " \t\r\n[ ] ", "{\"\":\"\"}", "\"\\/\"", "null"}) {
    EXPECT_EQ(ParseError(ok), "<ok>") << ok;
  }
}

TEST(JsonReader, ErrorLeavesTargetUntouched) {
  Value v;
  ASSERT_EQ(Parse("[1]", &v), nullptr);
  // The second parse fails, so v must still hold the tree from the first parse: one item with the
  // text "1".
  ASSERT_NE(Parse("[2", &v), nullptr);
  ASSERT_EQ(v.items.size(), 1u);
  EXPECT_EQ(v.items[0].text, "1");
}

TEST(JsonReader, StringDecoding) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::string fffd = "\xef\xbf\xbd";
  const std::vector<Case> cases = {
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\ud800")", fffd},
      {R"("\ud800x")", fffd + "x"},
      {R"("\udc00\ud800")", fffd + fffd},
      {R"("\ud800\u0041")", fffd + "A"},
      {R"("\ud800\ud800\udc00")", fffd + "\xf0\x90\x80\x80"},
      {"\"x\xffy\"", "x" + fffd + "y"},
      {"\"\xe2\x82\"", fffd + fffd},
      {"\"\xed\xa0\x80\"", fffd + fffd + fffd},
      {"\"\xc3\xa9\x7f\"", "\xc3\xa9\x7f"},
  };
  for (const auto& c : cases) {
    Value v;
    Err err = Parse(c.in, &v);
    ASSERT_EQ(err, nullptr) << c.in << ": " << err->Text();
    ASSERT_TRUE(v.is_string());
    EXPECT_EQ(v.text, c.want) << c.in;
  }
  // Keys decode the same way.
  Value v;
  ASSERT_EQ(Parse("{\"k\\u00e9\xff\":1}", &v), nullptr);
  ASSERT_EQ(v.members.size(), 1u);
  EXPECT_EQ(v.members[0].first, "k\xc3\xa9" + fffd);
}

TEST(JsonReader, SpansAndRawSubDocuments) {
  const std::string src =
      " {\"code\": 0, \"data\" : { \"a\" : [ 1 , {\"b\":\"x\\n\"} ],\n \"n\":-1.5e3 } , \"t\":true} ";
  Value v;
  ASSERT_EQ(Parse(src, &v), nullptr);
  ASSERT_TRUE(v.is_object());
  // Spans are byte offsets into src, and Raw slices src with them. The root's span leaves out the
  // single leading and trailing spaces, hence substr(1, size - 2).
  EXPECT_EQ(v.Raw(src), src.substr(1, src.size() - 2));
  const Value* data = v.Find("data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Raw(src), "{ \"a\" : [ 1 , {\"b\":\"x\\n\"} ],\n \"n\":-1.5e3 }");
  const Value* a = data->Find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Raw(src), "[ 1 , {\"b\":\"x\\n\"} ]");
  ASSERT_EQ(a->items.size(), 2u);
  EXPECT_EQ(a->items[0].Raw(src), "1");
  EXPECT_EQ(a->items[1].Raw(src), "{\"b\":\"x\\n\"}");
  EXPECT_EQ(a->items[1].Find("b")->Raw(src), "\"x\\n\"");
  // For strings, Raw gives the quoted source text with escapes while text holds the decoded value.
  // For numbers, both hold the literal as written.
  EXPECT_EQ(a->items[1].Find("b")->text, "x\n");
  EXPECT_EQ(data->Find("n")->Raw(src), "-1.5e3");
  EXPECT_EQ(data->Find("n")->text, "-1.5e3");
  EXPECT_EQ(v.Find("t")->Raw(src), "true");
  EXPECT_EQ(v.Find("code")->Raw(src), "0");

  Value scalar;
  ASSERT_EQ(Parse("\n null\t", &scalar), nullptr);
  EXPECT_TRUE(scalar.is_null());
  // In "\n null\t", null starts at offset 2 and end is exclusive, so end is 2 + 4 = 6.
  EXPECT_EQ(scalar.begin, 2u);
  EXPECT_EQ(scalar.end, 6u);
}

TEST(JsonReader, DuplicatesKeptInOrder) {
  Value v;
  ASSERT_EQ(Parse(R"({"a":1,"b":2,"a":3})", &v), nullptr);
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].first, "a");
  EXPECT_EQ(v.members[0].second.text, "1");
  EXPECT_EQ(v.members[1].first, "b");
  EXPECT_EQ(v.members[2].first, "a");
  // Find returns the last member with the key and is case-sensitive: "A" finds nothing.
  EXPECT_EQ(v.Find("a")->text, "3");
  EXPECT_EQ(v.Find("A"), nullptr);

  // The "any" reading keeps the last duplicate; its keys come out sorted.
  EXPECT_EQ(Compact(ToAny(v)), R"({"a":3,"b":2})");
}

TEST(JsonReader, NestingLimit) {
  const size_t limit = 10000;
  Value v;
  const std::string deepest = std::string(limit, '[') + std::string(limit, ']');
  // Exactly 10000 nested arrays are accepted, and the pipeline below re-writes them.
  ASSERT_EQ(Parse(deepest, &v), nullptr);
  // The whole pipeline copes with a tree at the limit.
  EXPECT_EQ(Compact(ToAny(v)), deepest);
  // One level more fails, and the error names the character that crossed the limit.
  Err err = Parse(std::string(limit + 1, '[') + std::string(limit + 1, ']'), &v);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Text(), "invalid character '[' exceeded max depth");
  // Hostile inputs far beyond the limit fail the same way, without a crash.
  EXPECT_EQ(ParseError(std::string(1000000, '[')), "invalid character '[' exceeded max depth");
  std::string objects;
  for (int i = 0; i < 200000; ++i) objects += "{\"a\":";
  EXPECT_EQ(ParseError(objects), "invalid character '{' exceeded max depth");
}

TEST(JsonReader, NumberConversions) {
  struct Case {
    std::string lit;
    bool int_ok;
    int64_t i;
    bool uint_ok;
    uint64_t u;
    bool dbl_ok;
    double d;
  };
  // Integer conversions accept only literals without a fraction or exponent, so "1.0" and "1e2"
  // fail. "-0" converts to int 0 but not to uint. Uint goes up to 2^64-1. A double overflow such
  // as 1e400 fails, while underflow becomes zero with its sign kept. 9007199254740993 is exact as
  // an integer but rounds to ...992 as a double.
  const std::vector<Case> cases = {
      {"0", true, 0, true, 0, true, 0},
      {"-0", true, 0, false, 0, true, -0.0},
      {"42", true, 42, true, 42, true, 42},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), false, 0, true, -9223372036854775808.0},
      {"9223372036854775808", false, 0, true, 9223372036854775808ull, true, 9223372036854775808.0},
      {"18446744073709551615", false, 0, true, std::numeric_limits<uint64_t>::max(), true, 18446744073709551615.0},
      {"18446744073709551616", false, 0, false, 0, true, 18446744073709551616.0},
      {"1.0", false, 0, false, 0, true, 1.0},
      {"1e2", false, 0, false, 0, true, 100},
      {"1E-2", false, 0, false, 0, true, 0.01},
      {"0.1", false, 0, false, 0, true, 0.1},
      {"9007199254740993", true, 9007199254740993, true, 9007199254740993ull, true, 9007199254740992.0},
      {"2.2250738585072011e-308", false, 0, false, 0, true, 2.2250738585072011e-308},
      {"1e400", false, 0, false, 0, false, 0},
      {"-1e400", false, 0, false, 0, false, 0},
      {"1e-400", false, 0, false, 0, true, 0},
      {"-0.0000001e-400", false, 0, false, 0, true, -0.0},
  };
  for (const auto& c : cases) {
    Value v;
    ASSERT_EQ(Parse(c.lit, &v), nullptr) << c.lit;
    // Each output starts at 7 and is compared only when its conversion succeeds.
    int64_t i = 7;
    uint64_t u = 7;
    double d = 7;
    EXPECT_EQ(ToInt64(v, &i), c.int_ok) << c.lit;
    EXPECT_EQ(ToUint64(v, &u), c.uint_ok) << c.lit;
    EXPECT_EQ(ToDouble(v, &d), c.dbl_ok) << c.lit;
    if (c.int_ok) {
      EXPECT_EQ(i, c.i) << c.lit;
    }
    if (c.uint_ok) {
      EXPECT_EQ(u, c.u) << c.lit;
    }
    if (c.dbl_ok) {
      EXPECT_EQ(d, c.d) << c.lit;
      EXPECT_EQ(std::signbit(d), std::signbit(c.d)) << c.lit;
    }
  }
  Value s;
  ASSERT_EQ(Parse("\"1\"", &s), nullptr);
  int64_t i = 0;
  double d = 0;
  // A quoted number is a string, so both numeric conversions refuse it.
  EXPECT_FALSE(ToInt64(s, &i));
  EXPECT_FALSE(ToDouble(s, &d));
}

TEST(JsonReader, ToAnyMakesEveryNumberADouble) {
  const std::string src = R"({"z":[1,9007199254740993,-0,1.5e300,"<s>",true,null,{}],"a":{"y":1,"x":2}})";
  Value v;
  ASSERT_EQ(Parse(src, &v), nullptr);
  // With no number mode given, every number becomes a double and every object becomes a sorted
  // map. So 9007199254740993 is written as ...992, 1.5e300 as 1.5e+300, and "a" now comes before
  // "z".
  Any a = ToAny(v);
  EXPECT_EQ(a.kind(), Any::Kind::kObject);
  EXPECT_TRUE(a.sorted());
  EXPECT_EQ(a.Find("z")->items()[1].kind(), Any::Kind::kDouble);
  EXPECT_EQ(Compact(a), R"({"a":{"x":2,"y":1},"z":[1,9007199254740992,-0,1.5e+300,"\u003cs\u003e",true,null,{}]})");
}

TEST(JsonRoundTrip, WriterOutputReadsBack) {
  // Every byte value and the separators survive a write and a read, apart
  // from invalid UTF-8, which comes back as U+FFFD.
  std::string all;
  // Every byte from 1 to 0x7f is included, so each control character, quote, backslash and markup
  // character must round-trip. The result is used as both key and value.
  for (int c = 1; c < 0x80; ++c) all.push_back(static_cast<char>(c));
  all += "\xe2\x80\xa8\xf0\x9f\x98\x80";
  std::string out;
  ASSERT_EQ(Marshal(Any::Struct().Set(all, Any::String(all)), &out), nullptr);
  Value v;
  ASSERT_EQ(Parse(out, &v), nullptr);
  ASSERT_EQ(v.members.size(), 1u);
  EXPECT_EQ(v.members[0].first, all);
  EXPECT_EQ(v.members[0].second.text, all);
}

}  // namespace
}  // namespace dux::json
