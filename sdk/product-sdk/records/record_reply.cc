// RecordReply: a record result kept partly as the reply's text.
#include "product-sdk/records/direct.h"

namespace dux::sdk {

using namespace record_detail;

// Release runs first, dropping the held text and holds of any earlier result before the new result
// pointer is kept.
void RecordReply::Arm(const void* result) {
  Release();
  printed_ = result;
}

RecordReply::RecordReply() = default;
RecordReply::~RecordReply() = default;

bool RecordReply::Decode(std::string_view data, Message* msg) {
  holds_.clear();
  msg->Clear();
  // The record is held only when the checking decoder reads all of it and Printable accepts the
  // result with the holds that decoder collected. Either failure leaves held_ false.
  held_ = DirectDecoder(data, DirectDecoder::Mode::kCheck, &holds_).Run(msg) && Printable(*msg, 0, &holds_);
  // Otherwise the text stays: the exact way reads it next.
  if (!held_) holds_.clear();
  return held_;
}

bool RecordReply::HoldList(std::string_view list, Message* msg, const FieldDescriptor* field, size_t* refused) {
  holds_.clear();
  msg->Clear();
  // Same as Decode for a bare list: the decoder reports through refused which element it did not
  // take.
  held_ = DirectDecoder(list, DirectDecoder::Mode::kCheck, &holds_).HoldBareList(msg, field, refused);
  if (!held_) holds_.clear();
  return held_;
}

void RecordReply::Release() {
  held_ = false;
  holds_.clear();
  text_.clear();
}

bool RecordReply::WriteIndented(const Message& record, const std::function<bool(std::string_view)>& sink) {
  json::Printer p(sink);
  // The holds are passed only when Holds says they belong to this record; otherwise the printer
  // works from the record alone.
  DirectPrinter(&p, Holds(record) ? &holds_ : nullptr).Run(record);
  return p.Flush();
}

}  // namespace dux::sdk
