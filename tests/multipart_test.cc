// The multipart upload body: exact bytes, what a real multipart parser reads
// from it, the argument checks and their order, and the free-form
// ProductData result.
#include "product-sdk/multipart.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "product-sdk/client.h"
#include "product-sdk/response.h"
#include "support/mock_server.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

using sdk::multipartBody;
using sdk::MultipartFile;

// Returns everything after the fixed prefix. A content type without that prefix fails the current
// test but still returns a substring, so the comparisons that follow fail as well.
std::string BoundaryOf(const std::string& contentType) {
  const std::string prefix = "multipart/form-data; boundary=";
  EXPECT_TRUE(contentType.starts_with(prefix)) << contentType;
  return contentType.substr(prefix.size());
}

// Checks three things. The map's fields come out sorted by name ("a" before "z") ahead of the
// files. A file with an empty field name is sent as "file". A quote or backslash in a file name is
// escaped with a backslash, while a field value's quote goes through raw.
TEST(Multipart, ExactLayout) {
  std::istringstream first("first\r\ncontent"), second("");
  std::string body, contentType;
  ASSERT_EQ(multipartBody({{"z", "last"}, {"a", "v\"1"}},
                          {{"", "re\"port\\.csv", &first}, {"attachment", "b.bin", &second}}, &body, &contentType),
            nullptr);
  std::string b = BoundaryOf(contentType);
  // A fresh boundary is exactly 60 lowercase hex digits, so it cannot collide with the CRLF and
  // "--" that the file content carries.
  EXPECT_TRUE(std::regex_match(b, std::regex("[0-9a-f]{60}"))) << b;
  // Text fields first, then files in the caller's order; part headers by name.
  std::string want = "--" + b +
                     "\r\n"
                     "Content-Disposition: form-data; name=\"a\"\r\n\r\n"
                     "v\"1"
                     "\r\n--" +
                     b +
                     "\r\n"
                     "Content-Disposition: form-data; name=\"z\"\r\n\r\n"
                     "last"
                     "\r\n--" +
                     b +
                     "\r\n"
                     "Content-Disposition: form-data; name=\"file\"; filename=\"re\\\"port\\\\.csv\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n"
                     "first\r\ncontent"
                     "\r\n--" +
                     b +
                     "\r\n"
                     "Content-Disposition: form-data; name=\"attachment\"; filename=\"b.bin\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n"
                     "\r\n--" +
                     b + "--\r\n";
  // Comparing the whole body pins every CRLF, the closing "--" after the last boundary and the
  // final CRLF.
  EXPECT_EQ(body, want);
}

// Both outputs start as "stale" to show each call overwrites them rather than appending.
TEST(Multipart, EmptyBodyAndFreshBoundaries) {
  std::set<std::string> boundaries;
  for (int i = 0; i < 3; ++i) {
    std::string body = "stale", contentType = "stale";
    ASSERT_EQ(multipartBody({}, {}, &body, &contentType), nullptr);
    std::string b = BoundaryOf(contentType);
    // With no parts the body is only the closing delimiter, still preceded by CRLF.
    EXPECT_EQ(body, "\r\n--" + b + "--\r\n");
    boundaries.insert(b);
  }
  // Three distinct entries in the set show each call draws its own boundary.
  EXPECT_EQ(boundaries.size(), 3u);
}

// Yields some bytes, then fails the way a broken device would.
class FailingBuf : public std::streambuf {
 protected:
  // The first call exposes 'a', 'b', 'c' and returns 'a'. The call after those are consumed
  // throws, so the copy fails part-way, after some bytes were already read.
  int_type underflow() override {
    if (!served_) {
      served_ = true;
      setg(data_, data_, data_ + 3);
      return traits_type::to_int_type(data_[0]);
    }
    throw std::runtime_error("device went away");
  }

 private:
  char data_[3] = {'a', 'b', 'c'};
  bool served_ = false;
};

