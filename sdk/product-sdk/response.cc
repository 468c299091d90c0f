#include "product-sdk/response.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>

#include "product-sdk/call_context.h"
#include "product-sdk/plain.h"
#include "product-sdk/records.h"
#include "product-sdk/strconv.h"

namespace dux::sdk {
namespace {

// The envelope as read by the plain reader.
struct productResponse {
  const json::Value* Code = nullptr;  // "code", any JSON value
  std::string Message;                // "msg"
  std::string Msg;                    // "message"
  const json::Value* Data = nullptr;  // "data", raw
  std::map<std::string, std::string> Details;
};

Err TypeError(const json::Value& v, const char* field, const char* type) {
  return json::UnmarshalTypeError(json::KindName(v.kind),
                                  std::string("Go struct field productResponse.") + field + " of type " + type);
}

// Reads an already parsed body into the envelope: member names match exactly
// or without regard to ASCII case, the last duplicate wins, and a member of
// the wrong type fails the whole reading.
Err ReadEnvelope(const json::Value& root, productResponse* out) {
  if (root.is_null()) return nullptr;
  if (!root.is_object()) {
    return json::UnmarshalTypeError(json::KindName(root.kind), "Go value of type product.productResponse");
  }
  static const char* kFields[] = {"code", "msg", "message", "data", "details"};
  for (const auto& [name, value] : root.members) {
    constexpr size_t n = std::size(kFields);
    const size_t i = MatchName(n, name, [](size_t k) { return std::string_view(kFields[k]); });
    if (i == n) continue;
    const char* field = kFields[i];
    std::string_view f(field);
    if (f == "code") {
      if (value.is_number()) {
        double d;
        if (!json::ToDouble(value, &d) || !std::isfinite(d)) {
          return json::UnmarshalTypeError("number " + value.text,
                                          "Go struct field productResponse.code of type float64");
        }
      }
      out->Code = &value;
    } else if (f == "msg" || f == "message") {
      std::string& target = f == "msg" ? out->Message : out->Msg;
      if (value.is_null()) continue;
      if (!value.is_string()) return TypeError(value, field, "string");
      target = value.text;
    } else if (f == "data") {
      out->Data = &value;
    } else {  // details
      if (value.is_null()) {
        out->Details.clear();
        continue;
      }
      if (!value.is_object()) return TypeError(value, field, "map[string]string");
      for (const auto& [k, v] : value.members) {
        if (v.is_null()) {
          out->Details[k].clear();  // a null member reads as the empty text
          continue;
        }
        if (!v.is_string()) return TypeError(v, "details", "string");
        out->Details[k] = v.text;
      }
    }
  }
  return nullptr;
}

bool isSuccessCode(const json::Value* code) {
  if (code == nullptr || code->is_null()) return true;
  if (code->is_number()) {
    double d = 0;
    json::ToDouble(*code, &d);
    return d == 0 || d == 200;
  }
  if (code->is_string()) {
    const std::string& s = code->text;
    return s.empty() || s == "OK" || s == "0" || s == "200";
  }
  return false;
}

std::string firstNonEmpty(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    if (!t.empty()) return std::string(t);
  }
  return "";
}

json::Value::Kind KindOf(char first) {
  switch (first) {
    case '{': return json::Value::Kind::kObject;
    case '[': return json::Value::Kind::kArray;
    case '"': return json::Value::Kind::kString;
    case 't':
    case 'f': return json::Value::Kind::kBool;
    case 'n': return json::Value::Kind::kNull;
    default: return json::Value::Kind::kNumber;
  }
}

// The envelope of a reply without the reply as a tree: the body's syntax is
// checked as Parse checks it, then only the envelope's own members are read
// and "data" keeps just its kind and span, for the result to decode from the
// text. The tree holds every member ReadEnvelope and isProductEnvelope look
// at, in order, by the names Parse would give them: a name spelled with
// escapes or beyond ASCII is decoded first (one Parse would repair holds a
// U+FFFD, which no envelope name folds to). False when the body is not an
// object; Parse then decides.
bool ShallowEnvelope(std::string_view body, json::Value* out) {
  if (json::CheckSyntax(body)) return false;
  size_t pos = json::SkipSpace(body, 0);
  if (body[pos] != '{') return false;
  json::Value root;
  root.kind = json::Value::Kind::kObject;
  root.begin = pos;
  pos = json::SkipSpace(body, pos + 1);
  while (body[pos] != '}') {
    const size_t nameEnd = json::SkipValue(body, pos);  // past the closing quote
    std::string_view name = body.substr(pos + 1, nameEnd - pos - 2);
    std::string decoded;
    if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c == '\\' || c >= 0x80; })) {
      size_t at = pos;
      if (!json::ReadExactString(body, &at, &decoded)) decoded.clear();  // repaired: no envelope name
      name = decoded;
    }
    const size_t begin = json::SkipSpace(body, json::SkipSpace(body, nameEnd) + 1);  // past the colon
    const size_t end = json::SkipValue(body, begin);
    bool envelopeMember = false;
    for (const char* f : {"code", "msg", "message", "data", "details"}) {
      if (EqualFold(name, f)) envelopeMember = true;
    }
    if (envelopeMember) {
      json::Value v;
      if (EqualFold(name, "data")) {
        v.kind = KindOf(body[begin]);
      } else if (json::Parse(body.substr(begin, end - begin), &v)) {
        return false;
      }
      v.begin = begin;
      v.end = end;
      root.members.emplace_back(std::string(name), std::move(v));
    }
    pos = json::SkipSpace(body, end);
    if (body[pos] == ',') pos = json::SkipSpace(body, pos + 1);
  }
  root.end = pos + 1;
  *out = std::move(root);
  return true;
}

