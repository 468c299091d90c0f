// The response envelope, the HTTP error mapping and the decoding of response
// data into the result a service method allocated.
#ifndef DUX_SDK_RESPONSE_H_
#define DUX_SDK_RESPONSE_H_

#include <functional>
#include <string>
#include <string_view>

#include "product-sdk/errors.h"
#include "product-sdk/json.h"

namespace google::protobuf {
class Message;
}

namespace dux::sdk {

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
};

/// A product record, read with the protobuf JSON mapping.
class RecordTarget : public ResultTarget {
 public:
  explicit RecordTarget(google::protobuf::Message& msg) : msg_(msg) {}
  Err Decode(std::string_view data, std::string_view label) override;

 private:
  google::protobuf::Message& msg_;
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
Err parseHTTPError(int status, std::string_view body, const std::string& request_id);
std::string codeString(const json::Value* code);
std::string statusCode(int status);
/// The standard reason phrase, "" for a status without one.
std::string ReasonPhrase(int status);

}  // namespace dux::sdk

#endif  // DUX_SDK_RESPONSE_H_