TEST(Multipart, FailuresLeaveNothing) {
  std::istringstream ok("data");
  FailingBuf failing_buf;
  std::istream failing(&failing_buf);
  // On Linux, opening a directory for reading succeeds and the first read fails with EISDIR; that
  // is the reason the last check expects in the error.
  std::ifstream directory("/tmp");
  struct Case {
    const char* name;
    std::map<std::string, std::string> fields;
    std::vector<MultipartFile> files;
    std::string want;
  } cases[] = {
      // The file name is checked before the reader.
      {"no name, no reader", {{"f", "v"}}, {{"", "", nullptr}}, "[ErrFilenameRequired] filename is required"},
      {"no reader",
       {},
       {{"", "a.txt", &ok}, {"", "b.txt", nullptr}},
       "[ErrFileReaderRequired] file reader is required"},
      {"reader fails", {}, {{"", "a.txt", &failing}}, "copy multipart file content: device went away"},
      // Line breaks or NUL would let a name write headers or boundaries of
      // its own into the body.
      {"CR in field", {{"a\rb", "v"}}, {}, "write multipart field a\\rb: field name must not contain CR, LF or NUL"},
      {"LF in field",
       {{"a\nContent-Type: x", "v"}},
       {},
       "write multipart field a\\nContent-Type: x: field name must not contain CR, LF or NUL"},
      {"NUL in field",
       {{std::string("a\0b", 3), "v"}},
       {},
       "write multipart field a\\x00b: field name must not contain CR, LF or NUL"},
      {"LF in file field",
       {},
       {{"up\nload", "a.txt", &ok}},
       "create multipart file part: field name up\\nload must not contain CR, LF or NUL"},
      {"CRLF in file name",
       {},
       {{"", "a.txt\r\n\r\n--x", &ok}},
       "create multipart file part: file name a.txt\\r\\n\\r\\n--x must not contain CR, LF or NUL"},
  };
  // Every case must clear both outputs, even though they start non-empty, so a failed call never
  // leaves a partial body behind.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = "stale", contentType = "stale";
    EXPECT_EQ(Text(multipartBody(c.fields, c.files, &body, &contentType)), c.want);
    EXPECT_EQ(body, "");
    EXPECT_EQ(contentType, "");
  }
  // The argument errors are the SDK's own error type.
  std::string body, contentType;
  // An empty file name with a null reader reports the file name first, matching the first case's
  // order.
  Err filenameErr = multipartBody({}, {{"", "", nullptr}}, &body, &contentType);
  auto* se = As<sdk::Error>(filenameErr);
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->code, "ErrFilenameRequired");
  // This argument error carries status 0.
  EXPECT_EQ(se->status, 0);

  // A real read failure keeps the platform's reason.
  Err e = multipartBody({}, {{"", "dir", &directory}}, &body, &contentType);
  EXPECT_TRUE(Text(e).starts_with("copy multipart file content: ")) << Text(e);
  EXPECT_NE(Text(e).find("Is a directory"), std::string::npos) << Text(e);
}

