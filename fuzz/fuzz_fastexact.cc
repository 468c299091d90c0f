// Every fast route against the exact route it stands in for, on the same
// input, byte for byte and error for error. A fast route may hand an input
// over (the exact route then decides it), but what it takes on must come out
// as the exact route has it:
//  - the direct decoder: the record the exact decoder reads;
//  - the direct printer (WriteRecordIndented, where RecordPrintsDirectly
//    lets the command layer use it): the bytes MarshalIndent writes for
//    RecordJSON, for records read by the exact decoder and by the plain
//    reader alike (the plain reader keeps a map key given twice);
//  - a reply armed for the record it fills (lists and free-form values left
//    as text), behind the shallow envelope scan: the error, else the printed
//    bytes, of the exact decoder behind the full envelope reading;
//  - the envelope found by the shallow scan (member names compared as
//    they read, escapes and all): the error, and the data handed on, of the
//    envelope read from the body parsed whole;
//  - a bare list of records held as text: those of the list read whole;
//  - a bare list of a record's repeated field (RecordListTarget) held as
//    text for a reply armed for the record: the error, else the printed
//    bytes, of the list decoded whole;
//  - a page of channel instances or callback rules held as text: those of
//    the page read whole;
//  - free-form data (ProductData) held as text: the error, else the printed
//    bytes, of the data read whole (UnmarshalJSON) behind the full envelope
//    reading.
// The first byte picks the record type (its value modulo 17: seeds spell
// the types from D on); the rest is the reply, whose envelope is compared
// whatever the type.
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/util/message_differencer.h>
#include <google/protobuf/wrappers.pb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "canned_http.h"
#include "cli/commands/io.h"
#include "fastexact.pb.h"
#include "product-sdk/agent/agent.h"
#include "product-sdk/agent/channels.h"
#include "product-sdk/client.h"
#include "product-sdk/json.h"
#include "product-sdk/record_list.h"
#include "product-sdk/records.h"
#include "product-sdk/response.h"
#include "product-sdk/transport.h"
#include "product/catalog_common.pb.h"
#include "product/catalog_file.pb.h"
#include "product/compute.pb.h"
#include "product/iam.pb.h"
#include "product/sql.pb.h"
#include "product/workflow.pb.h"

namespace {

namespace sdk = dux::sdk;
namespace pb = tidewell::sdk::product;
using google::protobuf::Message;

std::string Text(const dux::Err& e) { return e == nullptr ? "(none)" : e->Text(); }

[[noreturn]] void Differ(const char* route, std::string_view fast, std::string_view exact) {
  std::fprintf(stderr, "fast and exact differ: %s\n--- fast\n%.*s\n--- exact\n%.*s\n", route,
               static_cast<int>(fast.size()), fast.data(), static_cast<int>(exact.size()), exact.data());
  abort();
}

void Same(const char* route, std::string_view fast, std::string_view exact) {
  if (fast != exact) Differ(route, fast, exact);
}

// What the command layer prints for a result: its text (with the closing
// newline), or the error, with whatever reached the output before it.
struct Printed {
  std::string text;
  dux::Err err;
  std::string Show() const { return err == nullptr ? text : "error: " + err->Text() + "\noutput: " + text; }
};

// The exact route's result as the command layer prints it: the call's
// error, else the exact printer's bytes (it fails before it writes).
Printed Exact(const dux::Err& callErr, const dux::json::Any& v) {
  Printed p;
  p.err = callErr != nullptr ? callErr : dux::json::MarshalIndent(v, &p.text);
  if (p.err == nullptr) {
    p.text += '\n';
  } else {
    p.text.clear();
  }
  return p;
}

// The fast route's result as the command layer prints it: the call's error,
// else what print writes and its error.
template <class Print>
Printed Fast(const dux::Err& callErr, const Print& print) {
  Printed p;
  if (callErr != nullptr) {
    p.err = callErr;
    return p;
  }
  std::ostringstream out;
  p.err = print(out);
  p.text = out.str();
  return p;
}

void SamePrinted(const char* route, const Printed& fast, const Printed& exact) {
  if ((fast.err == nullptr) != (exact.err == nullptr) || Text(fast.err) != Text(exact.err) || fast.text != exact.text) {
    Differ(route, fast.Show(), exact.Show());
  }
}

// How the command layer prints a record no reply was armed for.
dux::Err PrintRecord(std::ostream& out, const Message& record) {
  sdk::RecordReply none;
  return dux::cli::printJSON(out, record, none);
}

// The record as the exact printer writes it, for a record that must print.
std::string Indented(const char* route, const Message& msg) {
  std::string out;
  if (dux::Err e = dux::json::MarshalIndent(sdk::RecordJSON(msg), &out)) Differ(route, "(not printed)", e->Text());
  return out;
}

// The direct printer where the command layer would use it.
void PrintsAsExact(const char* route, const Message& msg) {
  if (!sdk::RecordPrintsDirectly(msg)) return;
  std::string direct;
  if (!sdk::WriteRecordIndented(msg, [&direct](std::string_view piece) {
        direct.append(piece);
        return true;
      })) {
    abort();
  }
  Same(route, direct, Indented(route, msg));
}

// What the envelope reading hands on: the data with its label, or a
// success without data accepted.
class Handed : public sdk::ResultTarget {
 public:
  std::string got = "(nothing)";
  dux::Err Decode(std::string_view data, std::string_view label) override {
    got = std::string(label) + ": " + std::string(data);
    return nullptr;
  }
  bool AcceptMissingData() override {
    got = "(no data)";
    return true;
  }
};

// The shallow envelope scan against the body parsed whole.
void Envelopes(std::string_view body) {
  Handed fast;
  Handed whole;
  const dux::Err fastErr = sdk::parseProductResponse(body, &fast, "rid");
  const dux::Err wholeErr = sdk::parseProductResponseWhole(body, &whole, "rid");
  SamePrinted("envelope scan", Printed{fast.got, fastErr}, Printed{whole.got, wholeErr});
  SamePrinted("envelope scan without a result", Printed{"", sdk::parseProductResponse(body, nullptr, "rid")},
              Printed{"", sdk::parseProductResponseWhole(body, nullptr, "rid")});
}

// The exact decoder behind the envelope, as a record result without any
// fast route has it.
class ExactRecordTarget : public sdk::ResultTarget {
 public:
  explicit ExactRecordTarget(Message& msg) : msg_(msg) { msg_.Clear(); }
  dux::Err Decode(std::string_view data, std::string_view label) override {
    if (dux::Err e = sdk::DecodeRecord(data, &msg_)) {
      msg_.Clear();
      return sdk::WrapDecodeError(label, e);
    }
    return nullptr;
  }