bool isProductEnvelope(const json::Value& obj) {
  // Exact-case names, as a map of members would hold them.
  if (obj.Find("code") == nullptr) return false;
  for (const char* m : {"data", "msg", "message", "details"}) {
    if (obj.Find(m) != nullptr) return true;
  }
  return false;
}

}  // namespace

Err WrapDecodeError(std::string_view label, Err cause) {
  return Wrap("unmarshal product response " + std::string(label) + ": ", std::move(cause));
}

RecordTarget::RecordTarget(google::protobuf::Message& msg, RecordReply* reply) : msg_(msg) {
  msg_.Clear();
  if (reply != nullptr && reply->Expects(msg)) {
    reply_ = reply;
    reply_->Expect(msg);
  }
}

ReplyText* RecordTarget::TextHome() { return reply_ != nullptr ? reply_->Text() : nullptr; }

Err RecordTarget::Decode(std::string_view data, std::string_view label) {
  std::unique_ptr<google::protobuf::Message> fresh(msg_.New());
  if (reply_ != nullptr && reply_->Decode(data, fresh.get())) {
    msg_.GetReflection()->Swap(&msg_, fresh.get());
    return nullptr;
  }
  Err err = nullptr;
  if (!DecodeRecordDirect(data, fresh.get())) {
    // The common shapes straight from the text; anything else, and every
    // failure with its error, the exact way.
    err = DecodeRecord(data, fresh.get());
  }
  // The record holds all of itself: the text it came from is not needed.
  if (reply_ != nullptr) reply_->Release();
  if (err) return WrapDecodeError(label, err);
  msg_.GetReflection()->Swap(&msg_, fresh.get());
  return nullptr;
}

Err WrappedRecordTarget::Decode(std::string_view data, std::string_view label) {
  // Only one JSON value goes inside: text that is not one (a body that is no
  // JSON at all) could otherwise close the wrapper and add members of its own.
  json::Value v;
  if (Err e = json::Parse(data, &v)) return WrapDecodeError(label, e);
  std::string wrapped;
  json::AppendQuoted(member_, &wrapped);
  wrapped = "{" + wrapped + ":" + std::string(data) + "}";
  return RecordTarget::Decode(wrapped, label);
}

RecordListTarget::RecordListTarget(google::protobuf::Message& msg, std::string field, RecordReply* reply)
    : msg_(msg), field_(std::move(field)) {
  msg_.Clear();
  if (reply != nullptr && reply->Expects(msg)) {
    reply_ = reply;
    reply_->Expect(msg);
  }
}

ReplyText* RecordListTarget::TextHome() { return reply_ != nullptr ? reply_->Text() : nullptr; }