// httplib parses the body as a server would. Parts without a filename are treated as text fields,
// and the rest are kept whole.
TEST(Multipart, ServerReadsFieldsAndFiles) {
  MockServer server;
  std::map<std::string, std::string> fields;
  std::vector<httplib::MultipartFormData> files;
  server.ReplyWith([&](const httplib::Request& req, httplib::Response& res) {
    for (const auto& [name, part] : req.files) {
      if (part.filename.empty()) {
        // A repeated field name would overwrite here, but the fields sent have distinct names.
        fields[name] = part.content;
      } else {
        files.push_back(part);
      }
    }
    res.set_content(R"({"code":0})", "application/json");
  });
  std::unique_ptr<sdk::Client> c;
  // The token is a plain string and no options are passed.
  ASSERT_EQ(sdk::Client::NewWithPersonalAccessToken(server.URL(), "kx_pat", {}, &c), nullptr);

  // The length is given because of the embedded NUL. The bytes include CRLF, "--" and 0xff, so
  // delimiter-like and non-UTF-8 content must come back unchanged.
  std::string binary("\x00\x01\r\n--\xff", 7);
  std::istringstream csv("id,name\n1,a\n"), bin(binary);
  std::string body, contentType;
  ASSERT_EQ(multipartBody({{"overwrite", "true"}, {"note", "a b"}},
                          {{"", "data.csv", &csv}, {"extra", "blob.bin", &bin}}, &body, &contentType),
            nullptr);
  ASSERT_EQ(c->DoRaw(sdk::CallContext::Background(), "POST", "/workspaces/ws1/files", "ws1", {&body, nullptr},
                     contentType, "application/json", nullptr),
            nullptr);
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("Content-Type"), contentType);
  // The request carries exactly the prebuilt body's length.
  EXPECT_EQ(reqs[0].Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(fields, (std::map<std::string, std::string>{{"overwrite", "true"}, {"note", "a b"}}));
  ASSERT_EQ(files.size(), 2u);
  // The order of parts in req.files is not relied on. Sorting by name puts "extra" before "file".
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  EXPECT_EQ(files[0].name, "extra");
  EXPECT_EQ(files[0].filename, "blob.bin");
  EXPECT_EQ(files[0].content, binary);
  EXPECT_EQ(files[0].content_type, "application/octet-stream");
  EXPECT_EQ(files[1].name, "file");
  EXPECT_EQ(files[1].filename, "data.csv");
  EXPECT_EQ(files[1].content, "id,name\n1,a\n");
}

// The input has "b" before "a", yet the printed form lists "a" first. The value is printed wrapped
// under a "Value" key.
TEST(ProductDataResult, HoldsAnyShape) {
  sdk::ProductData obj;
  ASSERT_EQ(obj.UnmarshalJSON(R"({"b":[1,"x"],"a":{"n":2.5}})"), nullptr);
  std::map<std::string, json::Any> m;
  ASSERT_TRUE(obj.AsMap(&m));
  EXPECT_EQ(m.size(), 2u);
  std::string printed;
  ASSERT_EQ(json::Marshal(obj.ToJSON(), &printed), nullptr);
  EXPECT_EQ(printed, R"({"Value":{"a":{"n":2.5},"b":[1,"x"]}})");

  sdk::ProductData list;
  ASSERT_EQ(list.UnmarshalJSON("[1,2]"), nullptr);
  m.clear();
  // AsMap is true only for a JSON object. On an array it returns false and leaves the map as it
  // was, empty after the clear.
  EXPECT_FALSE(list.AsMap(&m));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(list.Value.kind(), json::Any::Kind::kArray);

  sdk::ProductData empty;
  // A default ProductData holds null. It is not a map and prints as {"Value":null}.
  EXPECT_FALSE(empty.AsMap(&m));
  ASSERT_EQ(json::Marshal(empty.ToJSON(), &printed), nullptr);
  EXPECT_EQ(printed, R"({"Value":null})");

  // As a request result: the envelope's data, and reading failures wrapped.
  sdk::ProductData got;
  // The target writes into got. parseProductResponse passes it only the envelope's "data" member,
  // here a string.
  sdk::ProductDataTarget target(got);
  ASSERT_EQ(sdk::parseProductResponse(R"({"code":0,"data":"done"})", &target, ""), nullptr);
  EXPECT_EQ(got.Value.kind(), json::Any::Kind::kString);
  EXPECT_EQ(got.Value.text(), "done");
  // Decode is given malformed JSON and a field name; the parser's error comes back under a fixed
  // prefix.
  EXPECT_TRUE(Text(target.Decode("{", "data")).starts_with("unmarshal product response data: "));
}

}  // namespace
}  // namespace dux::testing
