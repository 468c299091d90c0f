/*
 * Renders a protobuf file descriptor as text lines and uses gtest to check the schema features the
 * lines leave out. ExpectSchema adds the file's name and its ordered imports. The two Expect loops
 * decode sample data through the SDK's DecodeRecord. They then compare the text a command would
 * print, or the compact JSON from RecordJSON and Marshal. For an empty expected text, they check
 * instead that decoding failed.
 */
#include "support/schema_lines.h"

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "cli/commands/io.h"
#include "product-sdk/json.h"
#include "product-sdk/records.h"

namespace dux::testing {

std::string SchemaLines(const google::protobuf::FileDescriptor* file) {
  EXPECT_EQ(file->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO3) << file->name();
  EXPECT_EQ(file->package(), "tidewell.sdk.product") << file->name();
  EXPECT_EQ(file->enum_type_count(), 0) << file->name();
  EXPECT_EQ(file->service_count(), 0) << file->name();
  EXPECT_EQ(file->extension_count(), 0) << file->name();
  // Scalars print their type name, such as int32; messages of this file print their short name,
  // and all others their full name.
  auto typeName = [file](const google::protobuf::FieldDescriptor* fd) -> std::string {
    if (fd->message_type() == nullptr) return fd->type_name();
    if (fd->message_type()->file() == file) return fd->message_type()->name();
    return fd->message_type()->full_name();
  };
  std::string got;
  for (int m = 0; m < file->message_type_count(); ++m) {
    const google::protobuf::Descriptor* d = file->message_type(m);
    // The entry types of map fields are the only nested types allowed.
    int nested = 0;
    for (int n = 0; n < d->nested_type_count(); ++n) nested += d->nested_type(n)->options().map_entry() ? 0 : 1;
    EXPECT_EQ(nested + d->enum_type_count() + d->extension_count(), 0) << d->name();
    // proto3 optional fields sit in synthetic oneofs; the lines show them.
    EXPECT_EQ(d->real_oneof_decl_count(), 0) << d->name();
    // A message Foo with reserved 2 and an int64 field id=1 yields "Foo: reserved 2; id=1 int64".
    // sep is a space before the first item and "; " after it.
    std::string line = d->name() + ":";
    const char* sep = " ";
    for (int r = 0; r < d->reserved_range_count(); ++r) {
      const auto* range = d->reserved_range(r);
      line += sep + std::string("reserved ") + std::to_string(range->start);
      // Range ends are exclusive: start 5, end 8 prints "reserved 5-7", and start 3, end 4 prints
      // just "reserved 3".
      if (range->end != range->start + 1) line += "-" + std::to_string(range->end - 1);
      sep = "; ";
    }
    for (int r = 0; r < d->reserved_name_count(); ++r) {
      line += sep + std::string("reserved \"") + d->reserved_name(r) + "\"";
      sep = "; ";
    }
    for (int f = 0; f < d->field_count(); ++f) {
      const google::protobuf::FieldDescriptor* fd = d->field(f);
      line += sep + fd->name() + "=" + std::to_string(fd->number()) + " ";
      sep = "; ";
      // This is tested before is_repeated, since a map field is also a repeated field of entry
      // messages and would otherwise print as one.
      if (fd->is_map()) {
        const auto* entry = fd->message_type();
        line += "map<" + typeName(entry->map_key()) + ", " + typeName(entry->map_value()) + ">";
      } else {
        if (fd->is_repeated()) line += "repeated ";
        if (fd->has_optional_keyword()) line += "optional ";
        line += typeName(fd);
      }
      if (fd->is_packed()) line += " packed";
      if (fd->has_json_name()) line += " json=" + fd->json_name();
    }
    got += line + "\n";
  }
  return got;
}

void ExpectSchema(const google::protobuf::FileDescriptor* file, const std::string& name,
                  const std::vector<std::string>& imports, const std::string& want) {
  EXPECT_EQ(file->name(), name);
  std::vector<std::string> got;
  for (int i = 0; i < file->dependency_count(); ++i) got.push_back(file->dependency(i)->name());
  EXPECT_EQ(got, imports);
  EXPECT_EQ(SchemaLines(file), want);
}

void ExpectDecodeAndPrint(const std::vector<RecordCase>& cases) {
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    Err e = sdk::DecodeRecord(c.data, c.msg);
    if (c.printed.empty()) {
      // A failing ASSERT returns from the whole function, so the cases after it go unchecked.
      ASSERT_NE(e, nullptr);
      EXPECT_NE(e->Text().find(c.error), std::string::npos) << e->Text();
      continue;
    }
    // The text after << is built only on failure, when e is not null.
    ASSERT_EQ(e, nullptr) << e->Text();
    std::ostringstream out;
    sdk::RecordReply none;
    ASSERT_EQ(cli::printJSON(out, *c.msg, none), nullptr);
    EXPECT_EQ(out.str(), c.printed);
  }
}

void ExpectDecodeAndMarshal(const std::vector<MarshalCase>& cases) {
  for (const MarshalCase& c : cases) {
    // The unique_ptr owns what make returns and frees it at the end of each case.
    std::unique_ptr<google::protobuf::Message> msg(c.make());
    SCOPED_TRACE(msg->GetDescriptor()->name() + " " + c.in);
    Err e = sdk::DecodeRecord(c.in, msg.get());
    if (c.printed.empty()) {
      EXPECT_NE(e, nullptr);
      continue;
    }
    ASSERT_EQ(e, nullptr) << e->Text();
    std::string got;
    ASSERT_EQ(json::Marshal(sdk::RecordJSON(*msg), &got), nullptr);
    EXPECT_EQ(got, c.printed);
  }
}

}  // namespace dux::testing