bool RecordListTarget::Hold(std::string_view data, std::string_view label, google::protobuf::Message* fresh, Err* err) {
  if (!reply_->Text()->Contains(data)) return false;
  // The syntax first, with the error reading the list whole gives.
  if (Err e = json::CheckSyntax(data)) {
    *err = WrapDecodeError(label, e);
    return true;
  }
  const size_t first = json::SkipSpace(data, 0);
  if (data[first] != '[') return false;  // null or the wrong kind: read whole
  const std::string_view list = data.substr(first, json::SkipValue(data, first) - first);
  const google::protobuf::FieldDescriptor* fd = fresh->GetDescriptor()->FindFieldByName(field_);
  size_t refused = 0;
  if (reply_->HoldList(list, fresh, fd, &refused)) {
    *err = nullptr;
    return true;
  }
  if (refused == std::string_view::npos) return false;
  // The element the direct way did not take, read exactly: its error is the
  // one reading the list whole stops at, the elements before it having read.
  std::string_view element;
  size_t index = 0;
  json::EachElement(list, [&](std::string_view e) {
    element = e;
    return index++ < refused;
  });
  std::unique_ptr<google::protobuf::Message> item(
      fresh->GetReflection()->GetMessageFactory()->GetPrototype(fd->message_type())->New());
  if (Err e = DecodeRecord(element, item.get())) {
    *err = WrapDecodeError(std::string(label) + "[" + std::to_string(refused) + "]", e);
    return true;
  }
  return false;  // a shape only the exact way takes
}

Err RecordListTarget::Decode(std::string_view data, std::string_view label) {
  std::unique_ptr<google::protobuf::Message> fresh(msg_.New());
  Err held = nullptr;
  if (reply_ != nullptr && Hold(data, label, fresh.get(), &held)) {
    if (held != nullptr) {
      reply_->Release();
      return held;
    }
    msg_.GetReflection()->Swap(&msg_, fresh.get());
    return nullptr;
  }
  Err err = DecodeWhole(data, label, fresh.get());
  // The record holds all of itself: the text it came from is not needed.
  if (reply_ != nullptr) reply_->Release();
  if (err) return err;
  msg_.GetReflection()->Swap(&msg_, fresh.get());
  return nullptr;
}

Err RecordListTarget::DecodeWhole(std::string_view data, std::string_view label, google::protobuf::Message* fresh) {
  json::Value list;
  if (Err e = json::Parse(data, &list)) return WrapDecodeError(label, e);
  if (!list.is_null() && !list.is_array()) {
    return WrapDecodeError(label,
                           json::UnmarshalTypeError(json::KindName(list.kind), "Go value of type []json.RawMessage"));
  }
  fresh->Clear();
  const google::protobuf::FieldDescriptor* fd = fresh->GetDescriptor()->FindFieldByName(field_);
  const google::protobuf::Reflection* refl = fresh->GetReflection();
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (Err e = DecodeRecordValue(list.items[i], refl->AddMessage(fresh, fd))) {
      return WrapDecodeError(std::string(label) + "[" + std::to_string(i) + "]", e);
    }
  }
  return nullptr;
}

Err PlainTarget::Decode(std::string_view data, std::string_view label) {
  json::Value v;
  if (Err e = json::Parse(data, &v)) return WrapDecodeError(label, e);
  if (Err e = reader_(v, data)) return WrapDecodeError(label, e);
  return nullptr;
}

std::string codeString(const json::Value* code) {
  if (code == nullptr || code->is_null()) return "";
  switch (code->kind) {
    case json::Value::Kind::kString: return code->text;
    case json::Value::Kind::kBool: return code->boolean ? "true" : "false";
    case json::Value::Kind::kNumber: {
      double d = 0;
      json::ToDouble(*code, &d);
      // %.0f rounds half to even and never uses an exponent.
      int n = std::snprintf(nullptr, 0, "%.0f", d);
      std::string s(static_cast<size_t>(n), '\0');
      std::snprintf(s.data(), s.size() + 1, "%.0f", d);
      return s;
    }
    default: {
      std::string s;
      if (json::Marshal(json::ToAny(*code), &s)) return "";
      return s;
    }
  }
}

std::string statusCode(int status) {
  switch (status) {
    case 401: return "ErrUnauthorized";
    case 403: return "ErrForbidden";
    case 404: return "ErrNotFound";
    case 409: return "ErrConflict";
    default: return "HTTP" + std::to_string(status);
  }
}

std::string ReasonPhrase(int status) {
  static const std::map<int, const char*> kPhrases = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  auto it = kPhrases.find(status);
  return it == kPhrases.end() ? "" : it->second;
}

