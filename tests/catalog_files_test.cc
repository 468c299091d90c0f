// End-to-end tests of the `catalog` words for files, downloads, uploads and
// `catalog prepare`, of CatalogService and PrepareCatalog underneath them,
// and of the catalog file records.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "product-sdk/catalog/catalog.h"
#include "product-sdk/records.h"
#include "support/api_case.h"
#include "support/catalog_usage.h"
#include "support/raw_server.h"
#include "support/schema_lines.h"
#include "support/test_util.h"

namespace dux::testing {
namespace {

namespace pb = tidewell::sdk::product;

using CatalogFilesTest = ApiCaseTest;

// Upload answer data as the server sends it, with a lowerCamelCase fileId and a quoted size. Both
// decode: fileId is one of the accepted spellings, and the int64 size is read from a string.
// kUploadPrinted below is the same record as the CLI prints it.
constexpr char kUploadData[] =
    R"({"fileId":"f9","original_name":"r.csv","size":"3","md5":"abc",)"
    R"("catalog_file":{"workspace_id":"ws1","volume_id":7,"file_id":"f9","path":"/v/r.csv","size":3}})";
// The printed form of kUploadData: keys in snake_case and in the record's field-number order,
// two-space indentation, size as a bare number and a final newline. Every case of the upload loop
// below expects exactly this on standard output.
constexpr char kUploadPrinted[] = R"({
  "file_id": "f9",
  "original_name": "r.csv",
  "size": 3,
  "md5": "abc",
  "catalog_file": {
    "workspace_id": "ws1",
    "volume_id": 7,
    "file_id": "f9",
    "path": "/v/r.csv",
    "size": 3
  }
}
)";