 private:
  Message& msg_;
};

// The direct decoder takes on what the exact one reads the same way.
template <class T>
void Decoders(std::string_view text) {
  T exact;
  const dux::Err err = sdk::DecodeRecord(text, &exact);
  if (err == nullptr) PrintsAsExact("direct printer, record read exactly", exact);
  T direct;
  if (!sdk::DecodeRecordDirect(text, &direct)) return;
  if (err != nullptr) Differ("direct decoder", "(read)", err->Text());
  if (!google::protobuf::util::MessageDifferencer::Equals(direct, exact)) {
    Differ("direct decoder", direct.DebugString(), exact.DebugString());
  }
  PrintsAsExact("direct printer, record read directly", direct);
}

// The plain reader keeps what the mapping refuses (a map key twice, members
// it does not know); the direct printer must still write what the exact one
// writes.
template <class T>
void PlainRecord(std::string_view text) {
  dux::json::Value v;
  if (dux::json::Parse(text, &v) != nullptr) return;
  T plain;
  if (sdk::ReadRecordPlain(v, &plain) != nullptr) return;
  PrintsAsExact("direct printer, record read plainly", plain);
  SamePrinted("printed record read plainly",
              Fast(nullptr, [&plain](std::ostream& out) { return PrintRecord(out, plain); }),
              Exact(nullptr, sdk::RecordJSON(plain)));
}

// A record result as a word that only prints it has it (the reply armed for
// it, the shallow envelope scan first) and as a word without any fast route.
template <class T>
void RecordReplies(std::string_view body) {
  T exact;
  ExactRecordTarget exactTarget(exact);
  const dux::Err exactErr = sdk::parseProductResponseWhole(body, &exactTarget, "rid");
  const Printed want = Exact(exactErr, sdk::RecordJSON(exact));

  T armed;
  sdk::RecordReply reply;
  reply.Expect(armed);
  sdk::RecordTarget armedTarget(armed, &reply);
  *armedTarget.TextHome() = body;
  const dux::Err armedErr = sdk::parseProductResponse(*reply.Text(), &armedTarget, "rid");
  SamePrinted("armed record reply",
              Fast(armedErr, [&](std::ostream& out) { return dux::cli::printJSON(out, armed, reply); }), want);

  T plain;
  sdk::RecordTarget plainTarget(plain);
  const dux::Err plainErr = sdk::parseProductResponse(body, &plainTarget, "rid");
  SamePrinted("record reply", Fast(plainErr, [&](std::ostream& out) { return PrintRecord(out, plain); }), want);
}

// How a word prints a list or page: held ones a record at a time.
template <class Held>
auto PrintHeld(const Held& held) {
  return [&held](std::ostream& out) {
    return dux::cli::printJSON(out, [&held](const auto& sink) { return sdk::WriteIndented(held, sink); });
  };
}

// A bare list of records read plainly: held as text for a caller that only
// prints it, read whole otherwise.
template <class T>
void PlainLists(std::string_view body) {
  sdk::RecordList<T> exact;
  sdk::PlainListTarget<T> exactTarget(sdk::CallContext::Background(), &exact, "[]Record");
  const dux::Err exactErr = sdk::parseProductResponseWhole(body, &exactTarget, "rid");
  const Printed want = Exact(exactErr, sdk::RecordListJSON(exact));

  sdk::RecordList<T> held;
  sdk::RecordReply reply;
  reply.Expect(held);
  sdk::PlainListTarget<T> heldTarget(sdk::CallContext::Background().WithRecordReply(&reply), &held, "[]Record");
  sdk::ReplyText* home = heldTarget.TextHome();
  if (home == nullptr) abort();
  *home = body;
  const dux::Err heldErr = sdk::parseProductResponse(*home, &heldTarget, "rid");
  SamePrinted("held plain list", Fast(heldErr, PrintHeld(held)), want);
}

// A bare list of a record's repeated field: held as text for a reply armed
// for the record, decoded whole otherwise.
template <class List>
void RecordLists(std::string_view body, const char* field) {
  List exact;
  sdk::RecordListTarget exactTarget(exact, field);
  const dux::Err exactErr = sdk::parseProductResponseWhole(body, &exactTarget, "rid");
  const Printed want = Exact(exactErr, sdk::RecordJSON(exact));

  List held;
  sdk::RecordReply reply;
  reply.Expect(held);
  sdk::RecordListTarget heldTarget(held, field, &reply);
  sdk::ReplyText* home = heldTarget.TextHome();
  if (home == nullptr) abort();
  *home = body;
  const dux::Err heldErr = sdk::parseProductResponse(*home, &heldTarget, "rid");
  SamePrinted("held record list",
              Fast(heldErr, [&](std::ostream& out) { return dux::cli::printJSON(out, held, reply); }), want);
}

template <class T>
void Records(std::string_view text) {
  Decoders<T>(text);
  PlainRecord<T>(text);
  RecordReplies<T>(text);
  PlainLists<T>(text);
}

using dux::fuzz::Answer;

// The printed form of a service call's result.
template <class Result>
dux::json::Any JSONOf(const Result& r) {
  return sdk::ToJSON(r);
}
dux::json::Any JSONOf(const sdk::ProductData& d) { return d.ToJSON(); }

// A page of SDK structures or free-form data through its service call: held
// as text for a caller that only prints it, read whole otherwise.
template <class Page, class List>
void Pages(const char* route, std::string_view body, const List& list) {
  static auto answer = std::make_shared<Answer>();
  static std::unique_ptr<sdk::Client> client = dux::fuzz::ClientFor(answer);
  const sdk::AgentService agents = client->Agents("ws");
  answer->body = body;
  Page exact;
  const dux::Err exactErr = list(agents, sdk::CallContext::Background(), &exact);
  const Printed want = Exact(exactErr, JSONOf(exact));

  answer->body = body;
  Page held;
  sdk::RecordReply reply;
  reply.Expect(held);
  const dux::Err heldErr = list(agents, sdk::CallContext::Background().WithRecordReply(&reply), &held);
  SamePrinted(route, Fast(heldErr, PrintHeld(held)), want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Envelopes(text);
  switch (data[0] % 17) {
    case 0:
      Records<dux::fuzzproto::Shapes>(text);
      RecordLists<dux::fuzzproto::ShapesList>(text, "items");
      break;
    case 1:
      Records<dux::fuzzproto::Leaf>(text);
      RecordLists<dux::fuzzproto::LeafList>(text, "items");
      RecordLists<pb::WorkflowTemplateList>(text, "templates");
      break;
    case 2: Records<pb::IAMPermissionSchemaResult>(text); break;
    case 3: Records<pb::CatalogFileArtifactResult>(text); break;
    case 4: Records<pb::CatalogDataAssetResolveResult>(text); break;
    case 5: Records<pb::WorkflowRerunPlan>(text); break;
    case 6: Records<pb::WorkflowExecutionNodeRun>(text); break;
    case 7: Records<pb::SQLQueryResult>(text); break;
    case 8: Records<pb::SQLQueryOperation>(text); break;
    case 9: Records<pb::ComputeResource>(text); break;
    case 10: Records<google::protobuf::Value>(text); break;
    case 11: Records<google::protobuf::Struct>(text); break;
    case 12: Records<google::protobuf::Timestamp>(text); break;
    case 13: Records<google::protobuf::Int64Value>(text); break;
    case 14:
      Pages<sdk::ChannelInstanceListResult>(
          "held page", text,
          [](const sdk::AgentService& a, const sdk::CallContext& ctx, sdk::ChannelInstanceListResult* out) {
            return a.ListChannelInstances(ctx, "p", out);
          });
      break;
    case 15:
      Pages<sdk::CallbackRuleListResult>(
          "held page", text,
          [](const sdk::AgentService& a, const sdk::CallContext& ctx, sdk::CallbackRuleListResult* out) {
            return a.ListCallbackRules(ctx, out);
          });
      break;
    default:
      Pages<sdk::ProductData>("held data", text,
                              [](const sdk::AgentService& a, const sdk::CallContext& ctx, sdk::ProductData* out) {
                                return a.ResourceGet(ctx, "r", "", out);
                              });
      break;
  }
  return 0;
}
