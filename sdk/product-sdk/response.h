// The response envelope, the HTTP error mapping and the decoding of response
// data into the result a service method allocated.
#ifndef DUX_SDK_RESPONSE_H_
#define DUX_SDK_RESPONSE_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"
#include "product-sdk/reply_text.h"

namespace google::protobuf {
class Message;
}

namespace dux::sdk {

class CallContext;
class RecordReply;

/// Where response data goes. Areas whose data needs special handling (bare
/// arrays, raw text, wrapped items, envelope-only results) plug in their own.
class ResultTarget {
 public:
  virtual ~ResultTarget() = default;
  /// Decodes data into the result; label is "data" or "response" and appears
  /// only in error texts ("unmarshal product response %s: %w").
  virtual Err Decode(std::string_view data, std::string_view label) = 0;
  /// The data must arrive inside an envelope.
  virtual bool RequiresEnvelope() const { return false; }
  /// Called for a success envelope without data: true when the target made
  /// itself an empty result, false when missing data is an error.
  virtual bool AcceptMissingData() { return false; }
  /// Where the reply's text is read to when the target keeps it past the
  /// call; null for a text that ends with the call.
  virtual ReplyText* TextHome() { return nullptr; }
};

/// A product record, read with the protobuf JSON mapping. The one decode
/// policy of every call with a record result: the record is cleared at once
/// (an empty success body decodes nothing, and a reused record must not keep
/// an earlier call's data), and the data is decoded apart and handed over
/// whole, so a reply that fails half way leaves nothing of itself behind.
/// With a reply armed for the record (RecordReply), the reply keeps the text
/// and what it can of the record's lists as text.
class RecordTarget : public ResultTarget {
 public:
  explicit RecordTarget(google::protobuf::Message& msg, RecordReply* reply = nullptr);
  Err Decode(std::string_view data, std::string_view label) override;
  ReplyText* TextHome() override;

 private:
  google::protobuf::Message& msg_;
  RecordReply* reply_ = nullptr;
};

/// A record whose data arrives as the value of one of its members (the
/// member itself left out): decoded as {"<member>": data}, under
/// RecordTarget's policy.
class WrappedRecordTarget : public RecordTarget {
 public:
  WrappedRecordTarget(google::protobuf::Message& msg, std::string member)
      : RecordTarget(msg), member_(std::move(member)) {}
  Err Decode(std::string_view data, std::string_view label) override;

 private:
  std::string member_;
};

/// A record whose data arrives as a bare JSON array of the items of one of
/// its repeated record fields. Each element is decoded with the protobuf JSON
/// mapping, a failure naming its index ("unmarshal product response
/// data[1]: ..."); null reads as no items, any other non-array fails. The
/// record is cleared at once and handed over whole, as RecordTarget does.
/// With a reply armed for the record, the array stays the reply's text, its
/// elements checked one at a time (RecordReply::HoldList), and prints an
/// element at a time.
class RecordListTarget : public ResultTarget {
 public:
  RecordListTarget(google::protobuf::Message& msg, std::string field, RecordReply* reply = nullptr);
  Err Decode(std::string_view data, std::string_view label) override;
  ReplyText* TextHome() override;

 private:
  // The held way: true when it decided the data (*err its result).
  bool Hold(std::string_view data, std::string_view label, google::protobuf::Message* fresh, Err* err);
  Err DecodeWhole(std::string_view data, std::string_view label, google::protobuf::Message* fresh);

  google::protobuf::Message& msg_;
  std::string field_;
  RecordReply* reply_ = nullptr;
};
/// An SDK structure, read with the plain JSON reader by the given function.
class PlainTarget : public ResultTarget {
 public:
  using Reader = std::function<Err(const json::Value& v, std::string_view source)>;
  explicit PlainTarget(Reader reader) : reader_(std::move(reader)) {}
  Err Decode(std::string_view data, std::string_view label) override;

 private:
  Reader reader_;
};

/// Wraps a decoding failure as "unmarshal product response <label>: ...".
Err WrapDecodeError(std::string_view label, Err cause);

Err parseProductResponse(std::string_view body, ResultTarget* result, const std::string& request_id);
/// The same with the envelope read from the body parsed whole rather than
/// scanned: the reference the scan is held to (fuzz/fuzz_fastexact.cc).
Err parseProductResponseWhole(std::string_view body, ResultTarget* result, const std::string& request_id);
Err parseHTTPError(int status, std::string_view body, const std::string& request_id);
std::string codeString(const json::Value* code);
std::string statusCode(int status);
/// The standard reason phrase, "" for a status without one.
std::string ReasonPhrase(int status);

/// Where the containers of held data end (HoldData).
class DataEnds;

/// Response data of any JSON shape: objects become maps, arrays lists and
/// every number a double (one beyond their range fails the reading).
struct ProductData {
  json::Any Value;
  /// Data read only to be printed (HoldData) stays the reply's text: HeldText
  /// keeps the reply and Held is the data's span of it, checked to read,
  /// while Value stays null. Large data so never lives as a tree.
  std::shared_ptr<const ReplyText> HeldText;
  std::string_view Held;
  std::shared_ptr<const DataEnds> HeldEnds;

  /// The JSON reading hook: stores the tree read with the plain reader.
  Err ReadJSON(const json::Value& v, std::string_view source);
  /// Parses text and stores it; a reader failure is returned unchanged.
  Err UnmarshalJSON(std::string_view data);
  /// The members when Value (or the held data) is an object; false (and out
  /// untouched) otherwise.
  bool AsMap(std::map<std::string, json::Any>* out) const;
  /// The printed form: an object with the single member "Value".
  json::Any ToJSON() const;
};

/// UnmarshalJSON of data (a span of *text) for a caller that only prints it:
/// the data stays text, checked to read exactly as UnmarshalJSON reads it
/// (syntax, depth, numbers beyond the double range; strings are repaired and
/// the last of two equal keys wins, as there). False for data that reading
/// refuses, out then untouched: UnmarshalJSON decides it, with its error.
bool HoldData(std::shared_ptr<const ReplyText> text, std::string_view data, ProductData* out);
/// What MarshalIndent(data.ToJSON()) writes, in pieces handed to sink; held
/// data is written straight from its text, object keys sorted and numbers as
/// the doubles they are.
Err WriteIndented(const ProductData& data, const std::function<bool(std::string_view)>& sink);

/// The decoding target of a ProductData result. With the context of a call
/// armed to print whatever it fills, the reply is read into a text of the
/// target's own and the data held there (HoldData) when it reads.
class ProductDataTarget : public ResultTarget {
 public:
  explicit ProductDataTarget(ProductData& data) : data_(data) {}
  ProductDataTarget(const CallContext& ctx, ProductData& data);
  Err Decode(std::string_view data, std::string_view label) override;
  ReplyText* TextHome() override { return text_.get(); }

 private:
  ProductData& data_;
  std::shared_ptr<ReplyText> text_;
};

}  // namespace dux::sdk

#endif  // DUX_SDK_RESPONSE_H_