// The JSON words and the prepare shortcut: the exact requests and output.
TEST_F(CatalogFilesTest, JSONWordsSendTheirRequestAndPrintTheirResult) {
  // The expected output for filesData. Keys follow the record's field numbers, not the order they
  // were received in, so id, name and size come before created_at, volume_id and volume_reserved.
  // The quoted size prints as 12, and the empty parent_id is dropped.
  const std::string filesOut = R"({
  "total": 2,
  "list": [
    {
      "id": "f1",
      "name": "a.csv",
      "size": 12,
      "created_at": "2024-01-02",
      "volume_id": "v1",
      "volume_reserved": true
    }
  ]
}
)";
  // The reply for the files cases, with the keys in reverse order, size as a string and parent_id
  // as an empty string. Together these check that printing reorders the keys, converts the size
  // and omits empty values.
  const std::string filesData =
      R"({"list":[{"volume_reserved":true,"volume_id":"v1","created_at":"2024-01-02","size":"12","name":"a.csv",)"
      R"("id":"f1","parent_id":""}],"total":2})";
  // Each case runs its args against the fixture server, serves its replies in order, and must see
  // exactly the listed requests, output, error and status. In the create-file case, "f1, f2,"
  // becomes two IDs because blanks are trimmed and the empty trailing entry is dropped. In the
  // delete-file cases, volume_id is a string while the other words send it as an integer.
  RunCases({
      // The list prints total before list; no option sends an empty object.
      {.args = {"catalog", "files", "--workspace-id", "ws1"},
       .replies = {Ok(filesData)},
       .requests = {{"POST", "/catalog/file/list", "ws1", "{}"}},
       .out = filesOut},
      {.name = "-o changes nothing",
       .args = {"-o", "catalog", "files", "--workspace-id", "ws1"},
       .replies = {Ok(filesData)},
       .requests = {{"POST", "/catalog/file/list", "ws1", "{}"}},
       .out = filesOut},
      {.args = {"catalog", "create-file", "--workspace-id", "ws1", "--volume-id", "7", "--file-ids", "f1, f2,"},
       .replies = {Ok(R"({"ignored":true})")},
       .requests = {{"POST", "/catalog/file/create", "ws1", R"({"file_ids":["f1","f2"],"volume_id":7})"}},
       .out = "catalog create-file: ok\n"},
      // Only 0 is refused as a volume ID.
      {.args = {"catalog", "create-file", "--workspace-id", "ws1", "--volume-id", "-3", "--file-ids", "f1"},
       .replies = {Ok("null")},
       .requests = {{"POST", "/catalog/file/create", "ws1", R"({"file_ids":["f1"],"volume_id":-3})"}},
       .out = "catalog create-file: ok\n"},
      // Either spelling of the lowerCamelCase exceptions; printed in snake_case.
      {.args = {"catalog", "file-info", "--workspace-id", "ws1", "--file-id", "f1"},
       .replies = {Ok(R"({"fileName":"a.csv","file_id":"f1","size":3})")},
       .requests = {{"POST", "/catalog/file/info", "ws1", R"({"file_id":"f1"})"}},
       .out = "{\n  \"file_id\": \"f1\",\n  \"file_name\": \"a.csv\",\n  \"size\": 3\n}\n"},
      {.name = "no volume ID is sent empty",
       .args = {"catalog", "delete-file", "--workspace-id", "ws1", "--file-id", "f1"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/file/delete", "ws1", R"({"id":"f1","volume_id":""})"}},
       .out = "catalog delete-file: ok\n"},
      {.args = {"catalog", "delete-file", "--workspace-id", "ws1", "--file-id", "f1", "--volume-id", "v9"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/file/delete", "ws1", R"({"id":"f1","volume_id":"v9"})"}},
       .out = "catalog delete-file: ok\n"},
      {.args = {"catalog", "delete-file-ref", "--workspace-id", "ws1", "--volume-id", "7", "--file-ids", "f1"},
       .replies = {Ok("{}")},
       .requests = {{"POST", "/catalog/file/delete_ref", "ws1", R"({"file_ids":["f1"],"volume_id":7})"}},
       .out = "catalog delete-file-ref: ok\n"},
      {.args = {"catalog", "trigger-file-workflow", "--workspace-id", "ws1", "--volume-id", "7", "--file-ids", "a,b"},
       .replies = {Ok(R"({"triggered":2})")},
       .requests = {{"POST", "/catalog/file/trigger_workflow", "ws1", R"({"file_ids":["a","b"],"volume_id":7})"}},
       .out = "{\n  \"triggered\": 2\n}\n"},
      {.name = "zero prints as {}",
       .args = {"catalog", "trigger-file-workflow", "--workspace-id", "ws1", "--volume-id", "7", "--file-ids", "a"},
       .replies = {Ok(R"({"triggered":0})")},
       .requests = {{"POST", "/catalog/file/trigger_workflow", "ws1", R"({"file_ids":["a"],"volume_id":7})"}},
       .out = "{}\n"},
  });
}

// prepare lists the workspace's catalogs and compares each name byte for byte with --name. One
// match is returned, no match leads to a create, and several matches are an error. A failed list
// stops before any create, and the workspace check comes before the name check.
TEST_F(CatalogFilesTest, PrepareFindsOrCreatesByExactName) {
  // The list request that every case past the argument checks sends first. Only a "created" case
  // follows it with a second request, to /catalog/create.
  const ExpectedRequest list{"POST", "/catalog/list", "ws1"};
  RunCases({
      // Found: one request; the description of an existing catalog is ignored.
      {.name = "found",
       .args = {"catalog", "prepare", "--workspace-id", "ws1", "--name", "sales", "--description", "d"},
       .replies = {Ok(R"({"list":[{"id":5,"name":"Sales"},{"id":7,"name":"sales"},{"id":8,"name":"sales "}]})")},
       .requests = {list},
       .out = "Catalog:\nid:              7\nname:            sales\n"},
      {.name = "found, -o",
       .args = {"-o", "catalog", "prepare", "--workspace-id", "ws1", "--name", "sales"},
       .replies = {Ok(R"({"list":[{"id":"9007199254740993","name":"sales"}]})")},
       .requests = {list},
       .out = "{\n  \"id\": 9007199254740993,\n  \"name\": \"sales\"\n}\n"},
      // A name differing only in case is no match: list, then create.
      {.name = "created",
       .args = {"catalog", "prepare", "--workspace-id", "ws1", "--name", "sales"},
       .replies = {Ok(R"({"list":[{"id":5,"name":"Sales"}]})"), Ok(R"({"id":9})")},
       .requests = {list, {"POST", "/catalog/create", "ws1", R"({"name":"sales"})"}},
       .out = "Catalog:\nid:              9\nname:            sales\n"},
      {.name = "created with a description, -o",
       .config = R"({"workspace_id":"ws1"})",
       .args = {"-o", "catalog", "prepare", "--name", "c1", "--description", "d"},
       .replies = {Ok(R"({"list":[]})"), Ok(R"({"id":9})")},
       .requests = {list, {"POST", "/catalog/create", "ws1", R"({"description":"d","name":"c1"})"}},
       .out = "{\n  \"id\": 9,\n  \"name\": \"c1\"\n}\n"},
      {.name = "duplicate",
       .args = {"catalog", "prepare", "--workspace-id", "ws1", "--name", "c1"},
       .replies = {Ok(R"({"list":[{"id":1,"name":"c1"},{"id":2,"name":"c1"},{"id":3,"name":"c1"}]})")},
       .requests = {list},
       .err = "Error: [ErrDuplicateName] catalog name is not unique: c1\n",
       .status = 1},
      {.name = "a failed list creates nothing",
       .args = {"catalog", "prepare", "--workspace-id", "ws1", "--name", "c1"},
       .replies = {Response(200, R"({"code":500100,"msg":"list failed"})")},
       .requests = {list},
       .err = "Error: [500100] list failed\n",
       .status = 1},
      {.name = "a failed create",
       .args = {"catalog", "prepare", "--workspace-id", "ws1", "--name", "c1"},
       .replies = {Ok(R"({"list":null})"), Response(200, R"({"code":409001,"msg":"exists"})")},
       .requests = {list, {"POST", "/catalog/create", "ws1", R"({"name":"c1"})"}},
       .err = "Error: [409001] exists\n",
       .status = 1},
      {.name = "no name",
       .args = {"catalog", "prepare", "--workspace-id", "ws1", "--description", "d"},
       .err = "Error: --name is required\n",
       .status = 1},
      {.name = "no workspace comes before no name", .args = {"catalog", "prepare"}, .err = kNoWorkspace, .status = 1},
  });
}

// Each upload word: the exact bytes on the wire and the printed result.
TEST_F(CatalogFilesTest, UploadsSendOneFilePartWithTheExactContent) {
  // Twelve bytes, built with an explicit length so the leading NUL is kept. The CR LF, the
  // boundary-like "--x", the 0xff byte and the quote check that the file part carries the content
  // byte for byte, with nothing escaped or cut short.
  const std::string binary("\x00\x01\r\n--x\xff{\"a\"", 12);
  // The raw words' --json-file input. One case also passes --json, and the expected content shows
  // that the file takes precedence over it.
  const std::string jsonFile = WriteFile("in.json", binary);
  // A nested directory, so the path words must name the part after the base name only (report.csv)
  // and not the whole path.
  std::filesystem::create_directories(home() + "/data/in");
  // Contains CR LF and a non-UTF-8 byte, which a path upload must send unchanged.
  const std::string report = WriteFile("data/in/report.csv", "id,name\r\n1,\xe4\n");
  // One upload: the words after catalog, the target and workspace the request must carry, and the
  // file name and content its single file part must hold.
  struct Case {
    std::vector<std::string> args;
    std::string target;
    std::string workspace;
    std::string filename;
    std::string content;
  };
  // The public upload target, whose workspace goes outside the path.
  const std::string pub = "/catalog/file/upload";
  // The private upload target, which puts the workspace into the path as a segment.
  const std::string priv = "/workspaces/ws1/catalog-files/uploads";
  // Each upload case expects the same envelope reply and printed result; the cases differ only in
  // target, workspace, part name and bytes.
  const std::vector<Case> cases = {
      // The raw words send the input unparsed.
      {{"upload", "--filename", "d.json", "--json", R"({"a": 1, "b":[ ]} )"},
       pub,
       "ws1",
       "d.json",
       R"({"a": 1, "b":[ ]} )"},
      {{"upload", "--filename", "x.bin", "--json-file", jsonFile, "--json", "ignored"}, pub, "ws1", "x.bin", binary},
      {{"upload", "--filename", "empty.txt"}, pub, "ws1", "empty.txt", ""},
      {{"upload-private", "--filename", "d.json", "--json", "not json"}, priv, "ws1", "d.json", "not json"},
      {{"upload-private", "--filename", "x.bin", "--json-file", jsonFile}, priv, "ws1", "x.bin", binary},
      // The byte words decode Base64 or a number array first.
      {{"upload-bytes", "--filename", "h.txt", "--json", R"("aGVsbG8=")"}, pub, "ws1", "h.txt", "hello"},
      {{"upload-bytes", "--filename", "b.bin", "--json", "[0, 255, 10, null]"},
       pub,
       "ws1",
       "b.bin",
       std::string("\x00\xff\n\x00", 4)},
      {{"upload-bytes", "--filename", "p.txt", "--json", R"("aGVsbG8h\r\naA==\n")"}, pub, "ws1", "p.txt", "hello!h"},
      {{"upload-bytes", "--filename", "n.bin", "--json", "null"}, pub, "ws1", "n.bin", ""},
      {{"upload-bytes", "--filename", "e.bin"}, pub, "ws1", "e.bin", ""},
      {{"upload-private-bytes", "--filename", "h.txt", "--json", "\"aG\\nk=\""}, priv, "ws1", "h.txt", "hi"},
      // The path words name the part after the base name of the path.
      {{"upload-file", "--file-path", report}, pub, "ws1", "report.csv", "id,name\r\n1,\xe4\n"},
      {{"upload-private-file", "--file-path", report}, priv, "ws1", "report.csv", "id,name\r\n1,\xe4\n"},
      // The private upload's workspace is one escaped path segment.
      {{"upload-private", "--filename", "a.txt", "--json", "x", "--workspace-id", "ws 1/x"},
       "/workspaces/ws%201%2Fx/catalog-files/uploads",
       "ws 1/x",
       "a.txt",
       "x"},
  };
  // A fresh RawServer for each case, so each one captures only that case's single request.
  for (const Case& c : cases) {
    // The RawServer answers with kUploadData wrapped in an envelope, so every case has the same
    // result to print.
    RawServer raw(Envelope(kUploadData));
    // The global options point the CLI at this case's RawServer and not at the fixture's server.
    std::vector<std::string> args = {"-endpoint", raw.URL(), "-api-key", "kx_test", "catalog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Only cases that expect ws1 get the option appended. The escaped-workspace case carries its
    // own --workspace-id with the space and slash.
    if (c.workspace == "ws1") args.insert(args.end(), {"--workspace-id", "ws1"});
    // Labels any failure with the full command line, since all the cases share one loop body.
    SCOPED_TRACE(Join(args));
    ExpectUpload(Run(args), raw, {kUploadPrinted, c.target, c.workspace, c.filename, c.content});
  }
  // Every upload went to a per-case RawServer, so the fixture's own server must have received
  // nothing.
  EXPECT_TRUE(server.requests().empty());
}

// A file is sent as it is read, its length fixed when it is opened: one that
// shrinks or grows meanwhile fails the upload, and the body the server
// receives never reaches the length it announced.
TEST_F(CatalogFilesTest, UploadOfAFileThatChangesSizeFails) {
  // 32 MiB of 'x' (32 << 20 bytes), so a size change made from the server callback lands while the
  // body is still being sent.
  const std::string content(32u << 20, 'x');
  // Each size change brings its own name, its change to the file, and the read error it must
  // produce.
  const std::vector<SizeChange> cases = SizeChanges();
  // The path word reads the file itself, the raw word through a stream.
  for (const std::string option : {"--file-path", "--json-file"}) {
    for (const SizeChange& c : cases) {
      SCOPED_TRACE(option + " " + c.name);
      // Each case writes a file of its own, since the previous case's file has been changed.
      const std::string file = WriteFile(c.name + ".bin", content);
      // The callback changes the file's size on the server side while the client is uploading it.
      RawServer raw(Envelope(kUploadData), [&] { c.change(file); });
      std::vector<std::string> args = {"-endpoint",   raw.URL(),        "-api-key", "kx_test", "catalog",
                                       "upload-file", "--workspace-id", "ws1",      option,    file};
      // For the raw word, element 5 (the word after catalog) becomes upload, and the --filename
      // that word requires is appended. The comma operator runs both in one statement.
      if (option == "--json-file") args[5] = "upload", args.insert(args.end(), {"--filename", "f.bin"});
      CliResult r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // The error names the operation, the path and the case's reason, and nothing is printed on
      // standard output.
      EXPECT_EQ(r.err, "Error: copy multipart file content: read " + file + ": " + c.reason + "\n");
      auto [head, body] = raw.Request();
      ASSERT_FALSE(head.empty());
      // A body shorter than its announced Content-Length, with no closing boundary, shows the
      // request was cut off rather than padded or finished with the wrong size.
      EXPECT_LT(body.size(), std::stoul(HeadValue(head, "Content-Length")));
      EXPECT_EQ(body.find("--" + BoundaryOf(HeadValue(head, "Content-Type")) + "--"), std::string::npos);
    }
  }
}

// A stream that cannot seek, as a pipe cannot: its length is found only by
// reading it to its end.
class PipeBuf : public std::streambuf {
 public:
  // Reads the file in binary mode through a 64 KiB buffer (64 << 10). Only underflow is
  // overridden, so seeking keeps std::streambuf's default failure, and any length must be found by
  // reading to the end.
  explicit PipeBuf(const std::string& path) : in_(path, std::ios::binary), buf_(64 << 10) {}

 protected:
  // Each call refills the whole buffer. A read that yields no bytes is the end of the stream.
  // Otherwise the get area spans exactly the bytes read, so a short last block is not padded with
  // stale data.
  int_type underflow() override {
    in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    if (in_.gcount() == 0) return traits_type::eof();
    setg(buf_.data(), buf_.data(), buf_.data() + in_.gcount());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::ifstream in_;
  std::vector<char> buf_;
};

// An upload read as it is sent (from a path, from a stream that seeks, or
// from a pipe) is bounded by the time-out only while nothing moves: a slow
// one that keeps moving completes, one that stalls ends as a time-out.
TEST_F(CatalogFilesTest, UploadTimesOutOnlyWhenItStalls) {
  using namespace std::chrono_literals;
  // 8 MiB of 'y' for the slow but moving upload, which must succeed.
  const std::string file = WriteFile("big.bin", std::string(8u << 20, 'y'));
  // Larger than the socket buffers can hold, so the client is still sending.
  const std::string large = WriteFile("large.bin", std::string(32u << 20, 'z'));
  // Builds an SDK client with the given time-out; the EXPECT checks that construction returned no
  // error.
  auto clientFor = [](const std::string& url, std::chrono::seconds timeout) {
    std::unique_ptr<sdk::Client> client;
    // Uses the same token the CLI cases pass with -api-key.
    EXPECT_EQ(sdk::Client::NewWithPersonalAccessToken(url, "kx_test", {sdk::WithTimeout(timeout)}, &client), nullptr);
    return client;
  };
  using Upload = std::function<Err(const sdk::CatalogService&, const std::string& path, pb::UploadFileResult*)>;
  // Three sources for the same content. In each, the 8 MiB file goes through a public upload and
  // any other path through a private one, so the slow block covers the public calls and the
  // stalled block the private ones.
  const std::vector<std::pair<std::string, Upload>> uploads = {
      {"path",
       [&](const sdk::CatalogService& s, const std::string& path, pb::UploadFileResult* r) {
         return path == file ? s.UploadFile(bg, path, r) : s.UploadPrivateFile(bg, path, r);
       }},
      {"stream",
       [&](const sdk::CatalogService& s, const std::string& path, pb::UploadFileResult* r) {
         // A seekable stream, whose length the upload can find before it sends.
         std::ifstream in(path, std::ios::binary);
         return path == file ? s.Upload(bg, "f.bin", &in, r) : s.UploadPrivate(bg, "f.bin", &in, r);
       }},
      {"pipe",
       [&](const sdk::CatalogService& s, const std::string& path, pb::UploadFileResult* r) {
         // The buffer and the stream over it live on this lambda's stack, so both stay valid for
         // the whole upload call.
         PipeBuf buf(path);
         std::istream in(&buf);
         return path == file ? s.Upload(bg, "f.bin", &in, r) : s.UploadPrivate(bg, "f.bin", &in, r);
       }},
  };
  // A body of known length announces it; a pipe's goes chunked, and ends
  // with its closing boundary only when it is whole.
  auto whole = [](const std::string& head, const std::string& body) {
    // No Content-Length means the body went chunked. It is then judged whole only if it ends with
    // the multipart closing boundary and the trailing CR LF.
    if (HeadValue(head, "Content-Length").empty()) {
      EXPECT_EQ(HeadValue(head, "Transfer-Encoding"), "chunked");
      return body.ends_with("\r\n--" + BoundaryOf(HeadValue(head, "Content-Type")) + "--\r\n");
    }
    // With a known length, the body is whole only when exactly that many bytes arrived.
    return body.size() == std::stoul(HeadValue(head, "Content-Length"));
  };
  for (const auto& [name, upload] : uploads) {
    SCOPED_TRACE(name);
    {
      // The server pauses 50 ms before each read of at most 8 KiB through
      // the first MiB, so the upload lasts at least 6.4 s, twice the
      // time-out of 3 s, with gaps sixty times shorter than it (wide, so
      // that a busy machine holding either side back for a moment does not
      // make a stall of it). The client's
      // socket buffers take hundreds of KiB at once, which the server then
      // drains for longer than the time-out while the client hands over
      // nothing more: the bytes leaving them move as much.
      RawServer slow(Envelope(kUploadData), {}, 50ms);
      // A 3 s time-out, well under the at least 6.4 s the throttled upload lasts.
      auto client = clientFor(slow.URL(), 3s);
      pb::UploadFileResult r;
      const auto start = std::chrono::steady_clock::now();
      // Text of a null error is "<nil>", so this asserts that the upload succeeded.
      EXPECT_EQ(Text(upload(client->Catalog("ws1"), file, &r)), "<nil>");
      // More than 6 s passed without the 3 s time-out firing, which shows the time-out measures
      // idle gaps and not the whole call.
      EXPECT_GT(std::chrono::steady_clock::now() - start, 6s);
      // The result was decoded from the server's envelope.
      EXPECT_EQ(r.file_id(), "f9");
      auto [head, body] = slow.Request();
      EXPECT_TRUE(whole(head, body));
      // Only the pipe source, whose length cannot be known in advance, is sent chunked. The path
      // and seekable-stream sources announce a length.
      EXPECT_EQ(HeadValue(head, "Transfer-Encoding") == "chunked", name == "pipe");
    }
    {
      // The server stops reading until the call is over, so only the stall
      // time-out can end it: had the client waited, it would have got the
      // answer, a success.
      Gate resumed;
      // The server callback blocks on the gate, so the server stops reading from the connection
      // once it starts.
      RawServer stalled(Envelope(kUploadData), [resumed] { resumed.Wait(); });
      // A 1 s time-out, so the stall ends the call quickly.
      auto client = clientFor(stalled.URL(), 1s);
      pb::UploadFileResult r;
      // The large file keeps the client sending after the server has stopped, so the call is
      // waiting on the socket when the time-out hits.
      Err e = upload(client->Catalog("ws1"), large, &r);
      // Opened only after the call has returned, so the server stays stalled for the whole call.
      // Opening it then lets the server finish.
      resumed.Open();
      // The time-out becomes this coded error, not a transport message.
      EXPECT_EQ(Text(e), "[ErrTimeout] request timeout");
      auto [head, body] = stalled.Request();
      // The body the server finally drains must be incomplete, which shows the client gave up
      // mid-body.
      EXPECT_FALSE(whole(head, body));
    }
  }
}

// A redirect that keeps the body (307, 308) has a pipe's content sent again
// from what was kept of it, when it is small enough to have been kept; a
// longer one cannot be sent twice, and the redirect is the answer.
TEST_F(CatalogFilesTest, APipeUploadIsSentAgainOnARedirectWhileItIsSmall) {
  // One redirect: its status code and the size of the piped content.
  struct Case {
    int status;
    size_t size;
  };
  // Both body-keeping codes with a tiny body, then exactly kReplayBytes (the largest size still
  // replayed), then one byte more, which is not replayed.
  const std::vector<Case> cases = {
      {307, 5}, {308, 5}, {307, sdk::StreamSource::kReplayBytes}, {307, sdk::StreamSource::kReplayBytes + 1}};
  // A client for the fixture server, which records every request it receives.
  auto client = NewClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.size));
    // Recreated for each case, so a size 5 case sends ppqpp with one 'q' in the middle.
    std::string content(c.size, 'p');
    // A single 'q' in the middle makes a replay that loses, shifts or repeats bytes show up in the
    // comparison.
    content[c.size / 2] = 'q';
    // The same file name each time; each case overwrites it with its own content.
    const std::string path = WriteFile("pipe.bin", content);
    // Whether this size is small enough to have been kept for a second send.
    const bool again = c.size <= sdk::StreamSource::kReplayBytes;
    // The count before this case, so only this case's requests are checked.
    const size_t before = server.requests().size();
    // First reply: the redirect, pointing at /again, with a plain-text body.
    server.Reply(ScriptedResponse{c.status, "see /again", "text/plain", {{"Location", "/again"}}});
    std::vector<std::string> received;
    if (again) {
      // Queued only when a replay is expected. It records the file part it receives and answers
      // with a normal upload result.
      server.ReplyWith([&received](const httplib::Request& req, httplib::Response& res) {
        if (req.has_file("file")) received.push_back(req.get_file_value("file").content);
        res.set_content(Envelope(kUploadData), "application/json");
      });
    }
    // The pipe is consumed by the first send, so a second send can only come from the bytes that
    // were kept.
    PipeBuf buf(path);
    std::istream in(&buf);
    pb::UploadFileResult r;
    Err e = client->Catalog("ws1").Upload(bg, "f.bin", &in, &r);
    const auto requests = server.requests();
    // Two requests when replayed, one when the redirect ends the call.
    ASSERT_EQ(requests.size(), before + (again ? 2 : 1));
    EXPECT_EQ(requests[before].target, "/catalog/file/upload");
    // A pipe upload is chunked from the first send.
    EXPECT_EQ(requests[before].Header("Transfer-Encoding"), "chunked");
    if (again) {
      EXPECT_EQ(Text(e), "<nil>");
      EXPECT_EQ(r.file_id(), "f9");
      // The redirect keeps the method, so the replay is again a POST.
      EXPECT_EQ(requests[before + 1].method, "POST");
      EXPECT_EQ(requests[before + 1].target, "/again");
      // The replayed part must hold exactly the original content.
      EXPECT_TRUE(received == std::vector<std::string>{content});
    } else {
      // The redirect's own body is no product envelope.
      EXPECT_EQ(Text(e), "unmarshal product response response: invalid character 's' looking for beginning of value");
    }
  }
}