namespace {

Err ParseResponse(std::string_view body, ResultTarget* result, const std::string& request_id, bool scan) {
  if (body.empty()) return nullptr;
  bool envelopeRequired = result != nullptr && result->RequiresEnvelope();

  json::Value root;
  // Only an object or null can be an envelope, and a value's first byte
  // tells its kind: a body that starts otherwise (a bare list) is data
  // without one, found so without a tree of it.
  const size_t first = json::SkipSpace(body, 0);
  const bool mayBeObject = first < body.size() && (body[first] == '{' || body[first] == 'n');
  bool isObject = (scan && ShallowEnvelope(body, &root)) ||
                  (mayBeObject && !json::Parse(body, &root) && (root.is_object() || root.is_null()));
  if (!isObject) {
    if (envelopeRequired) {
      return NewError("ErrResponseInvalid", "product response is not a valid envelope", 0, request_id);
    }
    if (result == nullptr) return nullptr;
    return result->Decode(body, "response");
  }
  if (!isProductEnvelope(root)) {
    if (envelopeRequired) {
      return NewError("ErrResponseInvalid", "product response is missing envelope", 0, request_id);
    }
    if (result == nullptr) return nullptr;
    return result->Decode(body, "response");
  }

  productResponse env;
  if (Err e = ReadEnvelope(root, &env)) return Wrap("unmarshal product response envelope: ", e);
  if (!isSuccessCode(env.Code)) {
    return NewError(codeString(env.Code), firstNonEmpty({env.Message, env.Msg}), 0, request_id, env.Details);
  }
  if (result == nullptr) return nullptr;
  if (env.Data == nullptr || env.Data->is_null()) {
    if (result->AcceptMissingData()) return nullptr;
    return NewError("ErrResponseInvalid", "product response envelope missing data", 0, request_id, env.Details);
  }
  return result->Decode(env.Data->Raw(body), "data");
}

}  // namespace

Err parseProductResponse(std::string_view body, ResultTarget* result, const std::string& request_id) {
  return ParseResponse(body, result, request_id, /*scan=*/true);
}

Err parseProductResponseWhole(std::string_view body, ResultTarget* result, const std::string& request_id) {
  return ParseResponse(body, result, request_id, /*scan=*/false);
}

Err parseHTTPError(int status, std::string_view body, const std::string& request_id) {
  json::Value root;
  productResponse env;
  bool read = !json::Parse(body, &root) && !ReadEnvelope(root, &env);
  bool codeAbsent = env.Code == nullptr || env.Code->is_null();
  if (!read || (env.Message.empty() && env.Msg.empty() && codeAbsent)) {
    return NewError(statusCode(status), ReasonPhrase(status), status, request_id);
  }
  std::string code = codeString(env.Code);
  if (code.empty()) code = statusCode(status);
  return NewError(code, firstNonEmpty({env.Message, env.Msg, ReasonPhrase(status)}), status, request_id, env.Details);
}

Err ProductData::ReadJSON(const json::Value& v, std::string_view /*source*/) {
  if (Err e = plain::ReadAny(v, &Value, {.numbers_as_doubles = true})) return e;
  HeldText.reset();
  Held = {};
  HeldEnds.reset();
  return nullptr;
}

Err ProductData::UnmarshalJSON(std::string_view data) {
  json::Value v;
  if (Err e = json::Parse(data, &v)) return e;
  return ReadJSON(v, data);
}

namespace {

// The value of data, held or not: held text was checked to read.
json::Any DataValue(const ProductData& d) {
  if (d.HeldText == nullptr) return d.Value;
  ProductData whole;
  (void)whole.UnmarshalJSON(d.Held);
  return std::move(whole.Value);
}

}  // namespace

bool ProductData::AsMap(std::map<std::string, json::Any>* out) const {
  const json::Any value = DataValue(*this);
  if (value.kind() != json::Any::Kind::kObject) return false;
  std::map<std::string, json::Any> m;
  for (const auto& [k, v] : value.members()) m[k] = v;
  *out = std::move(m);
  return true;
}

json::Any ProductData::ToJSON() const {
  json::Any out = json::Any::Struct();
  out.Set("Value", DataValue(*this));
  return out;
}

ProductDataTarget::ProductDataTarget(const CallContext& ctx, ProductData& data) : data_(data) {
  if (const RecordReply* reply = ctx.Reply(); reply != nullptr && reply->Expects(data)) {
    text_ = std::make_shared<ReplyText>();
  }
}

Err ProductDataTarget::Decode(std::string_view data, std::string_view label) {
  if (text_ != nullptr && text_->Contains(data) && HoldData(text_, data, &data_)) {
    return nullptr;
  }
  if (Err e = data_.UnmarshalJSON(data)) return WrapDecodeError(label, e);
  return nullptr;
}

}  // namespace dux::sdk
