// A record file's schema as text, one line per message, so a test can pin
// the field names, numbers and JSON names the server's data is read against.
#ifndef DUX_TESTS_SUPPORT_SCHEMA_LINES_H_
#define DUX_TESTS_SUPPORT_SCHEMA_LINES_H_

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <functional>
#include <string>
#include <vector>

namespace dux::testing {

/// One line per message of `file`, in declaration order:
///   "Name: reserved 1; field=2 repeated optional type packed json=x; ..."
/// with the reserved number ranges first, then the reserved names
/// ("reserved \"x\""), then each field's number, label,
/// type (a message of the same file by its short name, any other by its full
/// name), "packed" where it is, and its JSON name only when the file declares
/// one; a map field as "map<key, value>". Also checks what the lines cannot
/// show: a proto3 file of the product package with no enums, services or
/// extensions, and messages with no nested types (but map entries) or real
/// oneofs.
std::string SchemaLines(const google::protobuf::FileDescriptor* file);

/// Checks a record file whole: its name, the files it imports in their
/// order, and its SchemaLines.
void ExpectSchema(const google::protobuf::FileDescriptor* file, const std::string& name,
                  const std::vector<std::string>& imports, const std::string& want);

/// A reply's data decoded into `msg` and printed as a command prints it.
struct RecordCase {
  std::string name;
  google::protobuf::Message* msg;
  std::string data;
  std::string printed;  // "" when the decode must fail; then the error names the member
  std::string error;
};

/// Decodes and prints every case, checking the printed text or the error.
void ExpectDecodeAndPrint(const std::vector<RecordCase>& cases);

/// A reply's data decoded into a fresh record and written back as compact
/// JSON in the printed member order.
struct MarshalCase {
  std::function<google::protobuf::Message*()> make;
  std::string in;
  std::string printed;  // empty: decoding must fail
};

/// Decodes and writes back every case, checking the text or that it fails.
void ExpectDecodeAndMarshal(const std::vector<MarshalCase>& cases);

}  // namespace dux::testing

#endif  // DUX_TESTS_SUPPORT_SCHEMA_LINES_H_