// Input, file and argument failures of the uploads: the error, nothing on
// standard output, nothing sent.
TEST_F(CatalogFilesTest, UploadFailuresSendNothing) {
  // A directory, for the path words to refuse.
  const std::string dir = home() + "/adir";
  std::filesystem::create_directories(dir);
  // A named FIFO with mode 0600, for the path words to refuse.
  const std::string fifo = home() + "/pipe";
  // ASSERT, so the FIFO case never runs against a path that was not created.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Never created, so opening it fails.
  const std::string missing = home() + "/missing.csv";
  // The shared error for any upload word given no file name.
  const std::string filename = "Error: [ErrFilenameRequired] filename is required\n";
  // Each case runs under the prefix -workspace-id ws1 catalog and must fail with exactly the given
  // error. In the Base64 cases, seven-character aGVsbG8 fails at byte 4, where its unfinished last
  // group starts, and aG*sbG8= fails at byte 2, the asterisk. In the number arrays, each element
  // must be a whole number from 0 to 255, so 256 and 1.5 are refused. Each wording prefix
  // identifies which upload word failed to open its file.
  ExpectRefused(
      {"-workspace-id", "ws1", "catalog"},
      {
          {{"upload-bytes", "--filename", "f", "--json", "xyz"},
           "Error: parse --json: invalid character 'x' looking for beginning of value\n"},
          {{"upload-bytes", "--filename", "f", "--json", R"("aGVsbG8")"},
           "Error: parse --json: illegal base64 data at input byte 4\n"},
          {{"upload-bytes", "--filename", "f", "--json", R"("aG*sbG8=")"},
           "Error: parse --json: illegal base64 data at input byte 2\n"},
          // The offset is the one the standard decoder names: the end of the
          // input for a missing second pad, the first pad for a wrong one, and
          // the group start counted without line breaks for a short group.
          {{"upload-bytes", "--filename", "f", "--json", R"("aG=")"},
           "Error: parse --json: illegal base64 data at input byte 3\n"},
          {{"upload-bytes", "--filename", "f", "--json", R"("aG=x")"},
           "Error: parse --json: illegal base64 data at input byte 2\n"},
          {{"upload-bytes", "--filename", "f", "--json", R"("aGk=\r\nx")"},
           "Error: parse --json: illegal base64 data at input byte 6\n"},
          {{"upload-bytes", "--filename", "f", "--json", R"("aGVsb\nG")"},
           "Error: parse --json: illegal base64 data at input byte 5\n"},
          {{"upload-bytes", "--filename", "f", "--json", R"("=")"},
           "Error: parse --json: illegal base64 data at input byte 0\n"},
          {{"upload-private-bytes", "--filename", "f", "--json", "[1,256]"}, JSONValueError("number 256", "uint8")},
          {{"upload-bytes", "--filename", "f", "--json", "[1.5]"}, JSONValueError("number 1.5", "uint8")},
          {{"upload-bytes", "--filename", "f", "--json", R"({"a":1})"}, JSONValueError("object", "[]uint8")},
          // A malformed input is reported before a missing file name.
          {{"upload-bytes", "--json", "7"}, JSONValueError("number", "[]uint8")},
          {{"upload-bytes", "--json", R"("aGk=")"}, filename},
          {{"upload"}, filename},
          {{"upload-private"}, filename},
          {{"upload-private-bytes"}, filename},
          {{"upload", "--filename", "f", "--json-file", missing},
           "Error: open " + missing + ": no such file or directory\n"},
          {{"upload-file", "--file-path", missing},
           "Error: open upload file: open " + missing + ": no such file or directory\n"},
          {{"upload-file"}, "Error: open upload file: open : no such file or directory\n"},
          {{"upload-private-file", "--file-path", missing},
           "Error: open private Catalog upload file: open " + missing + ": no such file or directory\n"},
          // Only regular files are read: a directory has no content, and a pipe
          // or a device could block or never end.
          {{"upload-file", "--file-path", dir}, "Error: open upload file: open " + dir + ": is a directory\n"},
          {{"upload-private-file", "--file-path", dir + "/"},
           "Error: open private Catalog upload file: open " + dir + "/: is a directory\n"},
          {{"upload-file", "--file-path", fifo}, "Error: open upload file: open " + fifo + ": not a regular file\n"},
          {{"upload-private-file", "--file-path", "/dev/zero"},
           "Error: open private Catalog upload file: open /dev/zero: not a regular file\n"},
      });
  // No refused upload reached the server.
  EXPECT_TRUE(server.requests().empty());
}

