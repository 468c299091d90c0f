// The `catalog` words for files, downloads and uploads. Option values go to
// the SDK unchanged; every check of an ID or a name is the SDK's.
#include <cstdint>
#include <optional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands/catalog/words.h"
#include "cli/commands/group.h"
#include "cli/commands/io.h"
#include "product-sdk/catalog/catalog.h"

namespace dux::cli {

namespace pb = tidewell::sdk::product;

namespace {

// The upload content of the byte words: a JSON string of Base64, or an
// array of numbers 0 to 255; null is no content.
Err ReadByteArray(const json::Value& v, std::string* out) {
  if (v.is_null()) return nullptr;
  if (v.is_string()) return DecodeStdBase64(v.text, out);
  if (!v.is_array()) {
    return json::UnmarshalTypeError(json::KindName(v.kind), "Go value of type []uint8");
  }
  for (const json::Value& item : v.items) {
    if (item.is_null()) {
      out->push_back('\0');
      continue;
    }
    if (!item.is_number()) {
      return json::UnmarshalTypeError(json::KindName(item.kind), "Go value of type uint8");
    }
    uint64_t b;
    if (!json::ToUint64(item, &b) || b > 255) {
      return json::UnmarshalTypeError("number " + item.text, "Go value of type uint8");
    }
    out->push_back(static_cast<char>(b));
  }
  return nullptr;
}

// The byte words decode their input first; no input is an empty file.
Err UploadInput(const Command& c, std::string* out) {
  out->clear();
  return c.DecodeJSON([out](const json::Value& v) { return ReadByteArray(v, out); });
}

// The file IDs of the volume words, given as one comma-separated list;
// blank items are dropped, and none at all is the SDK's to refuse.
std::vector<std::string> FileIDs(const std::string& csv) {
  return splitCSV(csv).value_or(std::vector<std::string>{});
}

}  // namespace

Err runCatalogServiceFiles(Command& c) {
  if (auto e = c.Parse()) return e;
  pb::CatalogFileListResult r;
  return c.Result(c.client().Catalog(c.ws()).Files(c.call(r), &r), r);
}

Err runCatalogServiceCreateFile(Command& c) {
  auto& volumeID = c.Int("volume-id", "volumeID");
  auto& fileIDs = c.Text("file-ids", "fileIDs (comma-separated)");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).CreateFile(c.call(), volumeID, FileIDs(fileIDs)));
}

Err runCatalogServiceFileInfo(Command& c) {
  auto& fileID = c.Text("file-id", "fileID");
  if (auto e = c.Parse()) return e;
  pb::FileInfoResult r;
  return c.Result(c.client().Catalog(c.ws()).FileInfo(c.call(), fileID, &r), r);
}

Err runCatalogServiceDeleteFile(Command& c) {
  auto& fileID = c.Text("file-id", "fileID");
  auto& volumeID = c.Text("volume-id", "volumeID");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).DeleteFile(c.call(), fileID, volumeID));
}

Err runCatalogServiceDeleteFileRef(Command& c) {
  auto& volumeID = c.Int("volume-id", "volumeID");
  auto& fileIDs = c.Text("file-ids", "fileIDs (comma-separated)");
  if (auto e = c.Parse()) return e;
  return c.Done(c.client().Catalog(c.ws()).DeleteFileRef(c.call(), volumeID, FileIDs(fileIDs)));
}

Err runCatalogServiceTriggerFileWorkflow(Command& c) {
  auto& volumeID = c.Int("volume-id", "volumeID");
  auto& fileIDs = c.Text("file-ids", "fileIDs (comma-separated)");
  if (auto e = c.Parse()) return e;
  pb::TriggerFileWorkflowResult r;
  return c.Result(c.client().Catalog(c.ws()).TriggerFileWorkflow(c.call(), volumeID, FileIDs(fileIDs), &r), r);
}

// A failed call returns before the output file is opened, so a refused
// download leaves no empty file behind.
Err runCatalogServiceDownloadFile(Command& c) {
  auto& volumeID = c.Text("volume-id", "volumeID");
  auto& fileID = c.Text("file-id", "fileID");
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse()) return e;
  sdk::StreamResponse resp;
  return c.Stream(c.client().Catalog(c.ws()).DownloadFile(c.call(), volumeID, fileID, &resp), resp, output);
}

Err runCatalogServicePreviewFile(Command& c) {
  auto& volumeID = c.Text("volume-id", "volumeID");
  auto& fileID = c.Text("file-id", "fileID");
  auto& output = c.Text("output", "Write stream to file (default stdout)");
  if (auto e = c.Parse()) return e;
  sdk::StreamResponse resp;
  return c.Stream(c.client().Catalog(c.ws()).PreviewFile(c.call(), volumeID, fileID, &resp), resp, output);
}

namespace {

// The public and private uploads differ only in the method they call.
using UploadReaderCall = Err (sdk::CatalogService::*)(const sdk::CallContext&, const std::string&,
                                                      std::istream*, pb::UploadFileResult*) const;
using UploadBytesCall = Err (sdk::CatalogService::*)(const sdk::CallContext&, const std::string&,
                                                     std::string_view, pb::UploadFileResult*) const;
using UploadFileCall = Err (sdk::CatalogService::*)(const sdk::CallContext&, const std::string&,
                                                    pb::UploadFileResult*) const;

Err runUploadBytes(Command& c, UploadBytesCall call) {
  auto& filename = c.Text("filename", "filename");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  std::string data;
  if (auto e = UploadInput(c, &data)) return e;
  pb::UploadFileResult r;
  return c.Result((c.client().Catalog(c.ws()).*call)(c.call(), filename, data, &r), r);
}

Err runUploadFile(Command& c, UploadFileCall call) {
  auto& filePath = c.Text("file-path", "filePath");
  if (auto e = c.Parse()) return e;
  pb::UploadFileResult r;
  return c.Result((c.client().Catalog(c.ws()).*call)(c.call(), filePath, &r), r);
}

Err runUploadReader(Command& c, UploadReaderCall call) {
  auto& filename = c.Text("filename", "filename");
  c.JSONInput();
  if (auto e = c.Parse()) return e;
  // The raw words send the input's bytes as they are.
  std::unique_ptr<std::istream> reader;
  if (auto e = c.RawJSON(&reader)) return e;
  pb::UploadFileResult r;
  return c.Result((c.client().Catalog(c.ws()).*call)(c.call(), filename, reader.get(), &r), r);
}

}  // namespace

Err runCatalogServiceUploadBytes(Command& c) {
  return runUploadBytes(c, &sdk::CatalogService::UploadBytes);
}

Err runCatalogServiceUploadFile(Command& c) {
  return runUploadFile(c, &sdk::CatalogService::UploadFile);
}

Err runCatalogServiceUpload(Command& c) {
  return runUploadReader(c, &sdk::CatalogService::Upload);
}

Err runCatalogServiceUploadPrivateBytes(Command& c) {
  return runUploadBytes(c, &sdk::CatalogService::UploadPrivateBytes);
}

Err runCatalogServiceUploadPrivateFile(Command& c) {
  return runUploadFile(c, &sdk::CatalogService::UploadPrivateFile);
}

Err runCatalogServiceUploadPrivate(Command& c) {
  return runUploadReader(c, &sdk::CatalogService::UploadPrivate);
}

}  // namespace dux::cli