// Bytes of every value, longer than one copy buffer.
std::string StreamBody() {
  // 300000 bytes. Adding i / 256 to i * 7 stops the pattern from repeating every 256 bytes; for
  // example, i = 300 gives (2100 + 1) & 0xff = 53.
  std::string body;
  for (int i = 0; i < 300000; ++i) body.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
  return body;
}

// Both download words send a POST with a JSON body of file and volume IDs, in alphabetical key
// order. The request accepts any content type and carries the API key and workspace as headers.
void ExpectDownloadRequest(const RecordedRequest& got, const std::string& target) {
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, target);
  EXPECT_EQ(got.Header("X-API-Key"), "kx_test");
  EXPECT_EQ(got.Header("Accept"), "*/*");
  EXPECT_EQ(got.Header("X-Workspace-ID"), "ws1");
  EXPECT_EQ(got.Header("Content-Type"), "application/json");
  EXPECT_EQ(got.body, R"({"file_id":"f1","volume_id":"v1"})");
}

// Both download words, written to standard output and to --output. The body is compared as raw
// bytes.
TEST_F(CatalogFilesTest, DownloadsCopyTheBodyByteForByte) {
  const std::string body = StreamBody();
  for (const std::string word : {"download-file", "preview-file"}) {
    // The same arguments, sent to a different endpoint for each word.
    const std::string target = word == "download-file" ? "/catalog/file/download" : "/catalog/file/preview_stream";
    SCOPED_TRACE(word);
    // To standard output, and nothing else there.
    server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
    CliResult r = RunAPI({"catalog", word, "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // EXPECT_TRUE with a streamed size, so a mismatch prints one number rather than both
    // 300000-byte strings.
    EXPECT_TRUE(r.out == body) << "stdout differs, size " << r.out.size();
    // To --output: an existing longer file is truncated; stdout stays empty.
    const std::string path = WriteFile(word + ".out", std::string(400000, 'z'));
    server.Reply(ScriptedResponse{200, body, "application/octet-stream", {}});
    // With -o and --output, the body goes to the file and nothing is printed, not even a JSON
    // form.
    r = RunAPI(
        {"-o", "catalog", word, "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1", "--output", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ReadFileOrEmpty(path) == body) << "file differs, size " << ReadFileOrEmpty(path).size();
    auto reqs = server.requests();
    // The last two recorded requests are this word's two runs: to standard output, then to the
    // file.
    ASSERT_GE(reqs.size(), 2u);
    ExpectDownloadRequest(reqs[reqs.size() - 2], target);
    ExpectDownloadRequest(reqs[reqs.size() - 1], target);
  }
}

// A refused download is an error with nothing written: no output file is
// created and standard output stays empty.
TEST_F(CatalogFilesTest, DownloadFailuresWriteNothing) {
  // A path in the test home that the failing downloads must never create.
  const std::string out = home() + "/never.bin";
  struct Case {
    std::string word;
    ScriptedResponse reply;
    std::string err;
  };
  // One case has a non-JSON error body: its code comes from the HTTP status, and the X-Request-ID
  // header is appended. The other has a JSON error body, whose code and message are used as sent.
  const std::vector<Case> cases = {
      {"download-file", ScriptedResponse{404, "404 page not found", "text/plain", {{"X-Request-ID", "rid-4"}}},
       "Error: [ErrNotFound] Not Found (request_id: rid-4)\n"},
      {"preview-file",
       ScriptedResponse{403, R"({"code":"ErrForbidden","message":"no access"})", "application/json", {}},
       "Error: [ErrForbidden] no access\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Each run consumes one scripted reply, so the reply is queued before each of the two runs.
    server.Reply(c.reply);
    CliResult r =
        RunAPI({"catalog", c.word, "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1", "--output", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    // Not even an empty file is left at the --output path.
    EXPECT_FALSE(std::filesystem::exists(out));
    server.Reply(c.reply);
    r = RunAPI({"catalog", c.word, "--workspace-id", "ws1", "--volume-id", "v1", "--file-id", "f1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CatalogFilesTest, ArgumentErrorsSendNothing) {
  // The shared errors the argument checks produce, so a case can name them briefly.
  const std::string volume = "Error: [ErrVolumeIDRequired] volume id is required\n";
  const std::string fileID = "Error: [ErrFileIDRequired] file id is required\n";
  const std::string fileIDs = "Error: [ErrFileIDsRequired] file ids are required\n";
  // Under the same prefix, each case lacks a required value. " , " counts as no IDs, since blanks
  // and empty entries are dropped. The download words report the missing volume before the missing
  // file ID.
  ExpectRefused({"-workspace-id", "ws1", "catalog"},
                {
                    {{"create-file"}, volume},
                    {{"create-file", "--file-ids", "f1"}, volume},
                    {{"create-file", "--volume-id", "7"}, fileIDs},
                    {{"create-file", "--volume-id", "7", "--file-ids", " , "}, fileIDs},
                    {{"delete-file-ref", "--file-ids", "f1"}, volume},
                    {{"delete-file-ref", "--volume-id", "7"}, fileIDs},
                    {{"trigger-file-workflow"}, volume},
                    {{"trigger-file-workflow", "--volume-id", "7"}, fileIDs},
                    {{"file-info"}, fileID},
                    {{"delete-file", "--volume-id", "v1"}, fileID},
                    // The volume is checked first.
                    {{"download-file"}, volume},
                    {{"download-file", "--file-id", "f1"}, volume},
                    {{"download-file", "--volume-id", "v1"}, fileID},
                    {{"preview-file"}, volume},
                    {{"preview-file", "--volume-id", "v1"}, fileID},
                });
  // Without a workspace the resolution error comes before reading any input.
  ExpectNoWorkspace({{"catalog", "files"},
                     {"catalog", "upload", "--json-file", "/nonexistent/x"},
                     {"catalog", "upload-bytes", "--json", "xyz"},
                     {"catalog", "upload-file", "--file-path", "/nonexistent/x"},
                     {"catalog", "download-file", "--workspace-id", ""}});
}

// Response data that does not fit the record fails with nothing printed.
TEST_F(CatalogFilesTest, ResponseDataMustFitTheRecord) {
  // A small regular file that a path upload can send without error.
  const std::string file = WriteFile("r.csv", "abc");
  // fileId is an accepted spelling but originalName is not. Decoding refuses it as an unknown
  // field rather than dropping it, and nothing is printed.
  server.Reply(Ok(R"({"fileId":"f9","originalName":"r.csv"})"));
  CliResult r = RunAPI({"catalog", "upload-file", "--workspace-id", "ws1", "--file-path", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: unmarshal product response data: unknown field \"originalName\"\n");
  // The same strictness applies inside list entries: volumeId is refused even though volume_id is
  // known.
  server.Reply(Ok(R"({"list":[{"volumeId":"v"}]})"));
  r = RunAPI({"catalog", "files", "--workspace-id", "ws1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: unmarshal product response data: unknown field \"volumeId\"\n");
}

// Expected usage fragments for the path words (file path only) and for the raw and byte words
// (file name, followed by the shared JSON input options).
const std::string kFilePathOpt = Opt("file-path", "filePath");
const std::string kUploadOpts = Opt("filename", "filename") + kJSONOpts;

// Each catalog word's usage text. A word taking an integer volume ID lists a different option
// fragment from one taking a text volume ID.
TEST_F(CatalogFilesTest, WordUsageTexts) {
  ExpectWordUsages(
      "catalog",
      {
          {"files", CatalogUsage("files", "Files", "")},
          {"create-file", CatalogUsage("create-file", "CreateFile", {kFileIDsOpt, kVolumeIntOpt})},
          {"file-info", CatalogUsage("file-info", "FileInfo", kFileIDOpt)},
          {"delete-file", CatalogUsage("delete-file", "DeleteFile", {kFileIDOpt, kVolumeTextOpt})},
          {"delete-file-ref", CatalogUsage("delete-file-ref", "DeleteFileRef", {kFileIDsOpt, kVolumeIntOpt})},
          {"trigger-file-workflow",
           CatalogUsage("trigger-file-workflow", "TriggerFileWorkflow", {kFileIDsOpt, kVolumeIntOpt})},
          {"download-file", CatalogUsage("download-file", "DownloadFile", {kFileIDOpt, kOutputOpt, kVolumeTextOpt})},
          {"preview-file", CatalogUsage("preview-file", "PreviewFile", {kFileIDOpt, kOutputOpt, kVolumeTextOpt})},
          {"upload-bytes", CatalogUsage("upload-bytes", "UploadBytes", kUploadOpts)},
          {"upload-file", CatalogUsage("upload-file", "UploadFile", kFilePathOpt)},
          {"upload", CatalogUsage("upload", "Upload", kUploadOpts)},
          {"upload-private-bytes", CatalogUsage("upload-private-bytes", "UploadPrivateBytes", kUploadOpts)},
          {"upload-private-file", CatalogUsage("upload-private-file", "UploadPrivateFile", kFilePathOpt)},
          {"upload-private", CatalogUsage("upload-private", "UploadPrivate", kUploadOpts)},
          {"prepare",
           "Usage: dux-cli catalog prepare --name <name>\n"
           "  -description string\n    \tDescription\n"
           "  -name string\n    \tCatalog name\n"
           "  -workspace-id string\n    \tWorkspace ID\n"},
      });
  // An integer option that does not parse is an option error.
  CliResult r = RunAPI({"catalog", "create-file", "--volume-id", "v1"});
  // Status 2 marks an option error, distinct from the status 1 of the refusals above. The word's
  // usage follows the parse message.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "invalid value \"v1\" for flag -volume-id: parse error\n" +
                       CatalogUsage("create-file", "CreateFile", {kFileIDsOpt, kVolumeIntOpt}));
  // A bad option value is caught before any request.
  EXPECT_TRUE(server.requests().empty());
}

// --- the SDK underneath -------------------------------------------------------

TEST_F(CatalogFilesTest, FileListAndDownloadOptionsShapeTheBody) {
  // A catalog service bound to ws1, used for both lists and downloads.
  sdk::CatalogService svc = client->Catalog("ws1");
  // Three replies for the three list calls that follow.
  for (int i = 0; i < 3; ++i) server.Reply(Ok(R"({"total":0})"));
  pb::CatalogFileListResult list;
  // Set beforehand, so the next call can show that decoding resets the record instead of merging
  // into it.
  list.set_total(5);
  ASSERT_EQ(svc.Files(bg, &list, {sdk::WithFileListPage(2), sdk::WithFileListFilters({{"type", {{"csv"}}, {}}})}),
            nullptr);
  EXPECT_EQ(list.total(), 0);  // a reused record keeps nothing of before
  ASSERT_EQ(svc.Files(bg, &list,
                      {sdk::WithFileListPageSize(10), sdk::WithFileListOrder("desc"), sdk::WithFileListOrderBy("name"),
                       sdk::WithFileListFilters({{"a", {}, false}, {"b", std::vector<std::string>{}, true}})}),
            nullptr);
  // An empty filter list sends no key; the last option wins.
  ASSERT_EQ(svc.Files(bg, &list, {sdk::WithFileListFilters({}), sdk::WithFileListPage(1), sdk::WithFileListPage(3)}),
            nullptr);
  // as_zip is sent for both values, so false appears explicitly rather than being omitted.
  for (bool zip : {false, true}) {
    server.Reply(ScriptedResponse{200, "z", "application/zip", {}});
    sdk::StreamResponse resp;
    ASSERT_EQ(svc.DownloadFile(bg, "v1", "f1", &resp, {sdk::WithDownloadFileAsZip(zip)}), nullptr);
    // The streamed body is closed before the next request, and closing reports no error.
    EXPECT_EQ(resp.Body->Close(), nullptr);
  }
  auto reqs = server.requests();
  // Three list calls and two downloads, all on the fixture server.
  ASSERT_EQ(reqs.size(), 5u);
  // A filter with no fuzzy setting leaves that key out; the other keys of the body are in
  // alphabetical order.
  EXPECT_EQ(reqs[0].body, R"({"filters":[{"name":"type","values":["csv"]}],"page":2})");
  // An unset value list is sent as null and an explicitly empty vector as []. A fuzzy flag that is
  // given is sent even when false.
  EXPECT_EQ(reqs[1].body,
            R"({"filters":[{"name":"a","values":null,"fuzzy":false},{"name":"b","values":[],"fuzzy":true}],)"
            R"("order":"desc","order_by":"name","page_size":10})");
  // The empty filter list sent no filters key, and of the two page options only the later one,
  // page 3, remains.
  EXPECT_EQ(reqs[2].body, R"({"page":3})");
  // The download body carries as_zip along with the two IDs, in alphabetical key order.
  EXPECT_EQ(reqs[3].body, R"({"as_zip":false,"file_id":"f1","volume_id":"v1"})");
  EXPECT_EQ(reqs[4].body, R"({"as_zip":true,"file_id":"f1","volume_id":"v1"})");
}

// Fails on the first read, as a broken device would.
class FailingBuf : public std::streambuf {
 protected:
  // Throws on the first read. The upload call is expected to report the thrown message in its own
  // error, not let it escape.
  int_type underflow() override { throw std::runtime_error("device gone"); }
};

TEST_F(CatalogFilesTest, UploadChecksAndTheirOrder) {
  // A catalog service with an empty workspace, for the order of the checks.
  sdk::CatalogService none = client->Catalog("");
  pb::UploadFileResult r;
  std::istringstream empty("");
  // Without a workspace the public upload reports the file name first, the
  // private one the workspace, which its path needs.
  EXPECT_EQ(Text(none.Upload(bg, "", &empty, &r)), "[ErrFilenameRequired] filename is required");
  // The private upload checks the workspace even before the empty file name.
  EXPECT_EQ(none.UploadPrivate(bg, "", &empty, &r), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.UploadPrivateBytes(bg, "f", "x", &r), sdk::ErrWorkspaceRequired);
  // Once a file name is given, the public upload also needs the workspace.
  EXPECT_EQ(none.Upload(bg, "f", &empty, &r), sdk::ErrWorkspaceRequired);
  EXPECT_EQ(none.UploadBytes(bg, "f", "x", &r), sdk::ErrWorkspaceRequired);

  sdk::CatalogService svc = client->Catalog("ws1");
  // A null stream is refused before any request is built.
  EXPECT_EQ(Text(svc.Upload(bg, "f", nullptr, &r)), "[ErrFileReaderRequired] file reader is required");
  EXPECT_EQ(Text(svc.UploadPrivate(bg, "f", nullptr, &r)), "[ErrFileReaderRequired] file reader is required");
  FailingBuf failing;
  std::istream broken(&failing);
  // The stream's failure is wrapped in the same "copy multipart file content" prefix that the
  // changing-file CLI case shows.
  EXPECT_EQ(Text(svc.Upload(bg, "f", &broken, &r)), "copy multipart file content: device gone");
  // A workspace of "." or ".." would name another path.
  EXPECT_EQ(client->Catalog("..").UploadPrivateBytes(bg, "f", "x", &r), sdk::ErrPathIDInvalid);

  // The builder itself leaves nothing behind on failure.
  std::string body = "stale", contentType = "stale";
  // Both outputs start as "stale", so the test can show a failure clears them rather than leaving
  // a partial body.
  EXPECT_EQ(Text(sdk::catalogUploadMultipart("", &empty, &body, &contentType)),
            "[ErrFilenameRequired] filename is required");
  EXPECT_EQ(body, "");
  EXPECT_EQ(contentType, "");
  std::istringstream crlf("x");
  // A file name containing CR LF is refused, and the body is still emptied.
  EXPECT_NE(sdk::catalogUploadMultipart("a\r\nb", &crlf, &body, &contentType), nullptr);
  EXPECT_EQ(body, "");
  // None of the checks above reached the server.
  EXPECT_EQ(server.requests().size(), 0u);

  // A caller that needs no record still learns of a failure.
  server.Reply(Ok("{}"));
  // A null result pointer is accepted: the call succeeds and simply decodes nothing.
  EXPECT_EQ(svc.UploadBytes(bg, "f", "x", nullptr), nullptr);
  server.Reply(Response(200, R"({"code":500100,"msg":"upload failed"})"));
  // An error envelope under HTTP 200 is still a failure, reported as [code] msg, even with no
  // record to fill.
  EXPECT_EQ(Text(svc.UploadPrivateBytes(bg, "f", "x", nullptr)), "[500100] upload failed");
  ASSERT_EQ(server.requests().size(), 2u);
  // The private byte upload went to the workspace-path target.
  EXPECT_EQ(server.requests()[1].target, "/workspaces/ws1/catalog-files/uploads");

  // The builder's body is what an upload sends.
  std::istringstream content("abc");
  // With valid input, the builder fills both outputs.
  ASSERT_EQ(sdk::catalogUploadMultipart("n.txt", &content, &body, &contentType), nullptr);
  // Rebuilding the body from the boundary in the returned content type gives the same bytes, so
  // the builder's content type and body agree.
  EXPECT_EQ(body, MultipartOf(BoundaryOf(contentType), "n.txt", "abc"));
}

// PrepareCatalog on a workspace handle: the argument checks and their order, then the
// duplicate-name error and the found case.
TEST_F(CatalogFilesTest, PrepareCatalogHandle) {
  sdk::CatalogHandle c;
  // A default-constructed handle has no workspace, and that is reported before anything else.
  EXPECT_EQ(sdk::WorkspaceHandle().PrepareCatalog(bg, "c1", &c), sdk::ErrWorkspaceRequired);
  sdk::WorkspaceHandle h;
  ASSERT_EQ(client->Workspace("ws1", &h), nullptr);
  // With a workspace present, an empty name is the error.
  EXPECT_EQ(h.PrepareCatalog(bg, "", &c), sdk::ErrNameRequired);
  // A handle with a client but an empty workspace ID is refused the same way.
  EXPECT_EQ(sdk::WorkspaceHandle(client.get(), "", "").PrepareCatalog(bg, "c1", &c), sdk::ErrWorkspaceRequired);
  // None of the refusals sent a request.
  EXPECT_TRUE(server.requests().empty());

  // Two catalogs share the exact name, so the match is not unique.
  server.Reply(Ok(R"({"list":[{"id":1,"name":"c1"},{"id":2,"name":"c1"}]})"));
  Err e = h.PrepareCatalog(bg, "c1", &c);
  const auto* dup = As<sdk::Error>(e);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->code, "ErrDuplicateName");
  EXPECT_EQ(dup->message, "catalog name is not unique: c1");
  // The details name the kind and the name that collided, for callers that inspect them.
  EXPECT_EQ(dup->details, (std::map<std::string, std::string>{{"kind", "catalog"}, {"name", "c1"}}));
  // The status stays 0, because the list request itself succeeded.
  EXPECT_EQ(dup->status, 0);

  // One exact match: it is returned as is, and the description option does not cause a create or
  // an update.
  server.Reply(Ok(R"({"list":[{"id":4,"name":"c1"}]})"));
  ASSERT_EQ(h.PrepareCatalog(bg, "c1", &c, {sdk::WithCatalogDescription("d")}), nullptr);
  EXPECT_EQ(c.ID(), 4);
  EXPECT_EQ(c.Name(), "c1");
  // The catalog handle points back at h itself.
  EXPECT_EQ(c.workspace(), &h);
  // Two requests in total, one list per call, so the found case sent no create.
  EXPECT_EQ(server.requests().size(), 2u);
}

// --- records ------------------------------------------------------------------

TEST(CatalogFileRecordsTest, Schema) {
  // The expected schema, one message per line. Fields without a json= name (file_id and file_name
  // in FileInfoResult, file_id in UploadFileResult) are the ones that also decode from
  // lowerCamelCase.
  const std::string want =
      R"(TriggerFileWorkflowResult: triggered=1 int32 json=triggered
UploadFileResult: file_id=1 string; original_name=2 string json=original_name; size=3 int64 json=size; md5=4 string json=md5; catalog_file=5 CatalogFileUploadLocation json=catalog_file
FileInfoResult: file_id=1 string; file_name=2 string; size=3 int64 json=size
CatalogFileFolder: id=1 string json=id; name=2 string json=name; file_type=3 string json=file_type; workflow_role=4 string json=workflow_role; file_ext=5 string json=file_ext; origin_file_name=6 string json=origin_file_name; origin_file_ext=7 string json=origin_file_ext; ref_file_id=8 string json=ref_file_id; parsed_file_id=9 string json=parsed_file_id; size=10 int64 json=size; parent_id=11 string json=parent_id; created_at=12 string json=created_at; created_by=13 string json=created_by; volume_id=14 string json=volume_id; volume_name=15 string json=volume_name; volume_reserved=16 bool json=volume_reserved; ref_workflow_id=17 string json=ref_workflow_id; file_path=18 string json=file_path
CatalogFileListResult: total=1 int64 json=total; list=2 repeated CatalogFileFolder json=list
CatalogPreviewExcelResult: link=1 string json=link
CatalogDataAsset: id=1 int64 json=id; asset_id=2 string json=asset_id; name=3 string json=name; raw_file_id=4 string json=raw_file_id; volume_id=5 int64 json=volume_id; source=6 string json=source; meta=7 google.protobuf.Struct json=meta; created_at=8 int64 json=created_at; updated_at=9 int64 json=updated_at; asset_type=10 string json=asset_type; asset_ref=11 string json=asset_ref
CatalogDataDerivation: id=1 int64 json=id; asset_id=2 string json=asset_id; kind=3 string json=kind; file_id=4 string json=file_id; meta=5 google.protobuf.Struct json=meta; created_at=6 int64 json=created_at; updated_at=7 int64 json=updated_at; root_asset_id=8 string json=root_asset_id; source_asset_id=9 string json=source_asset_id; target_asset_id=10 string json=target_asset_id; case_id=11 string json=case_id; producer_workitem_id=12 string json=producer_workitem_id; recorded_by_workitem_id=13 string json=recorded_by_workitem_id; parallel_index=14 int32 json=parallel_index; logical_slot=15 string json=logical_slot; idempotency_key=16 string json=idempotency_key
CatalogParsedManifest: id=1 int64 json=id; asset_id=2 string json=asset_id; raw_file_id=3 string json=raw_file_id; parsed_file_id=4 string json=parsed_file_id; manifest=5 google.protobuf.Struct json=manifest; created_at=6 int64 json=created_at; updated_at=7 int64 json=updated_at; root_asset_id=8 string json=root_asset_id; source_file_id=9 string json=source_file_id; parsed_asset_id=10 string json=parsed_asset_id
CatalogDataAssetResolveResult: asset=1 CatalogDataAsset json=asset; derivations=2 repeated CatalogDataDerivation json=derivations; manifest=3 CatalogParsedManifest json=manifest; assets_by_id=4 map<string, CatalogDataAsset> json=assets_by_id
CatalogBatchGetDataAssetsResult: items=1 repeated CatalogDataAsset json=items; total=2 int64 json=total
CatalogFileArtifactResult: file_id=1 string json=file_id; file_exists=2 bool json=file_exists; has_artifact=3 bool json=has_artifact; source_file_id=4 string json=source_file_id; parsed_file_id=5 string json=parsed_file_id; root_asset=6 google.protobuf.Struct json=root_asset; stage_asset=7 google.protobuf.Struct json=stage_asset; parsed_asset=8 google.protobuf.Struct json=parsed_asset; derivations=9 repeated google.protobuf.Struct json=derivations; manifest=10 google.protobuf.Struct json=manifest; assets_by_id=11 map<string, google.protobuf.Struct> json=assets_by_id
CatalogFileArtifactResolveItem: file_id=1 string json=file_id; file_exists=2 bool json=file_exists; has_artifact=3 bool json=has_artifact; source_file_id=4 string json=source_file_id; parsed_file_id=5 string json=parsed_file_id; root_asset_id=6 string json=root_asset_id; stage_asset_id=7 string json=stage_asset_id; parsed_asset_id=8 string json=parsed_asset_id; origin_file_name=9 string json=origin_file_name; origin_file_ext=10 string json=origin_file_ext; volume_id=11 int64 json=volume_id
CatalogBatchResolveFileArtifactsResult: items=1 repeated CatalogFileArtifactResolveItem json=items
CatalogFileUploadLocation: workspace_id=1 string json=workspace_id; volume_id=2 int64 json=volume_id; file_id=3 string json=file_id; path=4 string json=path; name=5 string json=name; size=6 int64 json=size; md5=7 string json=md5
)";
  // Checks the proto file's path, its single import and every message against want.
  ExpectSchema(pb::UploadFileResult::descriptor()->file(), "product/catalog_file.proto",
               {"google/protobuf/struct.proto"}, want);
  // The two map entries complete the file's seventeen messages.
  for (const auto* d : {pb::CatalogDataAssetResolveResult::descriptor(), pb::CatalogFileArtifactResult::descriptor()}) {
    ASSERT_EQ(d->nested_type_count(), 1) << d->name();
    EXPECT_EQ(d->nested_type(0)->name(), "AssetsByIdEntry");
  }
}

// Each case gives a factory, an input and the expected printed form; an empty expected form means
// the input must be refused. fileId and fileName decode because those fields have no json= name,
// while originalName, workspaceId and assetsById are refused. A quoted total prints as a number,
// and a zero triggered prints as {}.
TEST(CatalogFileRecordsTest, DecodedAndPrintedForms) {
  ExpectDecodeAndMarshal({
      {[] { return new pb::UploadFileResult; }, R"({"fileId":"f","original_name":"o"})",
       R"({"file_id":"f","original_name":"o"})"},
      {[] { return new pb::UploadFileResult; }, R"({"file_id":"f"})", R"({"file_id":"f"})"},
      {[] { return new pb::UploadFileResult; }, R"({"fileId":"f","originalName":"o"})", ""},
      {[] { return new pb::UploadFileResult; }, R"({"catalog_file":{"workspaceId":"w"}})", ""},
      {[] { return new pb::FileInfoResult; }, R"({"file_name":"n","fileId":"f"})",
       R"({"file_id":"f","file_name":"n"})"},
      {[] { return new pb::FileInfoResult; }, R"({"fileName":"n","file_id":"f"})",
       R"({"file_id":"f","file_name":"n"})"},
      {[] { return new pb::TriggerFileWorkflowResult; }, R"({"triggered":0})", "{}"},
      {[] { return new pb::CatalogFileListResult; }, R"({"list":[{"id":"a"}],"total":"3"})",
       R"({"total":3,"list":[{"id":"a"}]})"},
      // Map keys print in ascending order whatever order they came in.
      {[] { return new pb::CatalogDataAssetResolveResult; },
       R"({"assets_by_id":{"z":{"id":3},"m":{"name":"x"},"a":{"meta":{"k":[1,"v"]}}}})",
       R"({"assets_by_id":{"a":{"meta":{"k":[1,"v"]}},"m":{"name":"x"},"z":{"id":3}}})"},
      {[] { return new pb::CatalogDataAssetResolveResult; }, R"({"assetsById":{}})", ""},
      {[] { return new pb::CatalogFileArtifactResult; },
       R"({"assets_by_id":{"b":{"x":1},"a":{}},"derivations":[{"k":"v"}],"file_exists":true})",
       R"({"file_exists":true,"derivations":[{"k":"v"}],"assets_by_id":{"a":{},"b":{"x":1}}})"},
  });
}

}  // namespace
}  // namespace dux::testing
